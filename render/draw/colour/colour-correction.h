// The colour correction the drawing layer calls before colours and rows
// reach the stream: one object per job (created at DrvStartDoc, destroyed
// at DrvEndDoc, kept in the PDEV) holding the tables built from the job's
// colour settings (colour adjustment matrices and tone pairs, a colour
// temperature table, one or two ICC profile tables), the state of the
// image passes and the binding of the colour engine library.
//
// Pixels are three bytes, blue, green, red. A grey result is one byte a
// pixel.
#pragma once

#include <windows.h>

#include <vector>

#include <kemaro/colour-engine-api.h>
#include <kemaro/drvcore/color-adjust.h>

#include "colour/colour-engine.h"

struct Pdev;
struct ImageQueue;

inline constexpr int kCorrectedRgb = 1;
inline constexpr int kCorrectedGrey = 2;
inline constexpr int kCorrectionTooLarge = -5;
inline constexpr int kCorrectionEngineFailed = -6;

// Colour classes of single colours.
inline constexpr int kColourClassText = 0;
inline constexpr int kColourClassGraphics = 1;

// Settings flags (what the job's settings ask for).
enum ColorCorrectionSettingFlag : WORD {
  kCcTextAdjust = 0x001,
  kCcTextTone = 0x002,
  kCcGraphicsAdjust = 0x004,
  kCcGraphicsTone = 0x008,
  kCcImageAdjust = 0x010,
  kCcAllAdjust = 0x020,
  kCcAllTone = 0x040,
  kCcTemperature = 0x080,
  kCcProfile1 = 0x100,
  kCcProfile2 = 0x200,
  kCcEngine = 0x400,
};

// Call flags of a single colour, in the order the steps run: grey, tone
// pair, colour table, second colour table, matrix, black.
enum ColorCallFlag : WORD {
  kCallGrey = 0x01,
  kCallMatrix = 0x02,
  kCallTone = 0x04,
  kCallTable = 0x08,
  kCallSecondTable = 0x10,
  kCallBlack = 0x20,
};

// Image-pass flags.
enum ImagePassFlag : WORD {
  kPassMatrix = 0x002,
  kPassTable = 0x008,
  kPassSecondTable = 0x010,
  kPassGrey = 0x020,
  kPassEngine = 0x100,
};

// Colour types of CorrectImageRows.
inline constexpr int kCorrectionRgbDirect = 4;
inline constexpr int kCorrectionRgbPalette = 11;

// The image series signature kept in the image queue head (20 bytes).
struct ImageSeriesSignature {
  WORD imageClass;
  WORD bitsPerPixel;
  LONG matchWidth;
  LONG matchHeight;
  LONG firstWidth;
  LONG firstHeight;
};
static_assert(sizeof(ImageSeriesSignature) == 20, "the signature lives in the image queue head");

// Results of CheckImageSeries.
inline constexpr int kSeriesNew = 6;
inline constexpr int kSeriesContinues = 7;
inline constexpr int kSeriesNotTaken = 8;

struct ColorEngineEntryPoints {
  KCE_LoadKCE32_t load;
  KCE_FreeKCE32_t free;
  KCE_CreateParam_Begin32_t begin;
  KCE_CreateParam32_t param;
  KCE_CreateParam_End32_t end;
  KCE_DeleteParam32_t deleteParam;
  KCE_ColorConvert32_t convert;
};

struct ColorCorrection {
  WORD settingsFlags;
  WORD textCallFlags;
  WORD graphicsCallFlags;
  WORD imagePassFlags;
  // The tables in use (null when not built); they point into the storage
  // below, and the second colour table may be the first one.
  ColorTable* colourTable;
  ColorTable* secondTable;
  ColorAdjustMatrix* textMatrix;
  ColorAdjustMatrix* graphicsMatrix;
  ColorAdjustMatrix* imageMatrix;
  TonePair* textTone;
  TonePair* graphicsTone;
  DWORD engineHandle;  // 0: no engine
  ColorTable tableStorage;
  ColorTable secondTableStorage;
  ColorAdjustMatrix matrixStorage[3];  // text, graphics, image
  TonePair toneStorage[2];             // text, graphics
  HMODULE engineModule;
  ColorEngineEntryPoints engine;
  WORD engineMode;  // setting 291
};

// ---- The object ----------------------------------------------------------------------------

// The settings flags of the job's settings (effective values); the engine
// mode of setting 291 into `engineMode` when given. A failed read ends the
// reading with the flags gathered so far.
WORD ReadColorCorrectionSettings(PDEVMODEW settings, LPVOID printerData, WORD* engineMode);

// 0; -1 bad arguments; -2 out of memory; -3 or -4 an ICC profile could not
// be used and the user chose Cancel (the object is then not created).
int CreateColorCorrection(ColorCorrection** out, PDEVMODEW settings, LPVOID printerData, HMODULE resourceModule,
                          HANDLE printer);
// 0 (the pointer becomes null); -1 bad argument.
int DestroyColorCorrection(ColorCorrection** object);

// ---- Single colours -------------------------------------------------------------------------

// `count` colours by `rows` of text (class 0) or graphics (class 1), each
// at most 65,535 (else -5): 1 RGB (3 bytes a colour in `out`), 2 grey (one
// byte), -1 error. `verdictBlock`: the colour usage verdict the grey test
// starts from (null: test the colours themselves); `verdictMode` is handed
// to the test. Without an object the colours are copied (1).
int CorrectColor(ColorCorrection* object, const LONG* verdictBlock, Pdev* pdev, PDEVMODEW settings,
                 LPVOID printerData, const BYTE* in, BYTE* out, DWORD count, DWORD rows, int colourClass,
                 int verdictMode);
// The drawing layer's call: the job's object and settings of the PDEV.
int CorrectColor(Pdev* pdev, const BYTE* in, BYTE* out, DWORD count, int colourClass, DWORD rows = 1);

// ---- Images --------------------------------------------------------------------------------

// Prepares the image-pass flags for an image blt (kind 2 for a source
// bitmap). With the engine on, a series of images is followed: an image
// that ends a series flushes the image queue through `flush` (pass 1)
// first. 0, or -1 when that flush failed.
int CorrectBltColors(ColorCorrection* object, ImageQueue* queue, PDEVMODEW settings, LPVOID printerData, Pdev* pdev,
                     const BYTE* bits, LONG width, LONG height, int bitsPerPixel, int kind, BYTE rop3,
                     int imageClass, int (*flush)(Pdev* pdev, int pass));
// 6 a new series, 7 the series goes on, 8 not an image the engine takes;
// -1 when the signature cannot be read or written.
int CheckImageSeries(ImageQueue* queue, int bitsPerPixel, LONG width, LONG height, int kind, BYTE rop3,
                     int imageClass);

// Direct rows (colour type 4, 24 bits) or a palette (colour type 11 with 1,
// 4 or 8 bits) through the image-pass steps: 1 RGB, 2 grey (one byte a
// pixel or entry), -1 bad arguments or other formats, -5 larger than
// 65,535 in either dimension. Without an object the input is copied.
int CorrectImageRows(ColorCorrection* object, const BYTE* source, BYTE* destination, LONG width, LONG height,
                     const BYTE* paletteIn, BYTE* paletteOut, DWORD entries, int colourType, int bitsPerPixel,
                     BOOL grey);
// The image output's call, in place on the rows (24 bits) or, for a palette
// image (1, 4, 8 bits), on its palette; a grey result leaves one byte a
// pixel, or one byte an entry.
int CorrectImageRows(Pdev* pdev, std::vector<BYTE>* rows, LONG width, LONG height, int bitsPerPixel,
                     std::vector<BYTE>* palette, DWORD paletteCount, BOOL grey = FALSE);

// The engine pass over the queued images (pass 1 with the engine, 0
// without): 0; -1 queue error; -2 out of memory; -6 engine error.
int CorrectQueuedImage(ColorCorrection* object, ImageQueue* queue, int pass);

// 4 while the colour engine pass is on (images are queued), 3 otherwise,
// -1 without an object.
int GetColorCorrectionFlags(ColorCorrection* object);
// The PDEV's job object; 3 when the job has none.
int GetColorCorrectionFlags(Pdev* pdev);

// The job's object (null outside a job).
ColorCorrection* PdevColorCorrection(Pdev* pdev);
