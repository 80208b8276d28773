// BRUSHOBJ: solid brushes and pattern brushes that the driver realizes on
// first use through its DrvRealizeBrush, and the object functions.
#include <cstring>
#include <new>

#include "gdi/ddi-engine.h"

namespace kemaro::platform::ddi {

void BrushDeleter::operator()(BrushObject* b) const {
  if (!b) return;
  leave_object(&b->obj);
  delete b;
}

BRUSHOBJ* get(const BrushPtr& b) { return b ? &b->obj : nullptr; }

BrushObject* brush_of(BRUSHOBJ* pbo) { return object_of<BrushObject>(pbo, ObjectKind::brush); }

BrushPtr make_solid_brush(ULONG device_colour, COLORREF colour, FLONG colour_type) {
  BrushPtr b(new BrushObject());
  b->obj.iSolidColor = device_colour;
  b->obj.flColorType = colour_type;
  b->colour = colour;
  enter_object(&b->obj, ObjectKind::brush);
  return b;
}

BrushPtr make_pattern_brush(HDEV hdev, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlate,
                            ULONG hatch, COLORREF colour) {
  BrushPtr b(new BrushObject());
  b->obj.iSolidColor = 0xFFFFFFFF;
  b->colour = colour;
  b->hdev = hdev;
  b->target = target;
  b->pattern = pattern;
  b->mask = mask;
  b->xlate = xlate;
  b->hatch = hatch;
  enter_object(&b->obj, ObjectKind::brush);
  return b;
}

}  // namespace kemaro::platform::ddi

using namespace kemaro::platform::ddi;

PVOID APIENTRY BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
  BrushObject* b = brush_of(pbo);
  if (!b || cj == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // 8-byte units keep the realization aligned for any record the driver lays in it.
  const size_t units = (static_cast<size_t>(cj) + 7) / 8;
  std::unique_ptr<uint64_t[]> block(new (std::nothrow) uint64_t[units]);
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::memset(block.get(), 0, units * 8);
  b->realization = std::move(block);
  b->obj.pvRbrush = b->realization.get();
  return b->obj.pvRbrush;
}

PVOID APIENTRY BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
  BrushObject* b = brush_of(pbo);
  if (!b) return pbo ? pbo->pvRbrush : nullptr;
  if (b->obj.pvRbrush || b->obj.iSolidColor != 0xFFFFFFFF) return b->obj.pvRbrush;
  // A realization that failed is not asked again for the same brush, and a
  // driver that asks for its brush while realizing it gets none.
  if (b->realizing || b->realize_tried) return nullptr;
  auto realize = device_entry<PFN_DrvRealizeBrush>(b->hdev, INDEX_DrvRealizeBrush);
  if (!realize) return nullptr;
  b->realizing = true;
  const BOOL ok = realize(pbo, b->target, b->pattern, b->mask, b->xlate, b->hatch);
  b->realizing = false;
  b->realize_tried = true;
  if (!ok) {
    b->realization.reset();
    b->obj.pvRbrush = nullptr;
  }
  return b->obj.pvRbrush;
}

ULONG APIENTRY BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) {
  BrushObject* b = brush_of(pbo);
  if (!b || b->obj.iSolidColor == 0xFFFFFFFF) return 0xFFFFFFFF;
  return b->colour;
}
