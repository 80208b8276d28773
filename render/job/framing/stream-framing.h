// The frame of the job stream around the pages: the PJL job header, the
// PCL XL stream header, the session and data source, each page's BeginPage
// and EndPage with their comments, the page transform of a logical page, the
// stream log comments, and at the end the session close and the PJL
// trailer. While pages are recorded for imposition, BeginPage, EndPage, the
// sheet mark and the page transform are stored as typed records of the page
// store instead.
//
// Every function answers 0 on success and -1 (or the encoder's failure)
// otherwise; every byte goes through the output channel.
#pragma once

#include "pdev.h"

#include "pxl-encoder.h"

#include <string>

int EmitJobHeader(Pdev* pdev, int headerIndex);
int EmitPjlHeaderOrTrailer(Pdev* pdev, BOOL header, int headerIndex);
int EmitStreamHeader(Pdev* pdev);
int EmitBeginSession(Pdev* pdev);
int EmitEndSession(Pdev* pdev);
int EmitJobTrailer(Pdev* pdev);

// Flags of EmitStreamLog.
#define STREAM_LOG_START_CLOCK 1u
#define STREAM_LOG_ELAPSED 2u
#define STREAM_LOG_DATE_AND_NAMES 4u
int EmitStreamLog(Pdev* pdev, LPCWSTR text, DWORD flags);
int LogJobEvent(Pdev* pdev, int event);

int EmitPageBegin(Pdev* pdev);
int EmitOrRecordBeginPage(Pdev* pdev, LONG colorCode, BYTE mediaSource, BYTE mediaSize, float customWidth,
                          float customHeight);
int EmitBeginPageNow(Pdev* pdev, LONG colorCode, BYTE mediaSource, BYTE mediaSize, float customWidth,
                     float customHeight);
int EmitOrRecordEndPage(Pdev* pdev);
int RecordSheetMark(Pdev* pdev);
int EmitOrRecordPageTransform(Pdev* pdev, const PageTransform* transform);
int ApplyLogicalPageTransform(Pdev* pdev);
int EmitJobOptionComment(Pdev* pdev);
int EmitEndPageWithCc(Pdev* pdev);
bool IsDeviceLevelAtLeast(Pdev* pdev, DWORD level);

// The stream header's two pieces for a level (clamped to the levels the
// device speaks) and an OS version.
std::string StreamHeaderText(DWORD level, DWORD osMajor, DWORD osMinor);
