// Imposition control and page replay: whether the PCL XL bytes of a sheet go
// straight to the printer or are recorded into the page store, and the
// replay of recorded pages onto sheets: all of them once per driver copy
// (forward, or last to first), two per booklet face in booklet order, with
// the blank sheets of inserted sheets and empty back faces.
//
// Every function answers 0 or -1; the controller ORs the results and a
// failure aborts the job.
#pragma once

#include "pdev.h"
#include "pxl-encoder.h"

// Replay flags.
#define REPLAY_BEGIN_PAGE 0x1u  // emit the recorded BeginPage
#define REPLAY_END_PAGE 0x2u    // emit the recorded EndPage
#define REPLAY_TRANSFORMS 0x8u  // recorded transforms, then the placement matrix
// "No other page on this sheet".
#define REPLAY_NO_PAGE 0x8000u

// Record kinds of a recording (the mask of PageRecordingStartPage).
#define RECORD_KEPT 0x02u
#define RECORD_BEGIN_PAGE 0x04u
#define RECORD_END_PAGE 0x08u
#define RECORD_SHEET_MARK 0x10u
#define RECORD_TRANSFORM 0x20u

// Start-of-sheet hook (after the sheet is set up, before its BeginPage):
// starts the recording of the face when the job imposes it.
int ImpositionStartSheet(Pdev* pdev);
// End-of-sheet hook (after the EndPage and sheet mark of the face).
int ImpositionEndSheet(Pdev* pdev);
// True when the pages of the job are recorded and replayed at its end.
bool ImpositionReplaysAtEnd(Pdev* pdev);
// The replays at the end of the document, between the job header and its
// trailer; ends the recording.
int ImpositionEndDocument(Pdev* pdev);

int CopiesStartPage(Pdev* pdev);
// A face of automatic colour written as soon as it ends (no other mode
// records it).
int ColorStartSheet(Pdev* pdev);
int ColorEndSheet(Pdev* pdev);
int CopiesEndPage(Pdev* pdev);
int PosterStartPage(Pdev* pdev);
int PosterEndPage(Pdev* pdev);
int ReplayPosterTiles(Pdev* pdev, WORD page);
int BookletBeginRecording(Pdev* pdev);
int BookletStartPage(Pdev* pdev);
int BookletEndPage(Pdev* pdev);

int ReplayRecordedPage(Pdev* pdev, WORD page, DWORD flags, LONG colorValue, const PageTransform* matrix,
                       LONG mediaSource);
// otherPage: the second page of the same sheet face, or REPLAY_NO_PAGE.
int ReplayPage(Pdev* pdev, WORD page, DWORD flags, const PageTransform* matrix, DWORD otherPage, LONG colorState,
               LONG mediaSource);
int ReplayPages(Pdev* pdev, WORD first, WORD count);
int ReplayBookletSheets(Pdev* pdev, int first, int last);
int BookletPlanSheets(Pdev* pdev);
int BookletEmitSheets(Pdev* pdev);
int ReplayWithCopies(Pdev* pdev);
// The end of a job stored to a file: the job header, the first recorded
// face and the trailer, to the spooler and (unless escape 0x502B said
// otherwise) to the store file.
int StoreJobToFile(Pdev* pdev);
// A blank sheet face from a paper source (an inserted sheet, an empty back
// face).
int EmitBlankPage(Pdev* pdev, WORD mediaSource);
int EmitInsertedSheetBeginPage(Pdev* pdev, WORD mediaSource);

// Sheet decorations before a sheet's EndPage: the crop marks of poster
// tiles (setting 1285) and the borders of the cells used (setting 1337).
int ImpositionSheetMarks(Pdev* pdev);
int DrawCellBorders(Pdev* pdev, int cells);
int DrawCropMarks(Pdev* pdev);
