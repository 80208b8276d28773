// The engine's private state behind the public DDI records, shared by the
// engine's sources. Every object starts with its public record; the engine
// keeps a register of the objects alive, so that a pointer a driver hands
// back is looked up before its state is used: a record the engine did not
// make (or has freed) is refused, never read beyond.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "gdi/ddi-objects.h"
#include "gdi/gdi-pixels.h"
#include "win/errors.h"

namespace kemaro::platform::ddi {

// The lock of the engine's tables (devices, surfaces, palettes).
std::recursive_mutex& engine_mutex();
using EngineLock = std::lock_guard<std::recursive_mutex>;

enum class ObjectKind { surface, clip, path, brush, xlate, xform, font, str };

// The register of live objects: entered when made, left when freed.
void enter_object(const void* record, ObjectKind kind);
void leave_object(const void* record);
bool is_object(const void* record, ObjectKind kind);

template <typename T>
T* object_of(const void* record, ObjectKind kind) {
  if (!record || !is_object(record, kind)) return nullptr;
  return reinterpret_cast<T*>(const_cast<void*>(record));
}

// ---- surfaces --------------------------------------------------------------
struct Surface {
  SURFOBJ so{};
  std::unique_ptr<BYTE[]> own;  // the bits the engine allocated, if it did
  FLONG hooks = 0;
};

// The surface behind a SURFOBJ the engine handed out, or null.
Surface* surface_of(SURFOBJ* pso);
// Bits per pixel of a BMF_ format, 0 for a format without plain pixels.
WORD format_bpp(ULONG format);
ULONG format_of_bpp(WORD bpp);

// ---- palettes ----------------------------------------------------------------
// The gdi area's pixel format that reads and writes a palette's values.
gdi::PixelFormat pixel_format(const PaletteDesc& palette);
bool same_palette(const PaletteDesc& a, const PaletteDesc& b);

// ---- translation ------------------------------------------------------------
struct XlateObject {
  XLATEOBJ obj{};
  PaletteDesc source, dest;
  gdi::PixelFormat source_format, dest_format;
  std::vector<ULONG> table;
  std::unordered_map<ULONG, ULONG> cache;  // translated direct colours
};
XlateObject* xlate_of(XLATEOBJ* pxlo);
// A source value translated by any XLATEOBJ (null: unchanged). `x` is the
// engine's object behind it when known (looked up once per drawing call).
ULONG translate(XLATEOBJ* pxlo, ULONG value);
ULONG translate(XLATEOBJ* pxlo, XlateObject* x, ULONG value);

// ---- clipping ---------------------------------------------------------------
struct ClipObject {
  CLIPOBJ obj{};
  std::vector<RECTL> rects;  // disjoint, in bands from the top, each left to right
  std::vector<RECTL> order;  // the enumeration's order
  size_t next = 0;
  bool engine_owned = false;  // made by EngCreateClip
};
ClipObject* clip_of(CLIPOBJ* pco);
const ClipObject* clip_of(const CLIPOBJ* pco);

// ---- paths ---------------------------------------------------------------------
struct PathRecord {
  FLONG flags;
  size_t first, count;  // into PathObject::points
};
struct PathObject {
  PATHOBJ obj{};
  std::vector<POINTFIX> points;
  std::vector<PathRecord> records;
  size_t next = 0;
  RECTFX bounds{0, 0, 0, 0};
  bool driver_owned = false;  // made by CLIPOBJ_ppoGetPath, freed by EngDeletePath
};
PathObject* path_of(PATHOBJ* ppo);

// ---- brushes -------------------------------------------------------------------
struct BrushObject {
  BRUSHOBJ obj{};
  COLORREF colour = 0xFFFFFFFF;
  HDEV hdev = nullptr;
  SURFOBJ* target = nullptr;
  SURFOBJ* pattern = nullptr;
  SURFOBJ* mask = nullptr;
  XLATEOBJ* xlate = nullptr;
  ULONG hatch = 0;
  bool realizing = false;
  bool realize_tried = false;
  std::unique_ptr<uint64_t[]> realization;
};
BrushObject* brush_of(BRUSHOBJ* pbo);

// ---- transforms -----------------------------------------------------------------
struct XformObject {
  XFORMOBJ obj{};
  XFORML m{};
};
XformObject* xform_of(XFORMOBJ* pxo);

}  // namespace kemaro::platform::ddi
