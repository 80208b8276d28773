// The blts and paths the DDI hands the driver for the device surface,
// turned into PCL XL: fills, images with their ROP, and paths; and the
// drawing layer's services to the rest of the job: the image queue's flush
// and the page's colour usage.
#pragma once

#include <windows.h>
#include <win/ddi.h>

#include <cstdint>

#include "colour-usage/colour-usage.h"
#include "pdev.h"

BOOL DrawBlt(Pdev* pdev, SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
             RECTL* destination, RECTL* sourceRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
             POINTL* brushOrigin, ROP4 rop4);

// Writes the images waiting in the image queue (at page end, before text,
// paths and blts that are not queued, and when the colour engine's series
// of images ends). Pass 1 with the colour engine, 0 without. 0, or -1 after
// dropping the queue when an image could not be written.
int FlushPendingImages(Pdev* pdev, int pass);

// Ends the job's image work: its work file is deleted, images still queued
// (a job that was aborted) are dropped, the rotation buffer freed. The next
// job makes its own on first use.
void DestroyImageWorkContext(Pdev* pdev);

// The job's colour usage record (collecting only while a recorded page asks
// for it) and the colour verdict of the last analysis.
ColorUsage* PdevColourUsage(Pdev* pdev);

// Shows what a drawing call is about to print to the page's colour usage:
// rows of 24 bits (`imageType` kImageTypeRgbDirect) or palette rows
// (kImageTypeRgbPalette with the palette), pixels held blue, green, red. A
// colour found on a page of automatic colour marks the page as colour. 0,
// or -1 when the analysis failed.
int AnalyzeDrawnColours(Pdev* pdev, const uint8_t* rows, uint32_t width, uint32_t height, const uint8_t* palette,
                        uint32_t paletteCount, int imageType, int bitsPerPixel);
