// The model picture of the about dialog (control 1217): the model database's
// picture that table 1 names, one layer at the control's top left corner.
#include <windows.h>

#include "kemaro/drvcore/ddd-records.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/ui/picture-controls.h"
#include "kemaro/ui/ui-session.h"

// Turns the database picture into a bitmap and hands it over in a list of one layer. On failure
// the list pointer stays null and the bitmap, if one was made, is deleted here.
WORD BuildModelPicture(HMODULE, HWND control, HWND page, LONG, PDEVMODEW, LPVOID, PictureLayer** layers,
                       HPALETTE* palette) {
  if (!layers) return PICTURE_BAD_ARGUMENT;
  *layers = nullptr;
  UiSession* ui = GetUiSession(page);
  if (!ui || !ui->model) return PICTURE_MODEL_FAILED;
  SHORT p = 0, q = 0;
  DddPictureRecord* picture = nullptr;
  // A record delivered together with an error code is still released before the return.
  if (DddReadPair(ui->model->model, ui->model->partner, &p, &q, &picture) != 0 || !picture) {
    if (picture) DddFreeRecord(picture, -1);
    return PICTURE_MODEL_FAILED;
  }
  WORD status = PICTURE_OK;
  HBITMAP bitmap = picture->dib ? CreateBitmapFromDib(control, reinterpret_cast<const BITMAPINFOHEADER*>(picture->dib),
                                                      picture->dibLength, palette, &status)
                                : nullptr;
  // The picture data belongs to the record, so it is freed only after the bitmap is made.
  DddFreeRecord(picture, -1);
  // A record without picture data leaves the status at PICTURE_OK, which is reported as
  // PICTURE_GDI_FAILED.
  if (!bitmap) return status == PICTURE_OK ? PICTURE_GDI_FAILED : status;
  PictureLayer* list = AllocPictureLayers(1);
  if (!list) {
    DeleteObject(bitmap);
    return PICTURE_NO_MEMORY;
  }
  list[0] = PictureLayer{bitmap, 0, 0};
  *layers = list;
  return PICTURE_OK;
}
