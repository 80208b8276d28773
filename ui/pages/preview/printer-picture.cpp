// The printer picture of controls 1187 (document pages 1 and 2) and 1310
// (the device page): the model database's picture records, each a bitmap at
// a position that is shown when its conditions on the settings hold (an
// installed tray, a finisher ...), drawn in record order.
#include <windows.h>

#include <cstring>

#include <kemaro/drvcore/ddd-records.h>
#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/setting-values.h>

#include "kemaro/ui/picture-controls.h"
#include "kemaro/ui/ui-session.h"
#include "printer-picture.h"

namespace {

// The setting of an item takes part for this control: the device page
// shows the installed options only (and 5123); the document pages all but
// 4114 on models whose flags word has 0x100000.
bool Considered(LONG controlId, DWORD flags, WORD setting) {
  if (controlId == PICTURE_ID_DEVICE_PRINTER) return (setting >= 4097 && setting <= 4360) || setting == 5123;
  return !(setting == 4114 && (flags & 0x100000));
}

}  // namespace

WORD TestPictureCondition(PDEVMODEW settings, LPVOID printerData, const DddCondition& item, BOOL* holds) {
  *holds = FALSE;
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(item.settingId, settings, printerData, &type, &length, &slot) != 0)
    return PICTURE_SETTING_FAILED;
  BYTE expected[8] = {};
  if (item.hasValue && item.value.value)
    std::memcpy(expected, item.value.value, item.value.length < sizeof expected ? item.value.length : sizeof expected);
  bool equal = false;
  switch (type) {
    case 1: case 4: case 5: {
      DWORD a = static_cast<DWORD>(slot), b = 0;
      std::memcpy(&b, expected, 4);
      equal = a == b;
      break;
    }
    case 2: case 3: {
      WORD a = static_cast<WORD>(slot), b = 0;
      std::memcpy(&b, expected, 2);
      equal = a == b;
      break;
    }
    case 8:
      equal = static_cast<BYTE>(slot) == expected[0];
      break;
    case 6: {
      const auto* a = reinterpret_cast<const WCHAR*>(static_cast<ULONG_PTR>(slot));
      const auto* b = static_cast<const BYTE*>(item.value.value);
      if (!a || !b) return PICTURE_OK;
      // Compared to the end of either text (the stored value's bytes bound it).
      const size_t units = item.value.length / 2;
      size_t n = 0;
      equal = true;
      for (;; ++n) {
        WCHAR c = 0;
        if (n < units) std::memcpy(&c, b + 2 * n, 2);
        if (a[n] != c) {
          equal = false;
          break;
        }
        if (!c) break;
      }
      break;
    }
    default:
      return PICTURE_OK;  // other types never hold
  }
  *holds = (item.compare == 2) ? !equal : equal;
  return PICTURE_OK;
}

WORD PictureRecordApplies(LONG controlId, DWORD flags, PDEVMODEW settings, LPVOID printerData,
                          const DddChainedCondition* items, WORD count, BOOL* applies) {
  *applies = TRUE;
  if (count == 0) return PICTURE_OK;
  bool last = false;
  WORD i = 0;
  while (i < count) {
    const DddChainedCondition& item = items[i];
    BOOL holds = FALSE;
    if (Considered(controlId, flags, item.condition.settingId)) {
      const WORD status = TestPictureCondition(settings, printerData, item.condition, &holds);
      if (status != PICTURE_OK) return status;
    }
    const BYTE connective = item.connective;
    if (holds) {
      last = true;
      if (connective == 3 || connective == 4) return PICTURE_OK;
      if (connective == 2) {
        // The rest of an "or" chain is not needed: skip to its last item.
        WORD j = i + 1;
        while (j < count && items[j].connective == 2) ++j;
        if (j < count && (items[j].connective == 3 || items[j].connective == 4)) return PICTURE_OK;
        i = j + 1;
        continue;
      }
      ++i;
      continue;
    }
    last = false;
    if (connective == 2) {
      ++i;
      continue;
    }
    // This group fails: go on after its end (an item with connective 3 or 4).
    WORD j = i;
    while (j < count && items[j].connective != 3 && items[j].connective != 4) ++j;
    i = j < count ? j + 1 : i + 1;
  }
  *applies = last;
  return PICTURE_OK;
}

WORD BuildPrinterPictureFrom(ModelHandle* model, HWND control, LONG controlId, PDEVMODEW settings,
                             LPVOID printerData, PictureLayer** layers, HPALETTE* palette) {
  if (!layers || !palette) return PICTURE_BAD_ARGUMENT;
  *layers = nullptr;
  if (!model || !model->model || !settings) return PICTURE_BAD_ARGUMENT;
  DWORD words[2] = {};
  DddCapabilityWords(model->model, words);
  LONG capacity = 10, used = 0;
  PictureLayer* list = AllocPictureLayers(capacity);
  if (!list) return PICTURE_NO_MEMORY;
  WORD status = PICTURE_OK;
  for (WORD n = 1; n != 0; ++n) {
    DddRecord* record = nullptr;
    const WORD read = DddReadRecord(TRUE, model->model, model->partner, DDD_KIND_CONDITIONAL_PICTURE, n, &record);
    if (read == 2) break;
    if (read != 0 || !record) {
      status = PICTURE_MODEL_FAILED;
      break;
    }
    auto* picture = static_cast<DddConditionalPictureRecord*>(record);
    BOOL applies = FALSE;
    status = PictureRecordApplies(controlId, words[0], settings, printerData, picture->conditions.items,
                                  picture->conditions.count, &applies);
    if (status == PICTURE_OK && applies) {
      SHORT x = 0, y = 0;
      DddPictureRecord* dib = nullptr;
      if (DddReadLinkedRecords(model->model, model->partner, record, &x, &y, &dib) != 0 || !dib) {
        status = PICTURE_MODEL_FAILED;
      } else {
        WORD converted = PICTURE_OK;
        HBITMAP bitmap = dib->dib ? CreateBitmapFromDib(control, reinterpret_cast<const BITMAPINFOHEADER*>(dib->dib),
                                                        dib->dibLength, palette, &converted)
                                  : nullptr;
        DddFreeRecord(dib, -1);
        // A picture that cannot be converted is left out.
        if (bitmap) {
          // Two rows free at least (one for the terminator).
          if (capacity - used < 2) {
            PictureLayer* grown = AllocPictureLayers(capacity + 5);
            if (!grown) {
              DeleteObject(bitmap);
              status = PICTURE_NO_MEMORY;
            } else {
              std::memcpy(grown, list, sizeof(PictureLayer) * used);
              GlobalFree(list);
              list = grown;
              capacity += 5;
            }
          }
          if (status == PICTURE_OK) list[used++] = PictureLayer{bitmap, x, y};
        }
      }
    }
    DddFreeRecord(record, -1);
    if (status != PICTURE_OK) break;
  }
  if (status != PICTURE_OK) {
    FreePictureLayers(list);
    return status;
  }
  *layers = list;
  return PICTURE_OK;
}

WORD BuildPrinterPicture(HMODULE, HWND control, HWND page, LONG controlId, PDEVMODEW settings, LPVOID printerData,
                         PictureLayer** layers, HPALETTE* palette) {
  UiSession* ui = page ? GetUiSession(page) : nullptr;
  if (!ui) return PICTURE_BAD_ARGUMENT;
  return BuildPrinterPictureFrom(GetModelHandle(ui), control, controlId, settings, printerData, layers, palette);
}
