// XLATEOBJ: the translation of source pixel values into destination values
// between two palettes, and its object functions.
#include "gdi/ddi-engine.h"

namespace kemaro::platform::ddi {

// Turns pixel values of one palette into those of another in one of three ways, chosen when the
// object is made: unchanged for equal palettes, by table for an indexed source, or else by
// converting the colour for each value. The flags in the public record tell which way applies, and
// XO_TRIVIAL is tested before XO_TABLE because both can be set. Converted values are kept in a
// cache inside the object, so repeated colours are cheap.
void XlateDeleter::operator()(XlateObject* x) const {
  if (!x) return;
  leave_object(&x->obj);
  delete x;
}

XLATEOBJ* get(const XlatePtr& x) { return x ? &x->obj : nullptr; }

XlateObject* xlate_of(XLATEOBJ* pxlo) { return object_of<XlateObject>(pxlo, ObjectKind::xlate); }

XlatePtr make_xlate(const PaletteDesc& source, const PaletteDesc& dest, FLONG extra_flags) {
  XlatePtr x(new XlateObject());
  x->source = source;
  x->dest = dest;
  x->source_format = pixel_format(source);
  x->dest_format = pixel_format(dest);
  XLATEOBJ& o = x->obj;
  static std::atomic<ULONG> uniq{1};
  // The counter is atomic so that objects made on several threads at once get different numbers.
  o.iUniq = uniq++;
  o.iSrcType = static_cast<USHORT>(source.mode);
  o.iDstType = static_cast<USHORT>(dest.mode);
  o.flXlate = extra_flags;
  if (same_palette(source, dest)) {
    o.flXlate |= XO_TRIVIAL;
  } else if (source.mode == PAL_INDEXED) {
    x->table.reserve(source.entries.size());
    for (ULONG i = 0; i < source.entries.size(); ++i)
      x->table.push_back(palette_value(dest, palette_colour(source, i)));
  }
  // The table is still empty here when the palettes are equal, and entry i then maps to i. A
  // source without entries leaves it empty, and XO_TABLE stays unset.
  if (source.mode == PAL_INDEXED && x->table.empty()) {
    // A trivial table still lists the entries, for drivers that read it.
    for (ULONG i = 0; i < source.entries.size(); ++i) x->table.push_back(i);
  }
  if (!x->table.empty()) {
    o.flXlate |= XO_TABLE;
    o.cEntries = static_cast<ULONG>(x->table.size());
    // The public record points into the vector, so the table must not grow after this.
    o.pulXlate = x->table.data();
  }
  enter_object(&x->obj, ObjectKind::xlate);
  return x;
}

ULONG translate(XLATEOBJ* pxlo, ULONG value) {
  // The flags settle these cases without looking up the object.
  if (!pxlo || (pxlo->flXlate & (XO_TRIVIAL | XO_TABLE))) return translate(pxlo, nullptr, value);
  return translate(pxlo, xlate_of(pxlo), value);
}

ULONG translate(XLATEOBJ* pxlo, XlateObject* x, ULONG value) {
  if (!pxlo || (pxlo->flXlate & XO_TRIVIAL)) return value;
  // An index past the table gives 0 here, whereas XLATEOBJ_iXlate reports 0xFFFFFFFF for it.
  if (pxlo->flXlate & XO_TABLE) return value < pxlo->cEntries && pxlo->pulXlate ? pxlo->pulXlate[value] : 0;
  if (!x) return value;
  auto it = x->cache.find(value);
  if (it != x->cache.end()) return it->second;
  const ULONG out =
      gdi::rgb_to_native(x->dest_format, gdi::native_to_rgb(x->source_format, value));
  // Once the cache is full, new values are still converted but no longer stored, which bounds its
  // memory.
  if (x->cache.size() < 65536) x->cache.emplace(value, out);
  return out;
}

}  // namespace kemaro::platform::ddi

using namespace kemaro::platform::ddi;

ULONG APIENTRY XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
  if (!pxlo || (pxlo->flXlate & XO_TRIVIAL)) return iColor;
  if (pxlo->flXlate & XO_TABLE) {
    if (!pxlo->pulXlate || iColor >= pxlo->cEntries) return 0xFFFFFFFF;
    return pxlo->pulXlate[iColor];
  }
  if (!xlate_of(pxlo)) return 0xFFFFFFFF;
  return translate(pxlo, iColor);
}

ULONG APIENTRY XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal) {
  XlateObject* x = xlate_of(pxlo);
  if (!x) return 0;
  const bool source = iPal == XO_SRCPALETTE || iPal == XO_SRCBITFIELDS;
  const PaletteDesc& p = source ? x->source : x->dest;
  if (iPal == XO_SRCPALETTE || iPal == XO_DESTPALETTE) {
    if (p.mode != PAL_INDEXED) return 0;
    const ULONG total = static_cast<ULONG>(p.entries.size());
    // A null buffer asks for the size, so a driver can call once to allocate and again to fill.
    // With 256 entries and cPal 16, the first 16 are copied and 16 is returned.
    if (!pPal) return total;
    const ULONG n = std::min(cPal, total);
    for (ULONG i = 0; i < n; ++i) pPal[i] = p.entries[i];
    return n;
  }
  if (iPal == XO_SRCBITFIELDS || iPal == XO_DESTBITFIELDS) {
    ULONG masks[3];
    // The masks go out in the order red, green, blue whatever the layout; an indexed palette has
    // none and gives 0.
    switch (p.mode) {
      case PAL_BITFIELDS:
        masks[0] = p.red;
        masks[1] = p.green;
        masks[2] = p.blue;
        break;
      case PAL_RGB:
        masks[0] = 0x0000FF;
        masks[1] = 0x00FF00;
        masks[2] = 0xFF0000;
        break;
      case PAL_BGR:
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
        break;
      default:
        return 0;
    }
    if (!pPal) return 3;
    const ULONG n = std::min<ULONG>(cPal, 3);
    for (ULONG i = 0; i < n; ++i) pPal[i] = masks[i];
    return n;
  }
  return 0;
}

ULONG* APIENTRY XLATEOBJ_piVector(XLATEOBJ* pxlo) {
  // Only XO_TABLE is tested, so equal indexed palettes give their identity table. The vector
  // belongs to the object and lasts as long as it does.
  if (!pxlo || !(pxlo->flXlate & XO_TABLE)) return nullptr;
  return pxlo->pulXlate;
}
