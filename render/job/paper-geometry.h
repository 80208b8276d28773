// Paper geometry of the PDEV: units, the model's paper records, the
// spooler's forms, and the document and output papers worked out from the
// DEVMODE.
//
// Lengths inside the PDEV are internal units (1/18432 inch); the model and
// the forms give 1/10 mm (forms natively 1/1000 mm); the device works in dots.
#pragma once

#include "pdev.h"

// Single-precision conversions, truncated toward zero.
DWORD MicronsToInternalUnits(DWORD microns);
DWORD InternalUnitsToMicrons(DWORD units);
DWORD InternalUnitsToDots(DWORD units, DWORD dpi);
// A 1/10 mm value into internal units, and back (rounded to 1/10 mm).
DWORD TenthMmToInternal(DWORD tenths);
DWORD InternalToTenthMm(DWORD units);

// Statuses of the paper record searches.
#define PAPER_FOUND 0
#define PAPER_BAD 1
#define PAPER_NOT_FOUND 2

WORD FindPaperRecordByName(DddStream* model, DddStream* partner, const PaperGeometry* geometry,
                           DddPaperRecord** record);
WORD FindPaperRecordByCode(DddStream* model, DddStream* partner, WORD code, DddPaperRecord** record);
// `width` and `height` in internal units.
WORD FindPaperRecordBySize(DddStream* model, DddStream* partner, DWORD width, DWORD height,
                           DddPaperRecord** record);
WORD FindDefaultPaperRecord(DddStream* model, DddStream* partner, DddPaperRecord** record);

BOOL IsCustomRangePaper(const DddPaperRecord* record);
// Internal width and height against the record's lower and upper size pairs.
BOOL PaperSizeInRange(const DddPaperRecord* record, DWORD width, DWORD height);
BOOL HasMediaSizeCode(const DddPaperRecord* record);
BOOL PaperExceedsMaximum(const DddPaperRecord* record, DWORD width, DWORD height);

// The record's margins in 1/10 mm, all 0 with edge-to-edge.
BOOL GetPaperMarginsForJob(const DddPaperRecord* record, BOOL edgeToEdge, DddPair* leftTop, DddPair* rightBottom);
BOOL SetGeometryFromPaperRecord(DddPaperRecord* record, PaperGeometry* geometry, BOOL edgeToEdge);
BOOL SetDefaultPaperGeometry(Pdev* pdev, PaperGeometry* geometry);
// `width` and `height` in 1/10 mm.
BOOL SetCustomPaperGeometry(Pdev* pdev, DWORD width, DWORD height, PaperGeometry* geometry);
BOOL RefreshFormName(Pdev* pdev, PaperGeometry* geometry);

// Frees the geometry's model record.
void ReleasePaperGeometry(PaperGeometry* geometry);

// ---- Spooler forms --------------------------------------------------------------------

#define FORM_FOUND 1
#define FORM_NOT_FOUND 2
#define FORM_SPOOLER_FAILED 3
#define FORM_BAD_ARGUMENT 10

// Width, height and the imageable left, top, right, bottom in 1/10 mm.
struct FormSize {
  WORD width;
  WORD height;
  WORD left;
  WORD top;
  WORD right;
  WORD bottom;
};

// GetFormW level 1 into a GlobalAlloc block (the caller frees it).
WORD GetFormByName(HANDLE printer, LPCWSTR name, FORM_INFO_1W** form);
// Entry index - 1 of the printer's forms, in a block with its name behind it.
WORD GetFormByIndex(HANDLE printer, DWORD index, FORM_INFO_1W** form);
WORD GetFormSize(HANDLE printer, LPCWSTR name, DWORD index, FormSize* size);
// The 1-based index of a built-in form of exactly that name, else 0.
DWORD FindBuiltinFormIndex(HANDLE printer, LPCWSTR name);

// ---- The PDEV's two papers ---------------------------------------------------------------

BOOL ResolveDocumentPaper(Pdev* pdev, PaperGeometry* geometry);
BOOL ResolveOutputPaper(Pdev* pdev, PaperGeometry* document, PaperGeometry* output);
BOOL ComputePaperGeometry(Pdev* pdev);
