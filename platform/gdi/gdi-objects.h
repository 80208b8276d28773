// The process-wide table of GDI objects and icons. Every HDC, HBITMAP,
// HBRUSH, HPALETTE and HICON the layer hands out is a value from this table,
// so a deleted or forged handle is refused instead of being dereferenced.
// One lock guards the table and every object in it: the functions of the
// area take it for their whole run (GdiLock), as GDI serialises its calls.
#pragma once

#include <memory>
#include <mutex>

#include "win/errors.h"
#include "win/gdi.h"

namespace kemaro::platform::gdi {

// What a handle stands for; the first six are GetObjectType answers.
enum class Kind {
  pen = OBJ_PEN,
  brush = OBJ_BRUSH,
  dc = OBJ_DC,
  palette = OBJ_PAL,
  bitmap = OBJ_BITMAP,
  memory_dc = OBJ_MEMDC,
  font = OBJ_FONT,
  region = OBJ_REGION,
  extpen = OBJ_EXTPEN,
  icon = 0x100,  // a user object: GetObjectType gives 0 for it
};

class GdiObject {
 public:
  explicit GdiObject(Kind kind) : kind_(kind) {}
  virtual ~GdiObject() = default;
  Kind kind() const { return kind_; }
  // Stock objects live as long as the process; DeleteObject leaves them.
  bool stock = false;
  // How many device contexts have the object selected; an object in use is
  // not deleted.
  int selections = 0;

 private:
  Kind kind_;
};

// The lock of the area (recursive: an API function may call another).
std::recursive_mutex& gdi_mutex();
using GdiLock = std::lock_guard<std::recursive_mutex>;

// Enters an object and gives its handle (never null).
HANDLE insert_object(std::shared_ptr<GdiObject> object);
// The object behind a handle, or null.
std::shared_ptr<GdiObject> lookup_object(HANDLE handle);
// The handle of an object already in the table, or null.
HANDLE handle_of(const GdiObject* object);
// Takes a handle out of the table; false when it was not there.
bool remove_object(HANDLE handle);

// The object behind `handle` when it is of type T (and of `kind`, when given),
// else null with ERROR_INVALID_HANDLE.
template <typename T>
std::shared_ptr<T> lookup_as(HANDLE handle) {
  auto object = std::dynamic_pointer_cast<T>(lookup_object(handle));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

}  // namespace kemaro::platform::gdi
