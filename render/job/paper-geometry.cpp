// The document and output papers of a PDEV.
#include "paper-geometry.h"

#include <kemaro/drvcore/paper-forms.h>
#include <kemaro/drvcore/paper-slots.h>
#include <kemaro/drvcore/setting-values.h>

#include <cstring>

namespace {

// Setting ids read here.
constexpr WORD kFields = 6;
constexpr WORD kOrientation = 7;
constexpr WORD kPaperSize = 8;
constexpr WORD kPaperLength = 9;
constexpr WORD kPaperWidth = 10;
constexpr WORD kFormName = 19;
constexpr WORD kOutputPaper = 262;
constexpr WORD kEdgeToEdge = 383;

constexpr SHORT kLandscape = 2;  // dmOrientation
constexpr WORD kOutputFollowsDocument = 267;
// A paper code, not a setting id; it merely has the same number as kOutputPaper.
constexpr WORD kFirstUserPaper = 262;
constexpr WORD kAlignmentTable = 10;

// The operands are unsigned, so the smaller one is subtracted to avoid wrapping.
DWORD Diff(DWORD a, DWORD b) { return a > b ? a - b : b - a; }

// Copies at most 31 characters; the zero fill beforehand supplies the terminator. A null name just
// clears the field.
void CopyFormName(PaperGeometry* geometry, LPCWSTR name) {
  std::memset(geometry->formName, 0, sizeof geometry->formName);
  if (!name) return;
  for (int i = 0; i < 31 && name[i]; ++i) geometry->formName[i] = name[i];
}

// An exact, case-sensitive comparison. Null equals nothing, not even another null, so a record
// without a name never matches.
bool SameText(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return false;
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

BOOL EdgeToEdge(Pdev* pdev) { return GetPdevEffective(pdev, kEdgeToEdge) == 1; }

// The printable rectangle of a fixed paper: its margins inside the size.
void SetFixedPrintable(PaperGeometry* geometry, const DddPair& leftTop, const DddPair& rightBottom) {
  // Width and height must already be set, since the right and bottom margins are turned into
  // coordinates from them. Width 152390 with a right margin of 3047 puts the right edge at 149343;
  // a margin as wide as the paper gives 0.
  geometry->left = TenthMmToInternal(static_cast<WORD>(leftTop.x));
  geometry->top = TenthMmToInternal(static_cast<WORD>(leftTop.y));
  DWORD right = TenthMmToInternal(static_cast<WORD>(rightBottom.x));
  DWORD bottom = TenthMmToInternal(static_cast<WORD>(rightBottom.y));
  geometry->right = geometry->width > right ? geometry->width - right : 0;
  geometry->bottom = geometry->height > bottom ? geometry->height - bottom : 0;
}

// Walks the paper records from record 1 on; `match` decides. The record
// found stays the caller's, every other one is freed.
template <class Match>
WORD WalkPaperRecords(DddStream* model, DddStream* partner, DddPaperRecord** record, Match match) {
  if (!model || !record) return PAPER_BAD;
  *record = nullptr;
  // The WORD counter wraps to 0 after 65535, which ends the loop even if the model never reports
  // the end of its records.
  for (WORD n = 1; n != 0; ++n) {
    DddRecord* found = nullptr;
    WORD status = DddReadRecord(FALSE, model, partner, DDD_KIND_PAPER, n, &found);
    if (status == DDD_NOT_FOUND) return PAPER_NOT_FOUND;
    if (status != DDD_OK || !found) return PAPER_BAD;
    auto* paper = static_cast<DddPaperRecord*>(found);
    if (match(n, paper)) {
      *record = paper;
      return PAPER_FOUND;
    }
    DddFreeRecord(found, -1);
  }
  return PAPER_NOT_FOUND;
}

// The paper record of a paper code through the model's feature class.
DddPaperRecord* FindPaperFeature(Pdev* pdev, WORD code) {
  void* result = nullptr;
  WORD kind = 0;
  if (DddFindFeature(FALSE, pdev->modelStream, pdev->partnerStream, DDD_SETTING_PAPER, &code, &kind, &result) !=
          DDD_OK ||
      !result)
    return nullptr;
  // A feature can resolve to another kind of record; it is freed here because the caller only sees
  // null.
  if (kind != DDD_KIND_PAPER) {
    DddFreeRecord(static_cast<DddRecord*>(result), -1);
    return nullptr;
  }
  return static_cast<DddPaperRecord*>(result);
}

// The document paper's record: by its built-in form index, else by name.
WORD FindDocumentPaperRecord(Pdev* pdev, const PaperGeometry* geometry, DddPaperRecord** record) {
  *record = nullptr;
  WORD status = PAPER_NOT_FOUND;
  // The index counts from 1 and doubles as the paper code; 0 means no built-in form has this name.
  // Only a plain miss leads on to the search by name, while PAPER_BAD is returned at once.
  DWORD index = FindBuiltinFormIndex(pdev->printer, geometry->formName);
  if (index && index <= 0xFFFF)
    status = FindPaperRecordByCode(pdev->modelStream, pdev->partnerStream, static_cast<WORD>(index), record);
  if (status == PAPER_NOT_FOUND)
    status = FindPaperRecordByName(pdev->modelStream, pdev->partnerStream, geometry, record);
  return status;
}

// The geometry takes ownership of the record and frees the one it held. Storing the same record
// again must not free it, and null simply drops the old one.
void KeepRecord(PaperGeometry* geometry, DddPaperRecord* record) {
  if (geometry->record && geometry->record != record) DddFreeRecord(geometry->record, -1);
  geometry->record = record;
}

// A copy of `source` that owns its own copy of `record`.
void CopyGeometryWithRecord(const PaperGeometry* source, PaperGeometry* target, DddPaperRecord* record) {
  DddPaperRecord* keep = record;
  PaperGeometry copy = *source;
  // The source keeps its own record. If both papers held the same pointer, ReleasePaperGeometry
  // would free it twice.
  copy.record = nullptr;
  if (target->record && target->record != keep) DddFreeRecord(target->record, -1);
  *target = copy;
  target->record = keep;
  target->substituted = 0;
}

}  // namespace

// ---- Units -----------------------------------------------------------------------------

DWORD MicronsToInternalUnits(DWORD microns) {
  // An inch is 18432 units or 25400 microns. The product is formed in float because 297000 x 18432
  // does not fit in 32 bits. The fraction is cut off: 210000 microns give 152390.55, stored as
  // 152390.
  float value = static_cast<float>(microns) * 18432.0f / 25400.0f;
  return static_cast<DWORD>(value);
}

// Also truncates, so a round trip can lose a little: 210000 microns become 152390 units and come
// back as 209999.
DWORD InternalUnitsToMicrons(DWORD units) {
  float value = static_cast<float>(units) * 25400.0f / 18432.0f;
  return static_cast<DWORD>(value);
}

// Truncates to whole dots: 152390 units at 600 dpi are 4960.6 and give 4960.
DWORD InternalUnitsToDots(DWORD units, DWORD dpi) {
  float value = static_cast<float>(units) * static_cast<float>(dpi) / 18432.0f;
  return static_cast<DWORD>(value);
}

DWORD TenthMmToInternal(DWORD tenths) { return MicronsToInternalUnits(tenths * 100); }
// The added 50 rounds to the nearest tenth and makes up for the truncation in both conversions:
// 2100 tenths come back as 209999 microns and still give 2100.
DWORD InternalToTenthMm(DWORD units) { return (InternalUnitsToMicrons(units) + 50) / 100; }

// ---- Paper records -------------------------------------------------------------------------

WORD FindPaperRecordByName(DddStream* model, DddStream* partner, const PaperGeometry* geometry,
                           DddPaperRecord** record) {
  if (!geometry) return PAPER_BAD;
  return WalkPaperRecords(model, partner, record,
                          [&](WORD, DddPaperRecord* paper) { return SameText(paper->name, geometry->formName); });
}

// Compares the record's key, not its running number in the walk.
WORD FindPaperRecordByCode(DddStream* model, DddStream* partner, WORD code, DddPaperRecord** record) {
  return WalkPaperRecords(model, partner, record, [&](WORD, DddPaperRecord* paper) { return paper->key == code; });
}

WORD FindPaperRecordBySize(DddStream* model, DddStream* partner, DWORD width, DWORD height,
                           DddPaperRecord** record) {
  // No rounding here, so the window is lopsided. For a record of 2100, a request for 2110 arrives
  // as 2109 and matches, while 2091 arrives as 2090 and is just outside.
  const DWORD w = InternalUnitsToMicrons(width) / 100;
  const DWORD h = InternalUnitsToMicrons(height) / 100;
  // "Within 1 mm": closer than 10 tenths, measured after the size went
  // through the internal unit (which loses a tenth on the way).
  return WalkPaperRecords(model, partner, record, [&](WORD n, DddPaperRecord* paper) {
    // The test uses the running record number, not the key; records numbered in the user paper
    // range are never matched by size.
    if (IsUserPaperCode(n)) return false;
    return Diff(static_cast<WORD>(paper->a1.x), w) < 10 && Diff(static_cast<WORD>(paper->a1.y), h) < 10;
  });
}

// Takes the model's default for the paper size setting as a paper code and looks up its record.
// The caller owns that record; a default without a record gives PAPER_NOT_FOUND.
WORD FindDefaultPaperRecord(DddStream* model, DddStream* partner, DddPaperRecord** record) {
  if (!model || !record) return PAPER_BAD;
  *record = nullptr;
  void* value = nullptr;
  WORD type = 0, length = 0;
  if (DddGetFeatureDefault(model, partner, kPaperSize, &value, &type, &length) != DDD_OK || !value) {
    DddFreeBuffer(value);
    return PAPER_BAD;
  }
  WORD code = 0;
  std::memcpy(&code, value, sizeof code);
  DddFreeBuffer(value);
  return FindPaperRecordByCode(model, partner, code, record);
}

// A fixed paper has two equal size pairs; a difference in either dimension makes it a range.
BOOL IsCustomRangePaper(const DddPaperRecord* record) {
  return record && (record->a1.x != record->a2.x || record->a1.y != record->a2.y);
}

// Width and height are in internal units and the limits are inclusive. The limits go through the
// same conversion as the paper sizes, so a size exactly on a limit compares equal.
BOOL PaperSizeInRange(const DddPaperRecord* record, DWORD width, DWORD height) {
  if (!record) return FALSE;
  DWORD lowW = TenthMmToInternal(static_cast<WORD>(record->a1.x));
  DWORD lowH = TenthMmToInternal(static_cast<WORD>(record->a1.y));
  DWORD highW = TenthMmToInternal(static_cast<WORD>(record->a2.x));
  DWORD highH = TenthMmToInternal(static_cast<WORD>(record->a2.y));
  return width >= lowW && width <= highW && height >= lowH && height <= highH;
}

BOOL HasMediaSizeCode(const DddPaperRecord* record) { return record && record->mediaSizeCode != 0xFFFF; }

// An equal size does not exceed, and width and height are not interchanged to make a turned sheet
// fit.
BOOL PaperExceedsMaximum(const DddPaperRecord* record, DWORD width, DWORD height) {
  if (!record) return FALSE;
  return width > TenthMmToInternal(static_cast<WORD>(record->a1.x)) ||
         height > TenthMmToInternal(static_cast<WORD>(record->a1.y));
}

BOOL GetPaperMarginsForJob(const DddPaperRecord* record, BOOL edgeToEdge, DddPair* leftTop, DddPair* rightBottom) {
  if (!record || !leftTop || !rightBottom) return FALSE;
  if (edgeToEdge) {
    *leftTop = {0, 0};
    *rightBottom = {0, 0};
    return TRUE;
  }
  *leftTop = record->c1;
  *rightBottom = record->c2;
  return TRUE;
}

// Takes ownership of the record, so the caller must not free it after success. The size comes from
// the record's first size pair; the substituted flag is not touched and remains the caller's
// business.
BOOL SetGeometryFromPaperRecord(DddPaperRecord* record, PaperGeometry* geometry, BOOL edgeToEdge) {
  if (!record || !geometry) return FALSE;
  CopyFormName(geometry, record->name);
  geometry->width = TenthMmToInternal(static_cast<WORD>(record->a1.x));
  geometry->height = TenthMmToInternal(static_cast<WORD>(record->a1.y));
  DddPair leftTop{}, rightBottom{};
  GetPaperMarginsForJob(record, edgeToEdge, &leftTop, &rightBottom);
  SetFixedPrintable(geometry, leftTop, rightBottom);
  geometry->landscape = 0;
  KeepRecord(geometry, record);
  return TRUE;
}

// Takes only size and margins from the default paper. The record is freed and the geometry is left
// without one; the form name stays as it was.
BOOL SetDefaultPaperGeometry(Pdev* pdev, PaperGeometry* geometry) {
  if (!pdev || !geometry) return FALSE;
  DddPaperRecord* record = nullptr;
  if (FindDefaultPaperRecord(pdev->modelStream, pdev->partnerStream, &record) != PAPER_FOUND) return FALSE;
  geometry->width = TenthMmToInternal(static_cast<WORD>(record->a1.x));
  geometry->height = TenthMmToInternal(static_cast<WORD>(record->a1.y));
  DddPair leftTop{}, rightBottom{};
  GetPaperMarginsForJob(record, EdgeToEdge(pdev), &leftTop, &rightBottom);
  SetFixedPrintable(geometry, leftTop, rightBottom);
  DddFreeRecord(record, -1);
  KeepRecord(geometry, nullptr);
  return TRUE;
}

// Takes width and height in tenths of a millimetre, not internal units. The margins come from the
// first user paper's record, whichever paper was asked for. Name and record of the geometry are
// left to the caller, and each failure returns before the geometry is changed.
BOOL SetCustomPaperGeometry(Pdev* pdev, DWORD width, DWORD height, PaperGeometry* geometry) {
  if (!pdev || !geometry) return FALSE;
  DddPaperRecord* record = FindPaperFeature(pdev, kFirstUserPaper);
  if (!record) return FALSE;
  DddPair leftTop{}, rightBottom{};
  GetPaperMarginsForJob(record, EdgeToEdge(pdev), &leftTop, &rightBottom);
  DddFreeRecord(record, -1);
  DWORD left = static_cast<WORD>(leftTop.x), top = static_cast<WORD>(leftTop.y);
  DWORD right = static_cast<WORD>(rightBottom.x), bottom = static_cast<WORD>(rightBottom.y);
  // The alignment unit makes the printable extent a multiple of it. A model
  // without the table asks for no alignment.
  if (DddTableCount(pdev->modelStream, kAlignmentTable) != 0) {
    WORD unit = 0;
    if (DddReadTableElement(pdev->modelStream, kAlignmentTable, sizeof unit, 0, &unit) != DDD_OK) return FALSE;
    // A unit of 0 must not reach the modulo, and 1 would change nothing. With unit 8, width 2100
    // leaves 4, so a right margin of 40 grows to 44 and the right edge lands on 2056, which is 257
    // x 8.
    if (unit > 1) {
      right += width % unit;
      bottom += height % unit;
    }
  }
  geometry->width = TenthMmToInternal(width);
  geometry->height = TenthMmToInternal(height);
  geometry->left = TenthMmToInternal(left);
  geometry->top = TenthMmToInternal(top);
  // Subtracts in tenths and converts afterwards, whereas SetFixedPrintable converts first. The
  // results can differ by a unit: 2100 with margin 42 gives 149342 here and 149343 there.
  geometry->right = width > right ? TenthMmToInternal(width - right) : 0;
  geometry->bottom = height > bottom ? TenthMmToInternal(height - bottom) : 0;
  return TRUE;
}

// Replaces the name taken from the record by the printer's name for the form, but only for
// built-in forms. If no name comes back, the old one stays and the call still returns TRUE; FALSE
// means there was no record.
BOOL RefreshFormName(Pdev* pdev, PaperGeometry* geometry) {
  if (!pdev || !geometry || !geometry->record) return FALSE;
  WORD code = geometry->record->key;
  if (IsBuiltinForm(pdev->printer, code)) {
    LPWSTR name = GetFormName(pdev->printer, code);
    if (name) {
      CopyFormName(geometry, name);
      GlobalFree(name);
    }
  }
  return TRUE;
}

// Clearing the pointer makes a repeated call harmless.
void ReleasePaperGeometry(PaperGeometry* geometry) {
  if (geometry && geometry->record) {
    DddFreeRecord(geometry->record, -1);
    geometry->record = nullptr;
  }
}

// ---- Spooler forms ---------------------------------------------------------------------------

WORD GetFormByName(HANDLE printer, LPCWSTR name, FORM_INFO_1W** form) {
  if (!name || !form) return FORM_BAD_ARGUMENT;
  *form = nullptr;
  DWORD needed = 0;
  // The first call has no buffer and is expected to fail while reporting the size needed. Any
  // other error counts as form not found, which lets ResolveDocumentPaper go on to its other ways
  // of finding a paper.
  if (!GetFormW(printer, const_cast<LPWSTR>(name), 1, nullptr, 0, &needed)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return FORM_NOT_FOUND;
  }
  if (needed == 0) return FORM_SPOOLER_FAILED;
  // The strings of the form lie in the same block as the structure, so the caller releases
  // everything with one GlobalFree.
  auto* block = static_cast<FORM_INFO_1W*>(GlobalAlloc(GPTR, needed));
  if (!block) return FORM_BAD_ARGUMENT;
  if (!GetFormW(printer, const_cast<LPWSTR>(name), 1, reinterpret_cast<LPBYTE>(block), needed, &needed)) {
    GlobalFree(block);
    return FORM_SPOOLER_FAILED;
  }
  *form = block;
  return FORM_FOUND;
}

// The index counts from 1 in the order of the enumeration. The entry is returned as a block of its
// own, to be freed with GlobalFree.
WORD GetFormByIndex(HANDLE printer, DWORD index, FORM_INFO_1W** form) {
  if (!form || index == 0) return FORM_BAD_ARGUMENT;
  *form = nullptr;
  FORM_INFO_1W* forms = nullptr;
  DWORD needed = 0, count = 0;
  WORD status = EnumSpoolerForms(printer, &forms, &needed, &count);
  if (status == FORMS_NO_MEMORY) return FORM_BAD_ARGUMENT;
  if (status != FORMS_OK || count == 0) {
    if (forms) GlobalFree(forms);
    return FORM_SPOOLER_FAILED;
  }
  if (index > count) {
    GlobalFree(forms);
    return FORM_NOT_FOUND;
  }
  const FORM_INFO_1W& entry = forms[index - 1];
  // Counts the terminator. A missing name still gets one character, which the zeroed block turns
  // into an empty string.
  size_t nameChars = entry.pName ? lstrlenW(entry.pName) + 1 : 1;
  // The 104-byte block of the entry with its name behind it.
  size_t bytes = 104 + nameChars * sizeof(WCHAR);
  auto* block = static_cast<BYTE*>(GlobalAlloc(GPTR, bytes));
  if (!block) {
    GlobalFree(forms);
    return FORM_BAD_ARGUMENT;
  }
  auto* copy = reinterpret_cast<FORM_INFO_1W*>(block);
  *copy = entry;
  auto* name = reinterpret_cast<LPWSTR>(block + 104);
  if (entry.pName) std::memcpy(name, entry.pName, nameChars * sizeof(WCHAR));
  // The copied pointer still refers to the enumeration block, which is freed next, so it is
  // redirected to the name behind the entry.
  copy->pName = name;
  GlobalFree(forms);
  *form = copy;
  return FORM_FOUND;
}

// A name takes precedence and the index is used only without one. All results are tenths of a
// millimetre; right and bottom are edges of the imageable area, not margins.
WORD GetFormSize(HANDLE printer, LPCWSTR name, DWORD index, FormSize* size) {
  if (!size || (!name && index == 0)) return FORM_BAD_ARGUMENT;
  FORM_INFO_1W* form = nullptr;
  WORD status = name ? GetFormByName(printer, name, &form) : GetFormByIndex(printer, index, &form);
  if (status != FORM_FOUND) return status;
  // Forms are measured in thousandths of a millimetre, and the 50 rounds to the nearest tenth:
  // 297039 gives 2970.
  auto tenths = [](LONG thousandths) { return static_cast<WORD>((thousandths + 50) / 100); };
  size->width = tenths(form->Size.cx);
  size->height = tenths(form->Size.cy);
  size->left = tenths(form->ImageableArea.left);
  size->top = tenths(form->ImageableArea.top);
  size->right = tenths(form->ImageableArea.right);
  size->bottom = tenths(form->ImageableArea.bottom);
  GlobalFree(form);
  return FORM_FOUND;
}

// Returns position + 1, so 0 can stand for both no match and a failed enumeration. The count
// follows the same enumeration as GetFormByIndex, so the result fits there as an index.
DWORD FindBuiltinFormIndex(HANDLE printer, LPCWSTR name) {
  if (!name) return 0;
  FORM_INFO_1W* forms = nullptr;
  DWORD needed = 0, count = 0;
  if (EnumSpoolerForms(printer, &forms, &needed, &count) != FORMS_OK) {
    if (forms) GlobalFree(forms);
    return 0;
  }
  DWORD found = 0;
  for (DWORD i = 0; i < count && !found; ++i)
    if ((forms[i].Flags & FORM_BUILTIN) && SameText(forms[i].pName, name)) found = i + 1;
  if (forms) GlobalFree(forms);
  return found;
}

// ---- The two papers ----------------------------------------------------------------------------

BOOL ResolveDocumentPaper(Pdev* pdev, PaperGeometry* geometry) {
  // Tries the form name, then an explicit length or width, then the paper size code, and last the
  // model's default. Only a plain not-found moves on to the next way; other errors end the search
  // with FALSE.
  if (!pdev || !geometry) return FALSE;
  const DWORD fields = static_cast<DWORD>(GetPdevSettingLong(pdev, kFields));
  const BOOL edge = EdgeToEdge(pdev);

  if (fields & DM_FORMNAME) {
    LPCWSTR formName = GetPdevSettingString(pdev, kFormName);
    FormSize form{};
    WORD status = formName ? GetFormSize(pdev->printer, formName, 0, &form) : FORM_NOT_FOUND;
    if (status == FORM_FOUND) {
      CopyFormName(geometry, formName);
      geometry->width = TenthMmToInternal(form.width);
      geometry->height = TenthMmToInternal(form.height);
      DddPaperRecord* record = nullptr;
      // The search reads the name from the geometry, so it has to be copied in before this call.
      WORD found = FindDocumentPaperRecord(pdev, geometry, &record);
      if (found == PAPER_FOUND) {
        if (IsCustomRangePaper(record)) {
          if (!SetCustomPaperGeometry(pdev, form.width, form.height, geometry)) {
            // Until KeepRecord takes it over, the record belongs to this function and has to be
            // freed on the way out.
            DddFreeRecord(record, -1);
            return FALSE;
          }
        } else {
          DddPair leftTop{}, rightBottom{};
          GetPaperMarginsForJob(record, edge, &leftTop, &rightBottom);
          SetFixedPrintable(geometry, leftTop, rightBottom);
        }
        KeepRecord(geometry, record);
        return TRUE;
      }
      if (found == PAPER_NOT_FOUND) return SetCustomPaperGeometry(pdev, form.width, form.height, geometry);
      return FALSE;
    }
    if (status != FORM_NOT_FOUND) return FALSE;
  }

  // One of the two flags is enough to select the explicit size below, which then reads both
  // dimensions.
  if (!(fields & (DM_PAPERLENGTH | DM_PAPERWIDTH))) {
    if (fields & DM_PAPERSIZE) {
      WORD code = static_cast<WORD>(GetPdevSettingShort(pdev, kPaperSize));
      DddPaperRecord* record = FindPaperFeature(pdev, code);
      if (record && !IsCustomRangePaper(record)) {
        SetGeometryFromPaperRecord(record, geometry, edge);
        RefreshFormName(pdev, geometry);
        return TRUE;
      }
      // The model has no fixed paper for this code, so the code is tried as the index of a spooler
      // form. A range record found above is kept to go with the form's size. Code 0 is a bad
      // argument there and ends in FALSE.
      FormSize form{};
      WORD status = GetFormSize(pdev->printer, nullptr, code, &form);
      if (status == FORM_FOUND) {
        CopyFormName(geometry, nullptr);
        geometry->width = TenthMmToInternal(form.width);
        geometry->height = TenthMmToInternal(form.height);
        if (!SetCustomPaperGeometry(pdev, form.width, form.height, geometry)) {
          if (record) DddFreeRecord(record, -1);
          return FALSE;
        }
        KeepRecord(geometry, record);
        return TRUE;
      }
      if (record) DddFreeRecord(record, -1);
      if (status != FORM_NOT_FOUND) return FALSE;
    }
    return SetDefaultPaperGeometry(pdev, geometry);
  }

  // The cast to WORD keeps a setting above 32767 positive; as a SHORT it would be sign-extended
  // into a huge DWORD.
  const DWORD width = static_cast<WORD>(GetPdevSettingShort(pdev, kPaperWidth));
  const DWORD height = static_cast<WORD>(GetPdevSettingShort(pdev, kPaperLength));
  DddPaperRecord* record = nullptr;
  WORD status = FindPaperRecordBySize(pdev->modelStream, pdev->partnerStream, TenthMmToInternal(width),
                                      TenthMmToInternal(height), &record);
  if (status == PAPER_FOUND && !IsCustomRangePaper(record)) {
    SetGeometryFromPaperRecord(record, geometry, edge);
    RefreshFormName(pdev, geometry);
    return TRUE;
  }
  if (status == PAPER_FOUND) {
    // The record served only to show that the size is known. SetCustomPaperGeometry takes its
    // margins from the first user paper instead.
    DddFreeRecord(record, -1);
    return SetCustomPaperGeometry(pdev, width, height, geometry);
  }
  if (status == PAPER_NOT_FOUND) {
    CopyFormName(geometry, nullptr);
    return SetCustomPaperGeometry(pdev, width, height, geometry);
  }
  return FALSE;
}

// Needs the document paper already resolved and still upright. Tries the chosen output paper, then
// the document's own record, then the first user paper for a user-defined size, and finally the
// model's default.
BOOL ResolveOutputPaper(Pdev* pdev, PaperGeometry* document, PaperGeometry* output) {
  if (!pdev || !document || !output) return FALSE;
  const BOOL edge = EdgeToEdge(pdev);
  const WORD outputCode = static_cast<WORD>(GetPdevSettingShort(pdev, kOutputPaper));

  if (outputCode != kOutputFollowsDocument) {
    DddPaperRecord* record = FindPaperFeature(pdev, outputCode);
    if (record) {
      FormSize form{};
      // For a built-in form the paper code is also the form's index; other papers are looked up by
      // the name in their record.
      WORD status = IsBuiltinForm(pdev->printer, outputCode)
                        ? GetFormSize(pdev->printer, nullptr, outputCode, &form)
                        : (record->name ? GetFormSize(pdev->printer, record->name, 0, &form) : FORM_NOT_FOUND);
      if (status == FORM_FOUND) {
        output->width = TenthMmToInternal(form.width);
        output->height = TenthMmToInternal(form.height);
        DddPair leftTop{}, rightBottom{};
        GetPaperMarginsForJob(record, edge, &leftTop, &rightBottom);
        SetFixedPrintable(output, leftTop, rightBottom);
        CopyFormName(output, record->name);
        KeepRecord(output, record);
        // Reads the record from the geometry, so it must follow KeepRecord, and it may overwrite
        // the name copied just before.
        RefreshFormName(pdev, output);
        return TRUE;
      }
      if (status != FORM_NOT_FOUND) {
        DddFreeRecord(record, -1);
        return FALSE;
      }
      // Without a spooler form, a fixed paper can still go by the size in its record. A range
      // gives no definite size, so it is dropped and the document paper decides.
      if (!IsCustomRangePaper(record)) {
        SetGeometryFromPaperRecord(record, output, edge);
        RefreshFormName(pdev, output);
        return TRUE;
      }
      DddFreeRecord(record, -1);
    }
  }

  DddPaperRecord* record = nullptr;
  // Fetches a fresh record instead of borrowing the document's, so each paper owns and frees its
  // own.
  WORD status = FindDocumentPaperRecord(pdev, document, &record);
  if (status != PAPER_FOUND && status != PAPER_NOT_FOUND) return FALSE;
  if (status == PAPER_FOUND) {
    if (HasMediaSizeCode(record)) {
      // A fixed paper is accepted as it is; a range must contain the document's size. If it does
      // not, control falls through to the user size and default paper below.
      if (!IsCustomRangePaper(record) || PaperSizeInRange(record, document->width, document->height)) {
        CopyGeometryWithRecord(document, output, record);
        return TRUE;
      }
      DddFreeRecord(record, -1);
    } else {
      DddFreeRecord(record, -1);
      DddPaperRecord* fallback = nullptr;
      if (FindDefaultPaperRecord(pdev->modelStream, pdev->partnerStream, &fallback) != PAPER_FOUND) return FALSE;
      if (!PaperExceedsMaximum(fallback, document->width, document->height)) {
        // Only the record: BeginPage names the default paper by its media
        // size code.
        KeepRecord(output, fallback);
        output->substituted = 1;
        return TRUE;
      }
      SetGeometryFromPaperRecord(fallback, output, edge);
      RefreshFormName(pdev, output);
      return TRUE;
    }
  }

  // Reached when the document paper has no record or lies outside its range. A user-defined size
  // keeps the document's geometry and borrows only the first user paper's record.
  if (GetPdevSettingShort(pdev, kPaperSize) == PAPER_CODE_USER_SIZE) {
    DddPaperRecord* user = FindPaperFeature(pdev, kFirstUserPaper);
    if (user) {
      CopyGeometryWithRecord(document, output, user);
      return TRUE;
    }
  }
  DddPaperRecord* fallback = nullptr;
  if (FindDefaultPaperRecord(pdev->modelStream, pdev->partnerStream, &fallback) != PAPER_FOUND) return FALSE;
  // The last resort replaces size, margins, name and record together. The flag is set afterwards,
  // since this call does not set it.
  SetGeometryFromPaperRecord(fallback, output, edge);
  RefreshFormName(pdev, output);
  output->substituted = 1;
  return TRUE;
}

BOOL ComputePaperGeometry(Pdev* pdev) {
  if (!pdev) return FALSE;
  if (!ResolveDocumentPaper(pdev, &pdev->documentPaper)) return FALSE;
  // Must run before the turn below: it may copy the document's geometry or test its size against a
  // range, and both expect the upright sheet.
  if (!ResolveOutputPaper(pdev, &pdev->documentPaper, &pdev->outputPaper)) return FALSE;
  const DWORD fields = static_cast<DWORD>(GetPdevSettingLong(pdev, kFields));
  if ((fields & DM_ORIENTATION) && GetPdevSettingShort(pdev, kOrientation) == kLandscape) {
    PaperGeometry& g = pdev->documentPaper;
    const DWORD w = g.width;
    // The edges are saved first because each new edge comes from a different old one. A 2100 x
    // 2970 paper with left 30, top 60, right 2050 and bottom 2900 becomes 2970 x 2100 with left
    // 60, top 50, right 2900 and bottom 2070.
    const DWORD left = g.left, top = g.top, right = g.right, bottom = g.bottom;
    g.left = top;
    g.top = w > right ? w - right : 0;
    g.right = bottom;
    g.bottom = w > left ? w - left : 0;
    g.width = g.height;
    g.height = w;
    // Tells ComputeLogicalPageGeometry that width and height are exchanged, so it can swap them
    // back.
    g.landscape = 1;
  }
  return TRUE;
}
