// What the default settings' files share.
#pragma once

#include <windows.h>

#include "kemaro/drvcore/option-items.h"

struct ModelHandle;

// An allocated list with its head filled from the setting's source or the
// model's feature (no items), and the source's own list in *source; null
// for a setting without descriptor or list.
OptionItemList* BuildListHead(ModelHandle* model, WORD settingId, LPVOID value, LPVOID names, PDEVMODEW settings,
                              OptionListSource* source);

// The names of the printer's stored stamps as a multi-string in a new
// block (GlobalAlloc), or null when there are none or they cannot be read.
LPWSTR ReadStampNames(HANDLE printer, ModelHandle* model);

// Default functions of the settings the stamp store gives: 357 the default
// stamp font (a LOGFONTW record), 358 its face name (and, in modes 4 and 8,
// the face names the caller hands over).
BOOL DefaultAnnotationFont(ModelHandle* model, WORD mode, WORD settingId, LPVOID request);
BOOL DefaultAnnotationFaceName(ModelHandle* model, WORD mode, WORD settingId, LPVOID request);

// The face names list of 305 and 358: modes 4 and 8 over the multi-string in
// the request's context.
BOOL FaceNameList(ModelHandle* model, WORD mode, WORD settingId, LPVOID request);

// While one lives on a thread, the user paper slots' default sizes there
// are read from `model` once: every slot's default is the model's A4 size,
// and InitDefaultSettings would otherwise find the paper feature, its A4
// option and the linked paper record again for each of the 40 width and
// length settings. The model's files do not change while it is open.
// Scopes nest; each covers its own model.
class UserPaperSizeScope {
 public:
  explicit UserPaperSizeScope(ModelHandle* model);
  ~UserPaperSizeScope();
  UserPaperSizeScope(const UserPaperSizeScope&) = delete;
  UserPaperSizeScope& operator=(const UserPaperSizeScope&) = delete;

  // The A4 size of the scope's model, read at the first call.
  BOOL Size(WORD* width, WORD* length);
  ModelHandle* model() const { return model_; }
  // The innermost scope of this thread, or null.
  static UserPaperSizeScope* Current();

 private:
  ModelHandle* model_;
  UserPaperSizeScope* outer_;
  bool read_ = false;
  BOOL found_ = FALSE;
  WORD width_ = 0, length_ = 0;
};
