// The printer driver interface between GDI's engine and a graphics driver:
// the records GDI and the driver hand each other (with the byte layouts of
// 64-bit Windows), the driver's entry points as function types, the DDI
// function index numbers and the engine services and object functions the
// engine exports to drivers.
#pragma once

#include <cstddef>

#include "win/gdi.h"
#include "win/types.h"

// ---- base types ------------------------------------------------------------
DECLARE_HANDLE(HSURF);
DECLARE_HANDLE(DHSURF);
DECLARE_HANDLE(DHPDEV);
DECLARE_HANDLE(HDEV);
DECLARE_HANDLE(HSEMAPHORE);

typedef ULONG HGLYPH;
// The low byte is the ternary raster operation used where the mask has a 1, the next byte the one
// used where it has a 0. 0xCCCC copies the source throughout. 0xAACC copies it under the mask and
// leaves the destination alone elsewhere.
typedef ULONG ROP4;
typedef ULONG MIX;
// Fixed point with four implied decimal digits, so 10000 stands for 1.0 and a gamma of 2.2 is
// stored as 22000.
typedef LONG LDECI4;
typedef FLOAT FLOATL;
typedef LONG PTRDIFF;  // offsets inside font records are 32-bit on every platform
typedef PTRDIFF* PPTRDIFF;
typedef SHORT FWORD;
typedef USHORT FSHORT;
// A placeholder signature for the DRVFN table. A pointer has to be cast back to the PFN_Drv type
// that belongs to its iFunc before the call, because in C++ the empty parameter list means no
// arguments at all.
typedef LONG_PTR (*PFN)();

#define HGLYPH_INVALID ((HGLYPH)-1)
// Both error values are unsigned 32-bit patterns. A LONG result of -1 converts to the same bits
// and compares equal, but a "less than zero" test on a ULONG result can never catch the failure.
#define DDI_ERROR 0xFFFFFFFFu
#define FD_ERROR 0xFFFFFFFFu

// FIX is 28.4 fixed point, sixteen steps to the pixel: 1.5 pixels is 24. Shifting right by 4
// floors the value, and adding 8 first rounds it to the nearest pixel.
typedef struct _POINTFIX {
  FIX x;
  FIX y;
} POINTFIX, *PPOINTFIX;

typedef struct _RECTFX {
  FIX xLeft;
  FIX yTop;
  FIX xRight;
  FIX yBottom;
} RECTFX, *PRECTFX;

// 64-bit coordinates with 36 fraction bits. The upper 32 bits taken alone are therefore an
// ordinary 28.4 FIX value, and the lower half carries the extra precision that keeps long runs of
// advances from drifting.
typedef struct _POINTQF {
  LARGE_INTEGER x;
  LARGE_INTEGER y;
} POINTQF, *PPOINTQF;

typedef struct _POINTFLOAT {
  FLOAT x;
  FLOAT y;
} POINTFLOAT, *PPOINTFLOAT;

// The union does not record which member is live. In LINEATTRS the LA_GEOMETRIC bit decides: e for
// a geometric line, l for a cosmetic one. Reading the wrong one goes badly wrong, since 1.0f seen
// as a LONG is 0x3F800000.
typedef union _FLOAT_LONG {
  FLOATL e;
  LONG l;
} FLOAT_LONG, *PFLOAT_LONG;

// Points are row vectors: x' = x*eM11 + y*eM21 + eDx and y' = x*eM12 + y*eM22 + eDy. Swapping eM12
// and eM21 turns a rotation the other way.
typedef struct _XFORML {
  FLOATL eM11;
  FLOATL eM12;
  FLOATL eM21;
  FLOATL eM22;
  FLOATL eDx;
  FLOATL eDy;
} XFORML, *PXFORML;

// The linear part of a transform, with no translation, because a glyph is shaped relative to its
// own origin and placed separately.
typedef struct _FD_XFORM {
  FLOATL eXX;
  FLOATL eXY;
  FLOATL eYX;
  FLOATL eYY;
} FD_XFORM, *PFD_XFORM;

typedef struct tagCOLORADJUSTMENT {
  WORD caSize;
  WORD caFlags;
  WORD caIlluminantIndex;
  WORD caRedGamma;
  WORD caGreenGamma;
  WORD caBlueGamma;
  WORD caReferenceBlack;
  WORD caReferenceWhite;
  SHORT caContrast;
  SHORT caBrightness;
  SHORT caColorfulness;
  SHORT caRedGreenTint;
} COLORADJUSTMENT, *PCOLORADJUSTMENT, *LPCOLORADJUSTMENT;

// ---- driver enable -----------------------------------------------------------
typedef struct _DRVFN {
  // One of the INDEX_Drv numbers. It identifies the function by itself, so the position of an
  // entry in the table carries no meaning. Four bytes of padding follow, which puts pfn at offset
  // 8 and makes the record 16 bytes.
  ULONG iFunc;
  PFN pfn;
} DRVFN, *PDRVFN;

typedef struct tagDRVENABLEDATA {
  ULONG iDriverVersion;
  // The number of DRVFN entries at pdrvfn, not a byte size. The table is referenced rather than
  // copied into this record, so it must outlive the DrvEnableDriver call that fills the record in.
  ULONG c;
  DRVFN* pdrvfn;
} DRVENABLEDATA, *PDRVENABLEDATA;

// The versions grow numerically with the interface (0x20000, 0x20003, 0x30000, 0x30100, 0x30101),
// so a driver can test for a minimum level with a plain >= comparison.
#define DDI_DRIVER_VERSION_NT4 0x00020000u
#define DDI_DRIVER_VERSION_SP3 0x00020003u
#define DDI_DRIVER_VERSION_NT5 0x00030000u
#define DDI_DRIVER_VERSION_NT5_01 0x00030100u
#define DDI_DRIVER_VERSION_NT5_01_SP1 0x00030101u

// A dwMode value for DrvQueryDriverInfo, with which the engine asks whether the driver is to run
// in user mode. The answer goes into pBuffer as a DWORD.
#define DRVQUERY_USERMODE 0x00000001u

// The DDI function index numbers of the DRVFN table.
#define INDEX_DrvEnablePDEV 0L
// Index 0 is a real function, DrvEnablePDEV. A zero-filled DRVFN entry therefore does not read as
// an empty slot, and a table has to be walked by its count and not up to a zero iFunc.
#define INDEX_DrvCompletePDEV 1L
#define INDEX_DrvDisablePDEV 2L
#define INDEX_DrvEnableSurface 3L
#define INDEX_DrvDisableSurface 4L
#define INDEX_DrvAssertMode 5L
#define INDEX_DrvOffset 6L
#define INDEX_DrvResetPDEV 7L
#define INDEX_DrvDisableDriver 8L
// The numbering has holes: 9, 21, 36, 39 and 63 have no name here. A dispatch array indexed by
// iFunc must tolerate empty slots there, and the numbers must not be closed up, since they are the
// binary contract with drivers.
#define INDEX_DrvCreateDeviceBitmap 10L
#define INDEX_DrvDeleteDeviceBitmap 11L
#define INDEX_DrvRealizeBrush 12L
#define INDEX_DrvDitherColor 13L
#define INDEX_DrvStrokePath 14L
#define INDEX_DrvFillPath 15L
#define INDEX_DrvStrokeAndFillPath 16L
#define INDEX_DrvPaint 17L
#define INDEX_DrvBitBlt 18L
#define INDEX_DrvCopyBits 19L
#define INDEX_DrvStretchBlt 20L
#define INDEX_DrvSetPalette 22L
#define INDEX_DrvTextOut 23L
#define INDEX_DrvEscape 24L
#define INDEX_DrvDrawEscape 25L
#define INDEX_DrvQueryFont 26L
#define INDEX_DrvQueryFontTree 27L
#define INDEX_DrvQueryFontData 28L
#define INDEX_DrvSetPointerShape 29L
#define INDEX_DrvMovePointer 30L
#define INDEX_DrvLineTo 31L
#define INDEX_DrvSendPage 32L
#define INDEX_DrvStartPage 33L
#define INDEX_DrvEndDoc 34L
#define INDEX_DrvStartDoc 35L
#define INDEX_DrvGetGlyphMode 37L
#define INDEX_DrvSynchronize 38L
#define INDEX_DrvSaveScreenBits 40L
#define INDEX_DrvGetModes 41L
#define INDEX_DrvFree 42L
#define INDEX_DrvDestroyFont 43L
#define INDEX_DrvQueryFontCaps 44L
#define INDEX_DrvLoadFontFile 45L
#define INDEX_DrvUnloadFontFile 46L
#define INDEX_DrvFontManagement 47L
#define INDEX_DrvQueryTrueTypeTable 48L
#define INDEX_DrvQueryTrueTypeOutline 49L
#define INDEX_DrvGetTrueTypeFile 50L
#define INDEX_DrvQueryFontFile 51L
#define INDEX_DrvMovePanning 52L
#define INDEX_DrvQueryAdvanceWidths 53L
#define INDEX_DrvSetPixelFormat 54L
#define INDEX_DrvDescribePixelFormat 55L
#define INDEX_DrvSwapBuffers 56L
#define INDEX_DrvStartBanding 57L
#define INDEX_DrvNextBand 58L
#define INDEX_DrvGetDirectDrawInfo 59L
#define INDEX_DrvEnableDirectDraw 60L
#define INDEX_DrvDisableDirectDraw 61L
#define INDEX_DrvQuerySpoolType 62L
#define INDEX_DrvIcmCreateColorTransform 64L
#define INDEX_DrvIcmDeleteColorTransform 65L
#define INDEX_DrvIcmCheckBitmapBits 66L
#define INDEX_DrvIcmSetDeviceGammaRamp 67L
#define INDEX_DrvGradientFill 68L
#define INDEX_DrvStretchBltROP 69L
#define INDEX_DrvPlgBlt 70L
#define INDEX_DrvAlphaBlend 71L
#define INDEX_DrvSynthesizeFont 72L
#define INDEX_DrvGetSynthesizedFontFiles 73L
#define INDEX_DrvTransparentBlt 74L
#define INDEX_DrvQueryPerBandInfo 75L
// The highest index defined here. An array addressed directly by iFunc needs 77 slots, and an
// index taken from a driver's table has to be checked against that bound before it is used.
#define INDEX_DrvQueryDeviceSupport 76L

// ---- device description ---------------------------------------------------
typedef struct _CIECHROMA {
  // x and y are chromaticity coordinates and capital Y is the luminance. The names differ only in
  // case, so a slip still compiles.
  LDECI4 x;
  LDECI4 y;
  LDECI4 Y;
} CIECHROMA;

// Seven CIECHROMA records of 12 bytes and nine LDECI4 values of 4 bytes: 84 + 36 = 120. Everything
// in it is 4-byte aligned, which is why it can start at offset 108 inside GDIINFO.
typedef struct _COLORINFO {
  CIECHROMA Red;
  CIECHROMA Green;
  CIECHROMA Blue;
  CIECHROMA Cyan;
  CIECHROMA Magenta;
  CIECHROMA Yellow;
  CIECHROMA AlignmentWhite;
  LDECI4 RedGamma;
  LDECI4 GreenGamma;
  LDECI4 BlueGamma;
  LDECI4 MagentaInCyanDye;
  LDECI4 YellowInCyanDye;
  LDECI4 CyanInMagentaDye;
  LDECI4 YellowInMagentaDye;
  LDECI4 CyanInYellowDye;
  LDECI4 MagentaInYellowDye;
} COLORINFO, *PCOLORINFO;

// DrvEnablePDEV receives this record as a bare ULONG pointer with its size in cjCaps. The driver
// must not write beyond cjCaps bytes, and a field moved here would shift values silently on the
// other side.
typedef struct _GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;
  ULONG ulVertSize;
  ULONG ulHorzRes;
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  ULONG flRaster;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  ULONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  ULONG ulAspectX;
  ULONG ulAspectY;
  // The diagonal of the pixel aspect: the square root of ulAspectX squared plus ulAspectY squared.
  // For 36 by 36 that is 50.9, stored as 51.
  ULONG ulAspectXY;
  // Speed at which a cosmetic line style advances for a step along x or along y, as a fraction
  // over denStyleStep. With 1, 1 and 3, three pixels make up one style unit. denStyleStep is a
  // divisor and must not be zero.
  LONG xStyleStep;
  LONG yStyleStep;
  LONG denStyleStep;
  // The offset runs from the corner of the paper to the corner of the printable area, and
  // szlPhysSize covers the whole sheet, both in device pixels. ulHorzRes and ulVertRes cover the
  // printable area alone. A sheet 5100 wide with margins of 100 on both sides has ulHorzRes 4900.
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;
  ULONG ulNumPalReg;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI;
  ULONG ulPrimaryOrder;
  ULONG ulHTPatternSize;
  ULONG ulHTOutputFormat;
  ULONG flHTFlags;
  ULONG ulVRefresh;
  ULONG ulBltAlignment;
  ULONG ulPanningHorzRes;
  ULONG ulPanningVertRes;
  ULONG xPanningAlignment;
  ULONG yPanningAlignment;
  ULONG cxHTPat;
  ULONG cyHTPat;
  // Custom halftone patterns of cxHTPat by cyHTPat bytes, one for each primary, which matter when
  // ulHTPatternSize is HT_PATSIZE_USER. The fields before them end at 280, already a multiple of
  // 8, so the pointers need no padding.
  LPBYTE pHTPatA;
  LPBYTE pHTPatB;
  LPBYTE pHTPatC;
  ULONG flShadeBlend;
  ULONG ulPhysicalPixelCharacteristics;
  ULONG ulPhysicalPixelGamma;
} GDIINFO, *PGDIINFO;

#define GDIINFO_VERSION 0x0400u

// Filled in by DrvEnablePDEV within cjDevInfo bytes. The three 92-byte LOGFONTW records end at
// 280. The counts and dither sizes run to 292, and 4 bytes of padding put hpalDefault at 296.
typedef struct tagDEVINFO {
  FLONG flGraphicsCaps;
  LOGFONTW lfDefaultFont;
  LOGFONTW lfAnsiVarFont;
  LOGFONTW lfAnsiFixFont;
  ULONG cFonts;
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  // A palette the driver makes with EngCreatePalette. The driver keeps ownership and deletes it
  // with EngDeletePalette when the device is disabled, not before.
  HPALETTE hpalDefault;
  FLONG flGraphicsCaps2;
} DEVINFO, *PDEVINFO;

// GDIINFO.flTextCaps (the TC_ bits of GetDeviceCaps TEXTCAPS).
#define TC_OP_CHARACTER 0x00000001u
#define TC_OP_STROKE 0x00000002u
#define TC_CP_STROKE 0x00000004u
#define TC_CR_90 0x00000008u
#define TC_CR_ANY 0x00000010u
#define TC_SF_X_YINDEP 0x00000020u
#define TC_SA_DOUBLE 0x00000040u
#define TC_SA_INTEGER 0x00000080u
#define TC_SA_CONTIN 0x00000100u
#define TC_EA_DOUBLE 0x00000200u
#define TC_IA_ABLE 0x00000400u
#define TC_UA_ABLE 0x00000800u
#define TC_SO_ABLE 0x00001000u
#define TC_RA_ABLE 0x00002000u
#define TC_VA_ABLE 0x00004000u
#define TC_RESERVED 0x00008000u
#define TC_SCROLLBLT 0x00010000u

// GDIINFO.ulHTPatternSize.
#define HT_PATSIZE_2x2 0
// The sizes go up in pairs, an even number for the plain pattern and the next odd one for its _M
// variant: 8x8 is 6 and 8x8_M is 7. HT_PATSIZE_USER, 18, is the last index and has no partner.
#define HT_PATSIZE_2x2_M 1
#define HT_PATSIZE_4x4 2
#define HT_PATSIZE_4x4_M 3
#define HT_PATSIZE_6x6 4
#define HT_PATSIZE_6x6_M 5
#define HT_PATSIZE_8x8 6
#define HT_PATSIZE_8x8_M 7
#define HT_PATSIZE_10x10 8
#define HT_PATSIZE_10x10_M 9
#define HT_PATSIZE_12x12 10
#define HT_PATSIZE_12x12_M 11
#define HT_PATSIZE_14x14 12
#define HT_PATSIZE_14x14_M 13
#define HT_PATSIZE_16x16 14
#define HT_PATSIZE_16x16_M 15
#define HT_PATSIZE_SUPERCELL 16
#define HT_PATSIZE_SUPERCELL_M 17
#define HT_PATSIZE_USER 18
#define HT_PATSIZE_MAX_INDEX HT_PATSIZE_USER
#define HT_PATSIZE_DEFAULT HT_PATSIZE_SUPERCELL_M

// GDIINFO.ulHTOutputFormat.
#define HT_FORMAT_1BPP 0
// These numbers skip 1 and do not match the BMF_ codes. 4 bits per pixel is 2 in both sets, but 8
// bits per pixel is 4 here and 3 as BMF_8BPP, so a format must be mapped and not assigned across.
#define HT_FORMAT_4BPP 2
#define HT_FORMAT_4BPP_IRGB 3
#define HT_FORMAT_8BPP 4
#define HT_FORMAT_16BPP 5
#define HT_FORMAT_24BPP 6
#define HT_FORMAT_32BPP 7

// GDIINFO.flHTFlags.
#define HT_FLAG_SQUARE_DEVICE_PEL 0x00000001u
#define HT_FLAG_HAS_BLACK_DYE 0x00000002u
#define HT_FLAG_ADDITIVE_PRIMS 0x00000004u
#define HT_FLAG_USE_8BPP_BITMASK 0x00000008u
#define HT_FLAG_INK_HIGH_ABSORPTION 0x00000010u
// A two-bit field rather than a single flag. The index is (flags & 0x60) >> 5 and runs from 0 to
// 3; for instance 0x40 gives index 2. Testing it as a boolean loses the value.
#define HT_FLAG_INK_ABSORPTION_INDICES 0x00000060u
#define HT_FLAG_DO_DEVCLR_XFORM 0x00000080u
#define HT_FLAG_OUTPUT_CMY 0x00000100u
#define HT_FLAG_PRINT_DRAFT_MODE 0x00000200u
#define HT_FLAG_INVERT_8BPP_BITMASK_IDX 0x00000400u
// The top byte of flHTFlags carries a number and not flags. It is read with flags >> 24 and lies
// clear of the flag bits above, which end at 0x400.
#define HT_FLAG_8BPP_CMY332_MASK 0xFF000000u

// GDIINFO.ulPrimaryOrder.
#define PRIMARY_ORDER_ABC 0
#define PRIMARY_ORDER_ACB 1
#define PRIMARY_ORDER_BAC 2
#define PRIMARY_ORDER_BCA 3
#define PRIMARY_ORDER_CBA 4
#define PRIMARY_ORDER_CAB 5

// DEVINFO.flGraphicsCaps.
#define GCAPS_BEZIERS 0x00000001u
#define GCAPS_GEOMETRICWIDE 0x00000002u
// The two polygon fill rules are announced separately. They correspond to the FP_ALTERNATEMODE and
// FP_WINDINGMODE options of DrvFillPath, whose values are 1 and 2 and not these bits.
#define GCAPS_ALTERNATEFILL 0x00000004u
#define GCAPS_WINDINGFILL 0x00000008u
#define GCAPS_HALFTONE 0x00000010u
#define GCAPS_COLOR_DITHER 0x00000020u
#define GCAPS_HORIZSTRIKE 0x00000040u
#define GCAPS_VERTSTRIKE 0x00000080u
#define GCAPS_OPAQUERECT 0x00000100u
#define GCAPS_VECTORFONT 0x00000200u
#define GCAPS_MONO_DITHER 0x00000400u
#define GCAPS_ASYNCCHANGE 0x00000800u
#define GCAPS_ASYNCMOVE 0x00001000u
#define GCAPS_DONTJOURNAL 0x00002000u
#define GCAPS_DIRECTDRAW 0x00004000u
#define GCAPS_ARBRUSHOPAQUE 0x00008000u
#define GCAPS_PANNING 0x00010000u
// Bits 0x00020000 and 0x00100000 have no name in this list. The capability values are fixed
// positions shared with drivers, so new names must not be assigned by simply taking the next free
// bit.
#define GCAPS_HIGHRESTEXT 0x00040000u
#define GCAPS_PALMANAGED 0x00080000u
#define GCAPS_DITHERONREALIZE 0x00200000u
#define GCAPS_NO64BITMEMACCESS 0x00400000u
#define GCAPS_FORCEDITHER 0x00800000u
#define GCAPS_GRAY16 0x01000000u
#define GCAPS_ICM 0x02000000u
#define GCAPS_CMYKCOLOR 0x04000000u
#define GCAPS_LAYERED 0x08000000u
#define GCAPS_ARBRUSHTEXT 0x10000000u
#define GCAPS_SCREENPRECISION 0x20000000u
#define GCAPS_FONT_RASTERIZER 0x40000000u
#define GCAPS_NUP 0x80000000u

// DEVINFO.flGraphicsCaps2.
#define GCAPS2_JPEGSRC 0x00000001u
#define GCAPS2_PNGSRC 0x00000008u
#define GCAPS2_CHANGEGAMMARAMP 0x00000010u
#define GCAPS2_ALPHACURSOR 0x00000020u
#define GCAPS2_SYNCFLUSH 0x00000040u
#define GCAPS2_SYNCTIMER 0x00000080u
#define GCAPS2_ICD_MULTIMON 0x00000100u
#define GCAPS2_MOUSETRAILS 0x00000200u
#define GCAPS2_RESERVED1 0x00000400u

// ---- surfaces ------------------------------------------------------------------
typedef struct _SURFOBJ {
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;
  // The lowest address of the bitmap memory, cjBits bytes long. It equals pvScan0 for a top-down
  // bitmap but not for a bottom-up one, so it is the wrong base for finding a scan line.
  PVOID pvBits;
  // Address of the top scan line; row y lies at pvScan0 + y * lDelta. Take a bottom-up 24-bit
  // bitmap 10 pixels wide and 4 high. Its rows hold 30 bytes padded to 32, so pvScan0 is pvBits +
  // 96 and lDelta is -32. The product must be computed as signed.
  PVOID pvScan0;
  LONG lDelta;
  // Changes when the contents of the surface change, so a driver can key a cached copy by hsurf
  // and iUniq together. Zero means the surface is not to be cached.
  ULONG iUniq;
  ULONG iBitmapFormat;
  // Decides whether the bits can be touched. STYPE_BITMAP has memory behind pvScan0; a device
  // surface is the driver's own and is reached through dhsurf and drawing calls.
  USHORT iType;
  USHORT fjBitmap;
} SURFOBJ, *PSURFOBJ;

// SURFOBJ.iBitmapFormat and the formats of EngCreateBitmap.
#define BMF_1BPP 1L
// Codes, not depths: 16 bits per pixel is 4 and 32 is 6. Stride calculations need the depth looked
// up first.
#define BMF_4BPP 2L
#define BMF_8BPP 3L
#define BMF_16BPP 4L
#define BMF_24BPP 5L
#define BMF_32BPP 6L
// From here on the data is compressed. Rows have no fixed length, so the pvScan0 and lDelta
// arithmetic does not apply and cjBits has to bound the reading.
#define BMF_4RLE 7L
#define BMF_8RLE 8L
#define BMF_JPEG 9L
#define BMF_PNG 10L

// SURFOBJ.fjBitmap and the flags of EngCreateBitmap.
#define BMF_TOPDOWN 0x0001u
#define BMF_NOZEROINIT 0x0002u
#define BMF_DONTCACHE 0x0004u
#define BMF_USERMEM 0x0008u
#define BMF_KMSECTION 0x0010u
#define BMF_NOTSYSMEM 0x0020u
#define BMF_WINDOW_BLT 0x0040u
#define BMF_UMPDMEM 0x0080u
#define BMF_RESERVED 0xFF00u

// SURFOBJ.iType.
#define STYPE_BITMAP 0L
// The value 2 is not defined, so STYPE_DEVBITMAP is 3. Code that switches on iType should not take
// the codes as consecutive.
#define STYPE_DEVICE 1L
#define STYPE_DEVBITMAP 3L

// The drawing calls a surface hooks (EngAssociateSurface).
#define HOOK_BITBLT 0x00000001u
// Bits are combined for EngAssociateSurface: BitBlt and TextOut together give 0x00000009. A bit
// set there promises a matching function in the driver's DRVFN table, since the engine sends such
// calls on that surface to the driver.
#define HOOK_STRETCHBLT 0x00000002u
#define HOOK_PLGBLT 0x00000004u
#define HOOK_TEXTOUT 0x00000008u
#define HOOK_PAINT 0x00000010u
#define HOOK_STROKEPATH 0x00000020u
#define HOOK_FILLPATH 0x00000040u
#define HOOK_STROKEANDFILLPATH 0x00000080u
#define HOOK_LINETO 0x00000100u
#define HOOK_COPYBITS 0x00000400u
#define HOOK_MOVEPANNING 0x00000800u
#define HOOK_SYNCHRONIZE 0x00001000u
#define HOOK_STRETCHBLTROP 0x00002000u
#define HOOK_SYNCHRONIZEACCESS 0x00004000u
#define HOOK_TRANSPARENTBLT 0x00008000u
#define HOOK_ALPHABLEND 0x00010000u
#define HOOK_GRADIENTFILL 0x00020000u
// Not the union of all the names above. HOOK_MOVEPANNING (0x800) and HOOK_SYNCHRONIZEACCESS
// (0x4000) are left out, so masking a value with HOOK_FLAGS drops those two.
#define HOOK_FLAGS 0x0003B5FFu

// ---- palettes and colour translation --------------------------------------------
#define PAL_INDEXED 0x00000001u
// The colour layout is given by three masks and not by an index table. For a 16-bit 5-6-5 format
// they are 0xF800, 0x07E0 and 0x001F.
#define PAL_BITFIELDS 0x00000002u
#define PAL_RGB 0x00000004u   // 0x00BBGGRR: red in the low byte
#define PAL_BGR 0x00000008u   // 0x00RRGGBB: blue in the low byte
#define PAL_CMYK 0x00000010u

typedef struct _XLATEOBJ {
  ULONG iUniq;
  FLONG flXlate;
  USHORT iSrcType;
  USHORT iDstType;
  // Length of pulXlate, meaningful along with XO_TABLE. A source pixel value is then the index
  // into the table and the entry is the destination colour. Without a table, colours go through
  // XLATEOBJ_iXlate one by one.
  ULONG cEntries;
  ULONG* pulXlate;
} XLATEOBJ, *PXLATEOBJ;

// Source and destination values are the same, so pixels of equal format can be copied without a
// lookup. Testing this bit first saves a translation per pixel.
#define XO_TRIVIAL 0x00000001u
#define XO_TABLE 0x00000002u
#define XO_TO_MONO 0x00000004u
#define XO_FROM_CMYK 0x00000008u
#define XO_DEVICE_ICM 0x00000010u
#define XO_HOST_ICM 0x00000020u

// Selectors for the iPal argument of XLATEOBJ_cGetPalette, not bits of flXlate. The numbers
// collide with the flags above (XO_SRCPALETTE and XO_TRIVIAL are both 1). The two bitfield
// selectors fetch three masks instead of palette entries.
#define XO_SRCPALETTE 1
#define XO_DESTPALETTE 2
#define XO_DESTDCPALETTE 3
#define XO_SRCBITFIELDS 4
#define XO_DESTBITFIELDS 5

// ---- clipping ------------------------------------------------------------------
typedef struct _CLIPOBJ {
  ULONG iUniq;
  RECTL rclBounds;
  // Says how much clipping work there is: none for DC_TRIVIAL, one test against rclBounds for
  // DC_RECT, and an enumeration for DC_COMPLEX. rclBounds alone is not enough in the last case,
  // because it merely encloses the region.
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
} CLIPOBJ, *PCLIPOBJ;

#define DC_TRIVIAL 0
#define DC_RECT 1
// DC_COMPLEX is 3 and there is no 2, unlike the FC_ codes below, where 2 means at most four
// rectangles.
#define DC_COMPLEX 3

#define FC_RECT 1
#define FC_RECT4 2
#define FC_COMPLEX 3

// Values of CLIPOBJ.iMode. They share the TC_ prefix with the text capability bits but are
// unrelated: TC_PATHOBJ and TC_OP_STROKE are both 2.
#define TC_RECTANGLES 0
#define TC_PATHOBJ 2

#define OC_BANK_CLIP 1

#define CT_RECTANGLES 0L

// Bit 0 means right to left and bit 1 bottom to top, so CD_LEFTUP is both. The order matters when
// a surface is copied onto itself: moving a picture right and down needs CD_LEFTUP, or early
// rectangles overwrite source pixels that later ones still have to read.
#define CD_RIGHTDOWN 0x00000000u
#define CD_LEFTDOWN 0x00000001u
#define CD_LEFTWARDS 0x00000001u
#define CD_RIGHTUP 0x00000002u
#define CD_UPWARDS 0x00000002u
#define CD_LEFTUP 0x00000003u
#define CD_ANY 0x00000004u

typedef struct _ENUMRECTS {
  // Number of valid entries in arcl, which is declared with one element but extends into the
  // buffer the caller supplies. Room for n rectangles takes 4 + 16 * n bytes, so eight need 132.
  ULONG c;
  RECTL arcl[1];
} ENUMRECTS;

// ---- brushes ---------------------------------------------------------------------
typedef struct _BRUSHOBJ {
  ULONG iSolidColor;  // 0xFFFFFFFF for a pattern brush
  // The driver's realized form of the brush, cached between calls. It is obtained through
  // BRUSHOBJ_pvGetRbrush, which has the brush realized if that has not happened yet. A solid brush
  // needs none, as iSolidColor already holds the device colour.
  PVOID pvRbrush;
  FLONG flColorType;
} BRUSHOBJ, *PBRUSHOBJ;

#define BR_DEVICE_ICM 0x01u
#define BR_HOST_ICM 0x02u
#define BR_CMYKCOLOR 0x04u
#define BR_ORIGCOLOR 0x08u

// The hatch styles DrvRealizeBrush is told (iHatch); HS_DDI_MAX and above
// mean a pattern brush.
// (HS_HORIZONTAL .. HS_DIAGCROSS come from win/gdi-draw.h.)
#define HS_DDI_MAX 6

// Set in iHatch when DrvRealizeBrush is to dither a colour. The low 24 bits then hold the RGB
// value, so this bit has to be tested before iHatch is compared with HS_DDI_MAX.
#define RB_DITHERCOLOR 0x80000000u

// DrvDitherColor.
#define DCR_SOLID 0
#define DCR_DRIVER 1
#define DCR_HALFTONE 2

// ---- paths and lines -------------------------------------------------------------
typedef struct _PATHOBJ {
  FLONG fl;
  ULONG cCurves;
} PATHOBJ, *PPATHOBJ;

#define PO_BEZIERS 0x00000001u
#define PO_ELLIPSE 0x00000002u
// The coordinates lie on whole pixels, which in 28.4 form means the low four bits are zero: x = 7
// arrives as 112.
#define PO_ALL_INTEGERS 0x00000004u
#define PO_ENUM_AS_INTEGERS 0x00000008u
#define PO_WIDENED 0x00000010u

// One batch of a path, filled in by PATHOBJ_bEnum. A long subpath can be split over several
// batches, so the current point must be kept between them. The points belong to the engine and
// must be used before the next enumeration call.
typedef struct _PATHDATA {
  FLONG flags;
  ULONG count;
  POINTFIX* pptfx;
} PATHDATA, *PPATHDATA;

// The first point of this batch starts a new subpath and is not the end of a line. Without this
// bit the first point connects to the last one of the previous batch.
#define PD_BEGINSUBPATH 0x00000001u
#define PD_ENDSUBPATH 0x00000002u
#define PD_RESETSTYLE 0x00000004u
#define PD_CLOSEFIGURE 0x00000008u
// Points come in threes, two controls and an end point, following the current point. With
// PD_BEGINSUBPATH the start point comes first: 7 points are one start and two curves. Without it,
// two curves take 6.
#define PD_BEZIERS 0x00000010u
#define PD_ALL 0x0000001Fu

// elWidth, the pstyle entries and elStyleState are read as floats or as integers according to
// LA_GEOMETRIC in fl. cstyle counts the entries at pstyle, and zero means there is no style array.
typedef struct _LINEATTRS {
  FLONG fl;
  ULONG iJoin;
  ULONG iEndCap;
  FLOAT_LONG elWidth;
  FLOATL eMiterLimit;
  ULONG cstyle;
  PFLOAT_LONG pstyle;
  FLOAT_LONG elStyleState;
} LINEATTRS, *PLINEATTRS;

#define LA_GEOMETRIC 0x00000001u
#define LA_ALTERNATE 0x00000002u
// The style begins with a gap instead of a dash. Lengths 3, 1 then mean three units left out and
// one drawn.
#define LA_STARTGAP 0x00000004u
#define LA_STYLED 0x00000008u

// Round is zero for joins and for end caps alike, so a zeroed LINEATTRS asks for round ends. Flat
// ends have to be requested with ENDCAP_BUTT, which is 2.
#define JOIN_ROUND 0L
#define JOIN_BEVEL 1L
#define JOIN_MITER 2L

#define ENDCAP_ROUND 0L
#define ENDCAP_SQUARE 1L
#define ENDCAP_BUTT 2L

// DrvFillPath options.
#define FP_ALTERNATEMODE 1L
// The rules differ where outlines overlap. For two nested squares drawn in the same direction the
// inner area has winding number 2: it is filled in this mode and left as a hole in alternate mode.
#define FP_WINDINGMODE 2L

// ---- transforms ------------------------------------------------------------------
typedef struct _XFORMOBJ {
  // Not the matrix. The coefficients are obtained with XFORMOBJ_iGetXform and points are converted
  // with XFORMOBJ_bApplyXform.
  ULONG ulReserved;
} XFORMOBJ, *PXFORMOBJ;

// XFORMOBJ_iGetXform results.
#define GX_IDENTITY 0L
// The classes run from simple to general. Up to GX_SCALE the off-diagonal terms are zero, so
// rectangles stay upright and a driver can take a short path with one comparison.
#define GX_OFFSET 1L
#define GX_SCALE 2L
#define GX_GENERAL 3L

// XFORMOBJ_bApplyXform modes.
#define XF_LTOL 0L
// The names give the input and output forms: L is whole units, FX is 28.4. Under an identity
// transform XF_LTOFX turns 3 into 48. The output buffer must suit the mode, though POINTL and
// POINTFIX have the same size.
#define XF_INV_LTOL 1L
#define XF_LTOFX 2L
#define XF_INV_FXTOL 3L

// ---- fonts and text ----------------------------------------------------------------
typedef struct _FONTOBJ {
  // Identifies this realization of the font, so a driver can key its glyph cache with it. The same
  // face at another size is another realization.
  ULONG iUniq;
  ULONG iFace;
  ULONG cxMax;
  FLONG flFontType;
  ULONG_PTR iTTUniq;
  ULONG_PTR iFile;
  SIZE sizLogResPpi;
  ULONG ulStyleSize;
  // pvConsumer is private storage for the driver that draws the glyphs, pvProducer for the one
  // that supplies them. DrvDestroyFont is the last chance to free what hangs there. ulStyleSize
  // ends at 44, so 4 bytes of padding put this field at 48.
  PVOID pvConsumer;
  PVOID pvProducer;
} FONTOBJ, *PFONTOBJ;

// FONTOBJ.flFontType.
#define FO_TYPE_RASTER 0x00000001u
#define FO_TYPE_DEVICE 0x00000002u
#define FO_TYPE_TRUETYPE 0x00000004u
#define FO_TYPE_OPENTYPE 0x00000008u
// The bold look is to be synthesized because the face itself lacks it. A driver that downloads the
// font file must add the emboldening itself, as the file's outlines are the regular ones.
#define FO_SIM_BOLD 0x00002000u
#define FO_SIM_ITALIC 0x00004000u
#define FO_EM_HEIGHT 0x00008000u
#define FO_GRAY16 0x00010000u
#define FO_NOGRAY16 0x00020000u
#define FO_NOHINTS 0x00040000u
#define FO_NO_CHOICE 0x00080000u
#define FO_CFF 0x00100000u
#define FO_POSTSCRIPT 0x00200000u
#define FO_MULTIPLEMASTER 0x00400000u
#define FO_VERT_FACE 0x00800000u
#define FO_DBCS_FONT 0x01000000u
#define FO_NOCLEARTYPE 0x02000000u
#define FO_CLEARTYPE_X 0x10000000u
#define FO_CLEARTYPE_Y 0x20000000u

// FONTOBJ_cGetGlyphs modes and DrvGetGlyphMode answers.
#define FO_HGLYPHS 0L
#define FO_GLYPHBITS 1L
#define FO_PATHOBJ 2L

#define FD_NEGATIVE_FONT 1L

// DrvGetGlyphMode answers beyond the FONTOBJ_cGetGlyphs modes.
#define FO_DEVICE_FONT 1L
// Shares the value 1 with FO_GLYPHBITS, just as FO_OUTLINE_TEXT shares 2 with FO_PATHOBJ. The
// number alone does not tell which was meant, so the two sets must be kept apart by context.
#define FO_OUTLINE_TEXT 2L

typedef struct _GLYPHBITS {
  POINTL ptlOrigin;  // the bitmap's top-left corner from the glyph's origin
  SIZEL sizlBitmap;
  // The array starts at offset 16, and the structure's 20 bytes include one data byte and 3 of
  // padding. A glyph of 10 by 12 has 2-byte rows and needs 16 + 24 = 40 bytes; starting from
  // sizeof would count too much.
  BYTE aj[1];        // 1 bit per pixel, each row padded to a byte
} GLYPHBITS;

// Which member is valid depends on how the glyphs were requested: pgb for bitmaps, ppo for
// outlines. The union itself holds no tag.
typedef union _GLYPHDEF {
  GLYPHBITS* pgb;
  PATHOBJ* ppo;
} GLYPHDEF;

typedef struct _GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF* pgdf;
  // Device position of the glyph's origin on the baseline. A bitmap goes at ptl plus its
  // ptlOrigin: (100, 50) with (1, -9) puts its top-left corner at (101, 41).
  POINTL ptl;
} GLYPHPOS, *PGLYPHPOS;

typedef struct _GLYPHDATA {
  GLYPHDEF gdf;
  HGLYPH hg;
  FIX fxD;
  FIX fxA;
  // Measured from the origin to the right edge of the ink, so it is A and B together. With fxA 16,
  // fxAB 144 and fxD 160 the glyph has 1 pixel before the ink, 8 of ink and 1 after it.
  FIX fxAB;
  FIX fxInkTop;
  FIX fxInkBottom;
  RECTL rclInk;
  POINTQF ptqD;
} GLYPHDATA;

typedef struct _STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  // When nonzero, glyphs are evenly spaced and positions after the first are to be computed: from
  // 100 with an increment of 8, the fourth glyph is at 124. When zero, the ptl of the individual
  // glyph counts.
  ULONG ulCharInc;
  RECTL rclBkGround;
  // May be null when the glyphs are not held in one array; they are then fetched in batches with
  // STROBJ_vEnumStart and STROBJ_bEnum.
  GLYPHPOS* pgp;
  LPWSTR pwszOrg;
} STROBJ;

// STROBJ.flAccel.
#define SO_FLAG_DEFAULT_PLACEMENT 0x00000001u
#define SO_HORIZONTAL 0x00000002u
#define SO_VERTICAL 0x00000004u
#define SO_REVERSED 0x00000008u
#define SO_ZERO_BEARINGS 0x00000010u
#define SO_CHAR_INC_EQUAL_BM_BASE 0x00000020u
#define SO_MAXEXT_EQUAL_BM_SIDE 0x00000040u
#define SO_DO_NOT_SUBSTITUTE_DEVICE_FONT 0x00000080u
#define SO_GLYPHINDEX_TEXTOUT 0x00000100u
#define SO_ESC_NOT_ORIENT 0x00000200u
#define SO_DXDY 0x00000400u
#define SO_CHARACTER_EXTRA 0x00000800u
#define SO_BREAK_EXTRA 0x00001000u

typedef struct _FONTINFO {
  ULONG cjThis;
  FLONG flCaps;
  ULONG cGlyphsSupported;
  // The next four fields give the largest glyph in bytes by pixel depth: 1, 4, 8 and 32 bits. Zero
  // means glyphs of that depth are not offered.
  ULONG cjMaxGlyph1;
  ULONG cjMaxGlyph4;
  ULONG cjMaxGlyph8;
  ULONG cjMaxGlyph32;
} FONTINFO, *PFONTINFO;

// FONTINFO.flCaps.
#define FO_OUTLINE_CAPABLE 2L

typedef struct _WCRUN {
  // The run covers wcLow to wcLow + cGlyphs - 1. With wcLow 0x20 and 95 glyphs it reaches 0x7E,
  // and the handle for 0x41 is phg[33]. If phg is null, the character code itself, zero-extended,
  // is the handle.
  WCHAR wcLow;
  USHORT cGlyphs;
  HGLYPH* phg;
} WCRUN, *PWCRUN;

// A variable-length record with runs in ascending character order, which allows a binary search.
// The header takes 16 bytes and a run another 16, so three runs need 64 bytes, not counting handle
// arrays. Characters between runs have no glyph.
typedef struct _FD_GLYPHSET {
  ULONG cjThis;
  FLONG flAccel;
  ULONG cGlyphsSupported;
  ULONG cRuns;
  WCRUN awcrun[1];
} FD_GLYPHSET, *PFD_GLYPHSET;

// The realized extents of a font (DrvQueryFontData, QFD_MAXEXTENTS).
typedef struct _POINTE {
  FLOATL x;
  FLOATL y;
} POINTE, *PPOINTE;

typedef struct _FD_DEVICEMETRICS {
  FLONG flRealizedType;
  // Unit vector along the baseline, and pteSide the one perpendicular to it. They hold the text
  // direction of rotated fonts, for which the plain ascender and width values are not enough.
  POINTE pteBase;
  POINTE pteSide;
  LONG lD;
  FIX fxMaxAscender;
  FIX fxMaxDescender;
  POINTL ptlUnderline1;
  POINTL ptlStrikeOut;
  POINTL ptlULThickness;
  POINTL ptlSOThickness;
  ULONG cxMax;
  ULONG cyMax;
  ULONG cjGlyphMax;
  FD_XFORM fdxQuantized;
  LONG lNonLinearExtLeading;
  LONG lNonLinearIntLeading;
  LONG lNonLinearMaxCharWidth;
  LONG lNonLinearAvgCharWidth;
  LONG lMinA;
  LONG lMinC;
  LONG lMinD;
  LONG alReserved[1];
} FD_DEVICEMETRICS, *PFD_DEVICEMETRICS;

#define GS_UNICODE_HANDLES 0x00000001u
#define GS_8BIT_HANDLES 0x00000002u
#define GS_16BIT_HANDLES 0x00000004u

typedef struct _FD_KERNINGPAIR {
  WCHAR wcFirst;
  WCHAR wcSecond;
  // Signed, in font design units; a negative value moves the pair together. With 1000 units per
  // em, -100 at 50 pixels per em is -5 pixels.
  FWORD fwdKern;
} FD_KERNINGPAIR;

typedef struct tagPANOSE {
  BYTE bFamilyType;
  BYTE bSerifStyle;
  BYTE bWeight;
  BYTE bProportion;
  BYTE bContrast;
  BYTE bStrokeVariation;
  BYTE bArmStyle;
  BYTE bLetterform;
  BYTE bMidline;
  BYTE bXHeight;
} PANOSE;

typedef struct _FONTDIFF {
  BYTE jReserved1;
  BYTE jReserved2;
  BYTE jReserved3;
  BYTE bWeight;
  USHORT usWinWeight;
  FSHORT fsSelection;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  POINTL ptlCaret;
} FONTDIFF;

typedef struct _FONTSIM {
  // Byte offset from the start of this FONTSIM to a FONTDIFF, as are the other two. Zero means
  // that simulation is not available, so it must be tested before the offset is added.
  PTRDIFF dpBold;
  PTRDIFF dpItalic;
  PTRDIFF dpBoldItalic;
} FONTSIM;

typedef struct _IFIEXTRA {
  ULONG ulIdentifier;
  PTRDIFF dpFontSig;
  ULONG cig;
  PTRDIFF dpDesignVector;
  PTRDIFF dpAxesInfoW;
  ULONG aulReserved[1];
} IFIEXTRA, *PIFIEXTRA;

typedef struct _IFIMETRICS {
  // Size of the whole block, including the strings and tables behind the fixed 192 bytes. Copying
  // sizeof(IFIMETRICS) bytes would leave the offsets below pointing at nothing.
  ULONG cjThis;
  ULONG cjIfiExtra;
  // The dp fields are byte offsets from the start of the record, so the pointer must be cast to a
  // byte pointer before adding. A name stored directly after the fixed part has offset 192.
  PTRDIFF dpwszFamilyName;
  PTRDIFF dpwszStyleName;
  PTRDIFF dpwszFaceName;
  PTRDIFF dpwszUniqueName;
  PTRDIFF dpFontSim;
  LONG lEmbedId;
  LONG lItalicAngle;
  LONG lCharBias;
  PTRDIFF dpCharSets;
  BYTE jWinCharSet;
  BYTE jWinPitchAndFamily;
  USHORT usWinWeight;
  ULONG flInfo;
  USHORT fsSelection;
  USHORT fsType;
  // The divisor for the design-unit metrics that follow. An ascender of 1800 in a 2048-unit em at
  // 32 pixels per em is 28.125 pixels. Multiply before dividing, and in a type wider than 16 bits.
  FWORD fwdUnitsPerEm;
  FWORD fwdLowestPPEm;
  FWORD fwdWinAscender;
  // Counted as a positive distance below the baseline, whereas the Mac and Typo descenders are
  // normally negative. Cell height is therefore fwdWinAscender plus this field, not minus.
  FWORD fwdWinDescender;
  FWORD fwdMacAscender;
  FWORD fwdMacDescender;
  FWORD fwdMacLineGap;
  FWORD fwdTypoAscender;
  FWORD fwdTypoDescender;
  FWORD fwdTypoLineGap;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  FWORD fwdCapHeight;
  FWORD fwdXHeight;
  FWORD fwdSubscriptXSize;
  FWORD fwdSubscriptYSize;
  FWORD fwdSubscriptXOffset;
  FWORD fwdSubscriptYOffset;
  FWORD fwdSuperscriptXSize;
  FWORD fwdSuperscriptYSize;
  FWORD fwdSuperscriptXOffset;
  FWORD fwdSuperscriptYOffset;
  FWORD fwdUnderscoreSize;
  FWORD fwdUnderscorePosition;
  FWORD fwdStrikeoutSize;
  FWORD fwdStrikeoutPosition;
  BYTE chFirstChar;
  BYTE chLastChar;
  BYTE chDefaultChar;
  BYTE chBreakChar;
  WCHAR wcFirstChar;
  WCHAR wcLastChar;
  WCHAR wcDefaultChar;
  WCHAR wcBreakChar;
  POINTL ptlBaseline;
  POINTL ptlAspect;
  POINTL ptlCaret;
  RECTL rclFontBox;
  BYTE achVendId[4];
  ULONG cKerningPairs;
  ULONG ulPanoseCulture;
  PANOSE panose;
  PVOID Align;  // 64-bit builds end the record on a pointer boundary
} IFIMETRICS, *PIFIMETRICS;

// IFIMETRICS.flInfo.
#define FM_INFO_TECH_TRUETYPE 0x00000001u
#define FM_INFO_TECH_BITMAP 0x00000002u
#define FM_INFO_TECH_STROKE 0x00000004u
#define FM_INFO_TECH_OUTLINE_NOT_TRUETYPE 0x00000008u
#define FM_INFO_ARB_XFORMS 0x00000010u
#define FM_INFO_1BPP 0x00000020u
#define FM_INFO_4BPP 0x00000040u
#define FM_INFO_8BPP 0x00000080u
#define FM_INFO_16BPP 0x00000100u
#define FM_INFO_24BPP 0x00000200u
#define FM_INFO_32BPP 0x00000400u
#define FM_INFO_INTEGER_WIDTH 0x00000800u
#define FM_INFO_CONSTANT_WIDTH 0x00001000u
#define FM_INFO_NOT_CONTIGUOUS 0x00002000u
#define FM_INFO_TECH_MM 0x00004000u
// The RETURNS bits tell what form of glyph the font can deliver, while the TECH bits tell how it
// is made. A caller that wants paths needs this one.
#define FM_INFO_RETURNS_OUTLINES 0x00008000u
#define FM_INFO_RETURNS_STROKES 0x00010000u
#define FM_INFO_RETURNS_BITMAPS 0x00020000u
#define FM_INFO_DSIG 0x00040000u
#define FM_INFO_RIGHT_HANDED 0x00080000u
#define FM_INFO_INTEGRAL_SCALING 0x00100000u
#define FM_INFO_90DEGREE_ROTATIONS 0x00200000u
#define FM_INFO_OPTICALLY_FIXED_PITCH 0x00400000u
#define FM_INFO_DO_NOT_ENUMERATE 0x00800000u
#define FM_INFO_ISOTROPIC_SCALING_ONLY 0x01000000u
#define FM_INFO_ANISOTROPIC_SCALING_ONLY 0x02000000u
#define FM_INFO_TECH_CFF 0x04000000u
#define FM_INFO_FAMILY_EQUIV 0x08000000u
#define FM_INFO_DBCS_FIXED_PITCH 0x10000000u
#define FM_INFO_NONNEGATIVE_AC 0x20000000u
#define FM_INFO_IGNORE_TC_RA_ABLE 0x40000000u
#define FM_INFO_TECH_TYPE1 0x80000000u

// IFIMETRICS.fsSelection.
#define FM_SEL_ITALIC 0x0001u
#define FM_SEL_UNDERSCORE 0x0002u
#define FM_SEL_NEGATIVE 0x0004u
#define FM_SEL_OUTLINED 0x0008u
#define FM_SEL_STRIKEOUT 0x0010u
#define FM_SEL_BOLD 0x0020u
// Describes a face without bold or italic, so it should not be combined with FM_SEL_BOLD or
// FM_SEL_ITALIC.
#define FM_SEL_REGULAR 0x0040u

// IFIMETRICS.fsType.
#define FM_TYPE_LICENSED 0x0002u
#define FM_READONLY_EMBED 0x0004u
#define FM_EDITABLE_EMBED 0x0008u
#define FM_NO_EMBEDDING FM_TYPE_LICENSED

#define FM_PANOSE_CULTURE_LATIN 0x0

// DrvQueryFontTree modes.
#define QFT_LIGATURES 1L
// Returns FD_KERNINGPAIR records ended by an all-zero one. The identifier stored through pid must
// go back to DrvFree with the pointer.
#define QFT_KERNPAIRS 2L
#define QFT_GLYPHSET 3L

// DrvQueryFontData modes.
#define QFD_GLYPHANDBITMAP 1L
#define QFD_GLYPHANDOUTLINE 2L
// Fills the buffer with an FD_DEVICEMETRICS for the whole font, so hg and pgd play no part, unlike
// in the glyph modes.
#define QFD_MAXEXTENTS 3L
#define QFD_TT_GLYPHANDBITMAP 4L

// DrvQueryAdvanceWidths modes.
#define QAW_GETWIDTHS 0
#define QAW_GETEASYWIDTHS 1

// The binary raster operations a MIX carries (foreground in its low byte,
// background in the next; the R2_ codes themselves come from win/gdi-draw.h).

// ---- documents --------------------------------------------------------------------
#define ED_ABORTDOC 0x00000001u

// EngAllocMem flags.
#define FL_ZERO_MEMORY 0x00000001u
#define FL_NONPAGED_MEMORY 0x00000002u

// ---- layouts -------------------------------------------------------------------------
static_assert(sizeof(POINTFIX) == 8);
// These checks stop the build as soon as a field is added, removed or retyped in a way that
// changes a size. Reordering two fields of equal size passes most of them, so order has to be
// watched by eye.
static_assert(sizeof(RECTFX) == 16);
static_assert(sizeof(POINTQF) == 16);
static_assert(sizeof(XFORML) == 24);
static_assert(sizeof(FD_XFORM) == 16);
static_assert(sizeof(COLORADJUSTMENT) == 24);
static_assert(sizeof(DRVFN) == 16);
static_assert(sizeof(DRVENABLEDATA) == 16);
static_assert(sizeof(CIECHROMA) == 12);
static_assert(sizeof(COLORINFO) == 120);
// The last field ends at 316. The 8-byte alignment of the three pattern pointers rounds the record
// up to 320.
static_assert(sizeof(GDIINFO) == 320);
static_assert(offsetof(GDIINFO, ciDevice) == 108);
static_assert(offsetof(GDIINFO, pHTPatA) == 280);
static_assert(sizeof(DEVINFO) == 312);
static_assert(offsetof(DEVINFO, hpalDefault) == 296);
static_assert(sizeof(SURFOBJ) == 80);
// cjBits ends at 44, so 4 bytes of padding come before the pointer. Code that exchanges this
// record in packed form would read a wrong address.
static_assert(offsetof(SURFOBJ, pvBits) == 48);
static_assert(offsetof(SURFOBJ, lDelta) == 64);
static_assert(sizeof(XLATEOBJ) == 24);
static_assert(sizeof(CLIPOBJ) == 24);
static_assert(sizeof(ENUMRECTS) == 20);
static_assert(sizeof(BRUSHOBJ) == 24);
static_assert(sizeof(PATHOBJ) == 8);
static_assert(sizeof(PATHDATA) == 16);
static_assert(sizeof(LINEATTRS) == 40);
static_assert(sizeof(XFORMOBJ) == 4);
static_assert(sizeof(FONTOBJ) == 64);
static_assert(offsetof(FONTOBJ, iTTUniq) == 16);
static_assert(offsetof(FONTOBJ, pvConsumer) == 48);
static_assert(sizeof(GLYPHBITS) == 20);
static_assert(sizeof(GLYPHDEF) == 8);
static_assert(sizeof(GLYPHPOS) == 24);
static_assert(sizeof(GLYPHDATA) == 64);
static_assert(sizeof(STROBJ) == 48);
static_assert(offsetof(STROBJ, pgp) == 32);
static_assert(sizeof(FONTINFO) == 28);
static_assert(sizeof(WCRUN) == 16);
static_assert(sizeof(FD_GLYPHSET) == 32);
static_assert(sizeof(FD_KERNINGPAIR) == 6);
// No pointers are involved, so this record has 4-byte alignment and ends without padding at 124.
static_assert(sizeof(FD_DEVICEMETRICS) == 124);
static_assert(sizeof(PANOSE) == 10);
static_assert(sizeof(FONTDIFF) == 20);
static_assert(sizeof(FONTSIM) == 12);
static_assert(sizeof(IFIEXTRA) == 24);
// panose ends at 182. The pointer-sized Align field begins at 184 and brings the total to 192,
// which is the base for offsets to data stored directly behind it.
static_assert(sizeof(IFIMETRICS) == 192);
static_assert(offsetof(IFIMETRICS, jWinCharSet) == 44);
static_assert(offsetof(IFIMETRICS, fwdUnitsPerEm) == 56);
static_assert(offsetof(IFIMETRICS, ptlBaseline) == 120);
static_assert(offsetof(IFIMETRICS, panose) == 172);

// ---- the driver's entry points --------------------------------------------------------
typedef BOOL (*PFN_DrvEnableDriver)(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
typedef VOID (*PFN_DrvDisableDriver)();
typedef BOOL (*PFN_DrvQueryDriverInfo)(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded);
// First step for a device: the driver fills pdevcaps and pdi and returns its own handle, or null
// on failure. hdev is not ready for use until DrvCompletePDEV hands it over. DrvEnableSurface
// follows, and teardown runs in reverse: surface, device, driver.
typedef DHPDEV (*PFN_DrvEnablePDEV)(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns,
                                    ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                                    LPWSTR pwszDeviceName, HANDLE hDriver);
typedef VOID (*PFN_DrvCompletePDEV)(DHPDEV dhpdev, HDEV hdev);
// Lets the new device take over state from the old one, for example when the page setup changes
// within a document. Both are still alive during the call.
typedef BOOL (*PFN_DrvResetPDEV)(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
typedef VOID (*PFN_DrvDisablePDEV)(DHPDEV dhpdev);
typedef HSURF (*PFN_DrvEnableSurface)(DHPDEV dhpdev);
typedef VOID (*PFN_DrvDisableSurface)(DHPDEV dhpdev);
typedef BOOL (*PFN_DrvStartDoc)(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
// fl carries ED_ABORTDOC when the job is cancelled; the driver must still release what DrvStartDoc
// set up.
typedef BOOL (*PFN_DrvEndDoc)(SURFOBJ* pso, FLONG fl);
typedef BOOL (*PFN_DrvStartPage)(SURFOBJ* pso);
typedef BOOL (*PFN_DrvSendPage)(SURFOBJ* pso);
typedef BOOL (*PFN_DrvStartBanding)(SURFOBJ* pso, POINTL* pptl);
// Sends the finished band and writes the origin of the next one to pptl. Both coordinates set to
// -1 say that the page is complete. DrvStartBanding supplies the first origin.
typedef BOOL (*PFN_DrvNextBand)(SURFOBJ* pso, POINTL* pptl);
typedef BOOL (*PFN_DrvBitBlt)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                              RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                              ROP4 rop4);
typedef BOOL (*PFN_DrvCopyBits)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                                POINTL* pptlSrc);
// prclDest may have its edges swapped, which asks for a mirrored picture; prclSrc is well ordered.
// Width and height therefore have to be normalized for the destination before looping over pixels.
typedef BOOL (*PFN_DrvStretchBlt)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                  XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                  RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
typedef BOOL (*PFN_DrvStretchBltROP)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                     XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                     RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
typedef BOOL (*PFN_DrvTextOut)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                               RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
typedef BOOL (*PFN_DrvStrokePath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                  POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
typedef BOOL (*PFN_DrvFillPath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                MIX mix, FLONG flOptions);
typedef BOOL (*PFN_DrvStrokeAndFillPath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                         BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                         POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
typedef BOOL (*PFN_DrvLineTo)(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                              RECTL* prclBounds, MIX mix);
typedef BOOL (*PFN_DrvPaint)(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
// Called by way of BRUSHOBJ_pvGetRbrush, not directly for a drawing call. It obtains its storage
// from BRUSHOBJ_pvAllocRbrush, and the result appears in pvRbrush.
typedef BOOL (*PFN_DrvRealizeBrush)(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                                    XLATEOBJ* pxlo, ULONG iHatch);
typedef ULONG (*PFN_DrvDitherColor)(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
typedef ULONG (*PFN_DrvEscape)(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
typedef ULONG (*PFN_DrvDrawEscape)(SURFOBJ* pso, ULONG iEsc, CLIPOBJ* pco, RECTL* prcl, ULONG cjIn, PVOID pvIn);
typedef PIFIMETRICS (*PFN_DrvQueryFont)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
typedef PVOID (*PFN_DrvQueryFontTree)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid);
typedef LONG (*PFN_DrvQueryFontData)(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd,
                                     PVOID pv, ULONG cjSize);
typedef BOOL (*PFN_DrvQueryAdvanceWidths)(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths,
                                          ULONG cGlyphs);
typedef ULONG (*PFN_DrvGetGlyphMode)(DHPDEV dhpdev, FONTOBJ* pfo);
typedef VOID (*PFN_DrvDestroyFont)(FONTOBJ* pfo);
// Counterpart of the font queries that return memory with an identifier through pid. id is that
// identifier and tells the driver which kind of block pv is.
typedef VOID (*PFN_DrvFree)(PVOID pv, ULONG_PTR id);
typedef ULONG_PTR (*PFN_DrvQueryPerBandInfo)(SURFOBJ* pso, PVOID pbi);

// ---- engine services ----------------------------------------------------------------
#define ENGAPI WINBASEAPI

ENGAPI HSURF APIENTRY EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
// lWidth is the row length in bytes, not pixels. With pvBits null the engine allocates the memory,
// otherwise the caller's buffer must outlive the bitmap. The HBITMAP is cast to HSURF for the
// surface calls below.
ENGAPI HBITMAP APIENTRY EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
// Ties a new surface to its device and selects the hooked calls. It has to come before
// DrvEnableSurface returns the handle.
ENGAPI BOOL APIENTRY EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
ENGAPI BOOL APIENTRY EngDeleteSurface(HSURF hsurf);
// Gives access to the SURFOBJ behind a handle. A successful lock needs a matching
// EngUnlockSurface, and the pointer must not be used after that.
ENGAPI SURFOBJ* APIENTRY EngLockSurface(HSURF hsurf);
ENGAPI VOID APIENTRY EngUnlockSurface(SURFOBJ* pso);
ENGAPI BOOL APIENTRY EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);
ENGAPI BOOL APIENTRY EngMarkBandingSurface(HSURF hsurf);

// iMode selects the arguments that count: cColors and pulColors for PAL_INDEXED, the three masks
// for PAL_BITFIELDS.
ENGAPI HPALETTE APIENTRY EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed,
                                          FLONG flGreen, FLONG flBlue);
ENGAPI BOOL APIENTRY EngDeletePalette(HPALETTE hpal);
ENGAPI ULONG APIENTRY EngQueryPalette(HPALETTE hpal, ULONG* piMode, ULONG cColors, ULONG* pulColors);

ENGAPI BOOL APIENTRY EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                               ROP4 rop4);
ENGAPI BOOL APIENTRY EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                                 POINTL* pptlSrc);
ENGAPI BOOL APIENTRY EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                   XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                   RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
ENGAPI BOOL APIENTRY EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                      XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                      RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);

// The engine's own drawing on engine bitmaps (and, through the device's
// DrvCopyBits, on device surfaces), for calls a driver does not hook.
ENGAPI BOOL APIENTRY EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                 MIX mix, FLONG flOptions);
ENGAPI BOOL APIENTRY EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                   POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
ENGAPI BOOL APIENTRY EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                          BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                          POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
ENGAPI BOOL APIENTRY EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                               RECTL* prclBounds, MIX mix);
ENGAPI BOOL APIENTRY EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
ENGAPI BOOL APIENTRY EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                                MIX mix);

ENGAPI VOID APIENTRY EngDeletePath(PATHOBJ* ppo);
ENGAPI CLIPOBJ* APIENTRY EngCreateClip();
ENGAPI VOID APIENTRY EngDeleteClip(CLIPOBJ* pco);

ENGAPI FD_GLYPHSET* APIENTRY EngComputeGlyphSet(INT nCodePage, INT nFirstChar, INT cChars);
// Both sizes are in bytes, so ten UTF-16 units are passed as 20. No terminating zero is added
// unless it is part of the counted input.
ENGAPI VOID APIENTRY EngUnicodeToMultiByteN(LPSTR MultiByteString, ULONG MaxBytesInMultiByteString,
                                            PULONG BytesInMultiByteString, PWSTR UnicodeString,
                                            ULONG BytesInUnicodeString);
ENGAPI VOID APIENTRY EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString,
                                            PULONG BytesInUnicodeString, PCHAR MultiByteString,
                                            ULONG BytesInMultiByteString);
ENGAPI VOID APIENTRY EngGetCurrentCodePage(PUSHORT OemCodePage, PUSHORT AnsiCodePage);
// The pointer refers to the module's own memory. It must not be freed and is valid until
// EngFreeModule is called on h.
ENGAPI PVOID APIENTRY EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize);
ENGAPI HANDLE APIENTRY EngLoadModule(LPWSTR pwsz);
ENGAPI VOID APIENTRY EngFreeModule(HANDLE h);

ENGAPI PVOID APIENTRY EngAllocMem(ULONG Flags, ULONG MemSize, ULONG Tag);
ENGAPI VOID APIENTRY EngFreeMem(PVOID Mem);
// Memory in the user address space, separate from EngAllocMem. A block goes back through
// EngFreeUserMem and not through EngFreeMem.
ENGAPI PVOID APIENTRY EngAllocUserMem(SIZE_T cj, ULONG tag);
ENGAPI VOID APIENTRY EngFreeUserMem(PVOID pv);

ENGAPI HSEMAPHORE APIENTRY EngCreateSemaphore();
ENGAPI VOID APIENTRY EngAcquireSemaphore(HSEMAPHORE hsem);
ENGAPI VOID APIENTRY EngReleaseSemaphore(HSEMAPHORE hsem);
ENGAPI VOID APIENTRY EngDeleteSemaphore(HSEMAPHORE hsem);

ENGAPI VOID APIENTRY EngSetLastError(ULONG iError);
ENGAPI ULONG APIENTRY EngGetLastError();

ENGAPI BOOL APIENTRY EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);

// ---- object functions ------------------------------------------------------------------
ENGAPI ULONG APIENTRY CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
// Fills an ENUMRECTS of cj bytes; TRUE means more rectangles remain. The batch just received has
// to be drawn even when the result is FALSE, and a batch with c equal to 0 must be tolerated.
ENGAPI BOOL APIENTRY CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul);
// Returns a path that belongs to the caller, who releases it with EngDeletePath.
ENGAPI PATHOBJ* APIENTRY CLIPOBJ_ppoGetPath(CLIPOBJ* pco);

ENGAPI VOID APIENTRY PATHOBJ_vEnumStart(PATHOBJ* ppo);
// TRUE means more batches follow, so the loop handles ppd first and tests the result afterwards;
// otherwise the last batch is lost. PATHOBJ_vEnumStart has to be called before a second pass.
ENGAPI BOOL APIENTRY PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
ENGAPI VOID APIENTRY PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx);

ENGAPI VOID APIENTRY STROBJ_vEnumStart(STROBJ* pstro);
ENGAPI BOOL APIENTRY STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos);
ENGAPI DWORD APIENTRY STROBJ_dwGetCodePage(STROBJ* pstro);

ENGAPI ULONG APIENTRY FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph);
ENGAPI IFIMETRICS* APIENTRY FONTOBJ_pifi(FONTOBJ* pfo);
ENGAPI XFORMOBJ* APIENTRY FONTOBJ_pxoGetXform(FONTOBJ* pfo);
ENGAPI PVOID APIENTRY FONTOBJ_pvTrueTypeFontFile(FONTOBJ* pfo, ULONG* pcjFile);
ENGAPI FD_GLYPHSET* APIENTRY FONTOBJ_pfdg(FONTOBJ* pfo);
// With phg null it returns the number of handles, so a caller asks once for the count, allocates,
// and calls again.
ENGAPI ULONG APIENTRY FONTOBJ_cGetAllGlyphHandles(FONTOBJ* pfo, HGLYPH* phg);
ENGAPI VOID APIENTRY FONTOBJ_vGetInfo(FONTOBJ* pfo, ULONG cjSize, FONTINFO* pfi);

ENGAPI ULONG APIENTRY XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform);
// cPoints counts points, not coordinates, so both buffers hold 8 * cPoints bytes. FALSE must be
// checked, for example because an inverse mode cannot work with a singular matrix.
ENGAPI BOOL APIENTRY XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut);

ENGAPI ULONG APIENTRY XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);
ENGAPI ULONG APIENTRY XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal);
ENGAPI ULONG* APIENTRY XLATEOBJ_piVector(XLATEOBJ* pxlo);

ENGAPI PVOID APIENTRY BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
ENGAPI PVOID APIENTRY BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
ENGAPI ULONG APIENTRY BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo);
