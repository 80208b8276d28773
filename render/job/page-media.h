// Page media and paper source selection: the logical page's size and
// margins, the output medium, the paper source of a face, the page colour
// codes and the media codes of BeginPage.
#pragma once

#include "pdev.h"

// Sizes from internal units to 1/10 mm: (x x 254 + 9216) / 18432 in
// floating point, truncated.
WORD InternalToTenthMmRounded(DWORD units);

// `pageMargins` are the page margins the user-interface library sent (paper
// code, left, right, top, bottom), or null.
int ComputeLogicalPageGeometry(Pdev* pdev, const JobOptions* options, const MarginTail* pageMargins,
                               LogicalPage* page, LONG* landscape, LONG* noMediaSizeCode);
int ComputeOutputMediaBlock(Pdev* pdev, const JobOptions* options, OutputMedia* media);

// The source of the next face; `options` keeps the first face's source.
int SelectMediaSource(Pdev* pdev, JobOptions* options, const JobState* state, WORD cellsPerSheet, WORD* source);

int PageColorCode(Pdev* pdev, LONG* code);
int InsertedSheetColorCode(Pdev* pdev, LONG* code);

int LookupMediaSource(Pdev* pdev, WORD source, BYTE* code);
int LookupMediaSourceCode(DddStream* model, DddStream* partner, WORD source, BYTE* code);

int MediaSizeCode(const OutputMedia* media, const DddPaperRecord* paper, BYTE* code, DWORD* width, DWORD* height);
int MediaSizeForBeginPage(Pdev* pdev, const OutputMedia* media, BYTE* code, float* width, float* height);

bool IsMediaFeatureSupported(Pdev* pdev, WORD value, WORD featureClass);
// The image-rotation rule the model's source record lists for a paper (0
// when it lists none).
int MediaRotationRule(Pdev* pdev, WORD source, WORD paper);
bool IsMediaSelectionValid(Pdev* pdev, const OutputMedia* media, WORD source);

int PdevTestCapability(Pdev* pdev, DWORD flag, BOOL* result);

bool MediaDiffers(const OutputMedia* a, const OutputMedia* b);
bool MediaSame(const OutputMedia* a, const OutputMedia* b);
