// The drawing layer's job-time state inside the PDEV: the clip in force on
// the printer and the resolutions the pattern and dash sizes are scaled
// with (filled when the job starts).
#pragma once

#include <windows.h>

#include "colour-usage/colour-usage.h"
#include "paths/path-block.h"
#include "pdev.h"

// Clip kinds of the clip state.
inline constexpr LONG kClipNone = 0, kClipRect = 1, kClipComplex = 2, kClipReset = 3;

struct ImageJob;

struct DrawingState {
  // Clip state: reset to kClipReset at every page start.
  LONG clipKind;
  RECTL clipRect;                 // the last rectangle clip written
  PathBlockRecord* clipPath;      // copy of the last clip path, or none
  LONG clipPathBytes;
  LONG clipPathRecords;
  // Sizes.
  LONG resolution;         // setting 20: dots per inch
  LONG patternResolution;  // setting 348
  BOOL patternDevicePixels;  // setting 386 is 1: one pattern pixel a dot
  BOOL prepared;             // the sizes were read from the settings
  ImageJob* images;          // the image work file, compression mode and queue, made on first use
  // Colour usage: the job's record (collecting only for recorded pages)
  // and the verdict of the last analysis.
  ColorUsage colourUsage;
  LONG colourVerdict;
};
static_assert(sizeof(DrawingState) <= kPdevDrawingBytes, "the state lives in the PDEV");

inline DrawingState* PdevDrawing(Pdev* pdev) { return reinterpret_cast<DrawingState*>(pdev->drawing); }

// Page start: the printer's clip is not known; the copy of the clip path is
// freed.
void ResetClipState(Pdev* pdev);

// Reads the resolutions of the settings on the first drawing call.
void PrepareDrawingState(Pdev* pdev);
// Frees what the drawing layer keeps for the PDEV (the clip path copy, the
// image work file).
void ReleaseDrawingState(Pdev* pdev);
