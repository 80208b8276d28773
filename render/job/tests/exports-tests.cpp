// kemaroim's exports called directly, where a check needs what a printer DC
// does not show: the function table, the refusals of the driver-level
// entry points and of the drawing entry points, DEVINFO, the sizes the
// driver writes, the DEVMODE it is handed and the trace lines.
#include "render-fixture.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>

using namespace render_testing;

namespace {

using EnableDriverFn = BOOL (*)(ULONG, ULONG, DRVENABLEDATA*);
using DisableDriverFn = void (*)();
using QueryDriverInfoFn = BOOL (*)(DWORD, PVOID, DWORD, PDWORD);
using EnablePdevFn = DHPDEV (*)(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG, DEVINFO*, HDEV, LPWSTR,
                                HANDLE);
using DisablePdevFn = void (*)(DHPDEV);
using CompletePdevFn = void (*)(DHPDEV, HDEV);
using ResetPdevFn = BOOL (*)(DHPDEV, DHPDEV);
using EnableSurfaceFn = HSURF (*)(DHPDEV);
using DisableSurfaceFn = void (*)(DHPDEV);
using CopyBitsFn = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
using StrokePathFn = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX);
using StretchBltFn = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*,
                              RECTL*, POINTL*, ULONG);
using StretchBltRopFn = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                                 RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD);
using GetGlyphModeFn = ULONG (*)(DHPDEV, FONTOBJ*);

HDEV FakeDevice() { return reinterpret_cast<HDEV>(static_cast<std::uintptr_t>(0x1000)); }

class KemaroimExports : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW(u"kemaroim.dll");
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  template <class F>
  F Fn(const char* name) {
    auto address = GetProcAddress(module_, name);
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<F>(reinterpret_cast<void*>(address));
  }

  // A PDEV made by the driver, as the printer DC would make it.
  DHPDEV Enable(const SamplePrinter& printer, DEVMODEW* devmode, ULONG gdiSize = sizeof(GDIINFO),
                ULONG devSize = sizeof(DEVINFO)) {
    std::u16string name = printer.name();
    HSURF patterns[HS_DDI_MAX];
    std::memset(patterns, 0xAB, sizeof patterns);
    DHPDEV pdev = Fn<EnablePdevFn>("DrvEnablePDEV")(devmode, name.data(), HS_DDI_MAX, patterns, gdiSize,
                                                    reinterpret_cast<ULONG*>(&gdi_), devSize, &dev_, FakeDevice(),
                                                    name.data(), printer.handle());
    if (pdev) {
      for (HSURF pattern : patterns) EXPECT_EQ(pattern, nullptr);
    }
    return pdev;
  }

  HMODULE module_ = nullptr;
  SettingsAccess settings_;
  GDIINFO gdi_{};
  DEVINFO dev_{};
};

// The table handed to GDI: 25 entries in the driver's order, each the
// export of that name.
TEST_F(KemaroimExports, FunctionTable) {
  DRVENABLEDATA data{};
  ASSERT_TRUE(Fn<EnableDriverFn>("DrvEnableDriver")(0x20000, sizeof data, &data));
  EXPECT_EQ(data.iDriverVersion, 0x20000u);
  ASSERT_EQ(data.c, 25u);
  const std::pair<ULONG, const char*> expected[] = {
      {0, "DrvEnablePDEV"},       {7, "DrvResetPDEV"},      {1, "DrvCompletePDEV"},    {2, "DrvDisablePDEV"},
      {3, "DrvEnableSurface"},    {4, "DrvDisableSurface"}, {18, "DrvBitBlt"},         {20, "DrvStretchBlt"},
      {19, "DrvCopyBits"},        {23, "DrvTextOut"},       {26, "DrvQueryFont"},      {27, "DrvQueryFontTree"},
      {28, "DrvQueryFontData"},   {53, "DrvQueryAdvanceWidths"}, {32, "DrvSendPage"}, {14, "DrvStrokePath"},
      {15, "DrvFillPath"},        {16, "DrvStrokeAndFillPath"}, {12, "DrvRealizeBrush"}, {33, "DrvStartPage"},
      {35, "DrvStartDoc"},        {24, "DrvEscape"},        {34, "DrvEndDoc"},         {37, "DrvGetGlyphMode"},
      {69, "DrvStretchBltROP"},
  };
  for (ULONG i = 0; i < data.c; ++i) {
    SCOPED_TRACE(expected[i].second);
    EXPECT_EQ(data.pdrvfn[i].iFunc, expected[i].first);
    EXPECT_EQ(reinterpret_cast<void*>(data.pdrvfn[i].pfn),
              reinterpret_cast<void*>(GetProcAddress(module_, expected[i].second)));
  }
  Fn<DisableDriverFn>("DrvDisableDriver")();
}

// An engine too old or a DRVENABLEDATA too short is refused and left alone.
TEST_F(KemaroimExports, EnableDriverRefusals) {
  struct {
    const char* name;
    ULONG version, size;
  } cases[] = {{"engine 0x1FFFF", 0x1FFFF, sizeof(DRVENABLEDATA)}, {"15 bytes", 0x20000, 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DRVENABLEDATA data;
    std::memset(&data, 0x5A, sizeof data);
    SetLastError(0);
    EXPECT_FALSE(Fn<EnableDriverFn>("DrvEnableDriver")(c.version, c.size, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_DRIVER_LEVEL));
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&data);
    for (size_t i = 0; i < sizeof data; ++i) ASSERT_EQ(bytes[i], 0x5A) << i;
  }
}

TEST_F(KemaroimExports, QueryDriverInfo) {
  struct {
    const char* name;
    DWORD mode, size;
    BOOL result;
    DWORD error, needed, value;
  } cases[] = {
      {"user mode, 4 bytes", DRVQUERY_USERMODE, 4, TRUE, 0, 4, 1},
      {"user mode, 3 bytes", DRVQUERY_USERMODE, 3, FALSE, ERROR_INSUFFICIENT_BUFFER, 4, 0xEEEEEEEE},
      {"another mode", 2, 4, FALSE, ERROR_INVALID_PARAMETER, 0x77, 0xEEEEEEEE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD value = 0xEEEEEEEE, needed = 0x77;
    SetLastError(0);
    EXPECT_EQ(Fn<QueryDriverInfoFn>("DrvQueryDriverInfo")(c.mode, &value, c.size, &needed), c.result);
    if (!c.result) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(needed, c.needed);
    EXPECT_EQ(value, c.value);
  }
}

// The drawing entry points refuse missing arguments with
// ERROR_INVALID_PARAMETER before anything is drawn.
TEST_F(KemaroimExports, DrawingArgumentChecks) {
  SURFOBJ surface{};
  surface.iType = STYPE_DEVICE;
  PATHOBJ path{};
  RECTL rect{0, 0, 10, 10};
  LINEATTRS geometric{};
  geometric.fl = LA_GEOMETRIC;
  struct {
    const char* name;
    std::function<BOOL()> call;
  } cases[] = {
      {"CopyBits without a destination rectangle",
       [&] { return Fn<CopyBitsFn>("DrvCopyBits")(&surface, &surface, nullptr, nullptr, nullptr, nullptr); }},
      {"CopyBits between two engine bitmaps",
       [&] {
         SURFOBJ a{}, b{};
         a.iType = b.iType = STYPE_BITMAP;
         return Fn<CopyBitsFn>("DrvCopyBits")(&a, &b, nullptr, nullptr, &rect, nullptr);
       }},
      {"StrokePath geometric without a transform",
       [&] {
         return Fn<StrokePathFn>("DrvStrokePath")(&surface, &path, nullptr, nullptr, nullptr, nullptr, &geometric, 0);
       }},
      {"StretchBlt without a source rectangle",
       [&] {
         return Fn<StretchBltFn>("DrvStretchBlt")(&surface, &surface, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  &rect, nullptr, nullptr, 0);
       }},
      {"StretchBltROP without a source rectangle",
       [&] {
         return Fn<StretchBltRopFn>("DrvStretchBltROP")(&surface, &surface, nullptr, nullptr, nullptr, nullptr,
                                                        nullptr, &rect, nullptr, nullptr, 0, nullptr, 0xCCCC);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(Fn<GetGlyphModeFn>("DrvGetGlyphMode")(nullptr, nullptr), static_cast<ULONG>(FO_GLYPHBITS));
}

// DEVINFO as the driver describes the device; GDIINFO and DEVINFO buffers
// smaller than the records get only as many bytes as they hold.
TEST_F(KemaroimExports, DevinfoAndShortBuffers) {
  DRVENABLEDATA data{};
  ASSERT_TRUE(Fn<EnableDriverFn>("DrvEnableDriver")(0x20000, sizeof data, &data));
  SamplePrinter printer(kColorModel);
  DHPDEV pdev = Enable(printer, nullptr);
  ASSERT_NE(pdev, nullptr) << GetLastError();
  EXPECT_EQ(dev_.flGraphicsCaps, 0x211Fu);
  EXPECT_EQ(dev_.cFonts, 0u);
  EXPECT_EQ(dev_.iDitherFormat, static_cast<ULONG>(BMF_24BPP));
  EXPECT_NE(dev_.hpalDefault, nullptr);
  EXPECT_EQ(gdi_.ulVersion, 0x400u);
  EXPECT_EQ(gdi_.ulHTPatternSize, 7u);  // 600 dpi
  EXPECT_EQ(gdi_.ulHTOutputFormat, static_cast<ULONG>(HT_FORMAT_4BPP));
  EXPECT_EQ(gdi_.flHTFlags, static_cast<ULONG>(HT_FLAG_HAS_BLACK_DYE));
  EXPECT_EQ(gdi_.denStyleStep, 24);
  EXPECT_EQ(gdi_.ciDevice.Red.x, 6380);
  EXPECT_EQ(gdi_.ciDevice.MagentaInYellowDye, 10000);
  Fn<DisablePdevFn>("DrvDisablePDEV")(pdev);

  struct {
    ULONG gdiSize, devSize;
  } sizes[] = {{100, 50}, {8, 4}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.gdiSize);
    std::memset(&gdi_, 0xC3, sizeof gdi_);
    std::memset(&dev_, 0xC3, sizeof dev_);
    pdev = Enable(printer, nullptr, s.gdiSize, s.devSize);
    ASSERT_NE(pdev, nullptr);
    const BYTE* g = reinterpret_cast<const BYTE*>(&gdi_);
    const BYTE* d = reinterpret_cast<const BYTE*>(&dev_);
    EXPECT_EQ(gdi_.ulVersion, 0x400u);
    for (size_t i = s.gdiSize; i < sizeof gdi_; ++i) ASSERT_EQ(g[i], 0xC3) << "GDIINFO byte " << i;
    for (size_t i = s.devSize; i < sizeof dev_; ++i) ASSERT_EQ(d[i], 0xC3) << "DEVINFO byte " << i;
    Fn<DisablePdevFn>("DrvDisablePDEV")(pdev);
  }
  Fn<DisableDriverFn>("DrvDisableDriver")();
}

// The default font (384, a device font's id; 385, its size in tenths of a
// point) is described to GDI by the device font's face. The face field is
// two bytes longer than lfFaceName: only what fits is copied, so nothing
// past the LOGFONT on the stack is written (AddressSanitizer sees it).
TEST_F(KemaroimExports, DefaultDeviceFontInDevinfo) {
  DRVENABLEDATA data{};
  ASSERT_TRUE(Fn<EnableDriverFn>("DrvEnableDriver")(0x20000, sizeof data, &data));
  SamplePrinter printer(kColorModel);
  DriverDevmode devmode(printer);
  devmode.Set(292, SETTING_TYPE_WORD, 2);  // device fonts offered to GDI
  devmode.Set(384, SETTING_TYPE_WORD, 0x1000);  // Courier: its font id "1000" is hexadecimal
  devmode.Set(385, SETTING_TYPE_WORD, 120);
  std::memset(&dev_, 0xC3, sizeof dev_);
  DHPDEV pdev = Enable(printer, devmode.dm());
  ASSERT_NE(pdev, nullptr) << GetLastError();
  EXPECT_NE(dev_.cFonts, 0u);
  EXPECT_EQ(std::u16string(dev_.lfDefaultFont.lfFaceName), u"Courier");
  EXPECT_EQ(dev_.lfDefaultFont.lfWeight, 400);
  EXPECT_EQ(dev_.lfDefaultFont.lfHeight, -100);  // 600 dpi, 12 pt
  EXPECT_EQ(std::u16string(dev_.lfAnsiFixFont.lfFaceName), u"Courier");
  Fn<DisablePdevFn>("DrvDisablePDEV")(pdev);
  Fn<DisableDriverFn>("DrvDisableDriver")();
}

// The DEVMODE handed in is read within its own sizes: a bare public
// DEVMODE in a block of exactly its size, a foreign driver's DEVMODE and a
// DEVMODE that claims less than it is all give a PDEV, with the public
// fields merged into the printer's defaults.
TEST_F(KemaroimExports, OutsideDevmodes) {
  DRVENABLEDATA data{};
  ASSERT_TRUE(Fn<EnableDriverFn>("DrvEnableDriver")(0x20000, sizeof data, &data));
  SamplePrinter printer(kMonoModel);
  struct {
    const char* name;
    WORD driverExtra;
    BYTE fill;
  } cases[] = {{"public part only", 0, 0}, {"foreign private part", 1312, 0x7F}, {"short private part", 200, 0x11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t size = sizeof(DEVMODEW) + c.driverExtra;
    auto* block = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, size));
    ASSERT_NE(block, nullptr);
    std::memset(block, c.fill, size);
    auto* dm = reinterpret_cast<DEVMODEW*>(block);
    std::memset(dm, 0, sizeof(DEVMODEW));
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = c.driverExtra;
    dm->dmSpecVersion = 0x401;
    dm->dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    dm->dmPaperSize = 9;
    dm->dmOrientation = 2;
    DHPDEV pdev = Enable(printer, dm);
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(gdi_.szlPhysSize.cx, 7016);  // A4 across
    EXPECT_EQ(gdi_.szlPhysSize.cy, 4961);
    Fn<DisablePdevFn>("DrvDisablePDEV")(pdev);
    HeapFree(GetProcessHeap(), 0, block);
  }
  Fn<DisableDriverFn>("DrvDisableDriver")();
}

// The margin tail is taken off the caller's DEVMODE: dmDriverExtra reads
// 1,312 afterwards; a DEVMODE that does not announce the tail is left alone.
TEST_F(KemaroimExports, MarginTailIsTakenOff) {
  DRVENABLEDATA data{};
  ASSERT_TRUE(Fn<EnableDriverFn>("DrvEnableDriver")(0x20000, sizeof data, &data));
  SamplePrinter printer(kColorModel);
  struct {
    WORD announced, after;
  } cases[] = {{1322, 1312}, {1321, 1321}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.announced);
    DriverDevmode devmode(printer);
    devmode.Set(387, SETTING_TYPE_WORD, 1);
    devmode.SetMarginTail(9, 10, 10, 10, 10, c.announced);
    DHPDEV pdev = Enable(printer, devmode.dm());
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(devmode.dm()->dmDriverExtra, c.after);
    Fn<DisablePdevFn>("DrvDisablePDEV")(pdev);
  }
  Fn<DisableDriverFn>("DrvDisableDriver")();
}

// The PDEV entry points refuse what is not a PDEV of theirs, and a PDEV
// handed on between documents keeps working; its signature is gone once it
// is disabled.
TEST_F(KemaroimExports, PdevLifeCycle) {
  DRVENABLEDATA data{};
  ASSERT_TRUE(Fn<EnableDriverFn>("DrvEnableDriver")(0x20000, sizeof data, &data));
  SamplePrinter printer(kColorModel);
  std::vector<BYTE> stranger(18304, 0);
  auto* notPdev = reinterpret_cast<DHPDEV>(stranger.data());
  SetLastError(0);
  EXPECT_EQ(Fn<EnableSurfaceFn>("DrvEnableSurface")(notPdev), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  Fn<CompletePdevFn>("DrvCompletePDEV")(notPdev, FakeDevice());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  Fn<DisablePdevFn>("DrvDisablePDEV")(notPdev);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  Fn<DisableSurfaceFn>("DrvDisableSurface")(notPdev);  // ignored silently

  DHPDEV first = Enable(printer, nullptr);
  DHPDEV second = Enable(printer, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(Fn<ResetPdevFn>("DrvResetPDEV")(first, notPdev));
  EXPECT_TRUE(Fn<ResetPdevFn>("DrvResetPDEV")(first, second));
  Fn<DisablePdevFn>("DrvDisablePDEV")(first);
  Fn<DisablePdevFn>("DrvDisablePDEV")(second);
  Fn<DisableDriverFn>("DrvDisableDriver")();
}

// A driver disabled and enabled again while it stays loaded still makes
// PDEVs: the second enable takes the module's paths anew.
TEST_F(KemaroimExports, EnableAgainInTheSameLoad) {
  SamplePrinter printer(kMonoModel);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    DRVENABLEDATA data{};
    ASSERT_TRUE(Fn<EnableDriverFn>("DrvEnableDriver")(0x20000, sizeof data, &data));
    DHPDEV pdev = Enable(printer, nullptr);
    ASSERT_NE(pdev, nullptr) << GetLastError();
    Fn<DisablePdevFn>("DrvDisablePDEV")(pdev);
    Fn<DisableDriverFn>("DrvDisableDriver")();
  }
}

// The device surface covers the printable area of the document paper in
// dots, turned with the paper for landscape.
TEST_F(KemaroimExports, SurfaceCoversThePrintableArea) {
  DRVENABLEDATA data{};
  ASSERT_TRUE(Fn<EnableDriverFn>("DrvEnableDriver")(0x20000, sizeof data, &data));
  SamplePrinter printer(kColorModel);
  struct {
    short orientation;
    LONG cx, cy;
  } cases[] = {{1, 4762, 6817}, {2, 6817, 4762}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    DriverDevmode devmode(printer);
    devmode.Set(8, SETTING_TYPE_SHORT, 9);
    devmode.Set(7, SETTING_TYPE_SHORT, c.orientation);
    devmode.dm()->dmFields |= DM_ORIENTATION | DM_PAPERSIZE;
    DHPDEV pdev = Enable(printer, devmode.dm());
    ASSERT_NE(pdev, nullptr);
    HSURF surface = Fn<EnableSurfaceFn>("DrvEnableSurface")(pdev);
    ASSERT_NE(surface, nullptr);
    SURFOBJ* object = EngLockSurface(surface);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->sizlBitmap.cx, c.cx);
    EXPECT_EQ(object->sizlBitmap.cy, c.cy);
    EXPECT_EQ(object->iType, static_cast<USHORT>(STYPE_DEVICE));
    EXPECT_EQ(object->iBitmapFormat, static_cast<ULONG>(BMF_24BPP));
    EngUnlockSurface(object);
    Fn<DisableSurfaceFn>("DrvDisableSurface")(pdev);
    Fn<DisablePdevFn>("DrvDisablePDEV")(pdev);
  }
  Fn<DisableDriverFn>("DrvDisableDriver")();
}

// With the trace switched on, every entry point writes one entry line and
// one result line in the driver's formats.
TEST_F(KemaroimExports, TraceLines) {
  SamplePrinter printer(kColorModel);
  {
    std::ofstream cfg(SamplePrinter::DriverDirectory() / "kemaro.cfg");
    cfg << "[DEFAULT]\r\nLog=0x3\r\n";
  }
  HDC dc = CreateDCW(nullptr, printer.name().c_str(), nullptr, nullptr);
  ASSERT_NE(dc, nullptr) << GetLastError();
  EXPECT_TRUE(DeleteDC(dc));

  std::map<std::string, int> entries, results;
  for (const std::string& line : TraceLines()) {
    size_t in = line.find("IN <<");
    size_t out = line.find("OUT>>");
    if (in != std::string::npos) ++entries[line.substr(in + 5)];
    if (out != std::string::npos) {
      std::string text = line.substr(out + 5);
      ++results[text.substr(0, text.find(' '))];
      if (text.rfind("DrvEnablePDEV", 0) == 0) {
        EXPECT_EQ(text.size(), std::string("DrvEnablePDEV RetValue = 0x12345678").size()) << text;
      }
      if (text.rfind("DrvEnableDriver", 0) == 0) {
        EXPECT_EQ(text, "DrvEnableDriver RetValue = 1");
      }
    }
  }
  for (const char* name : {"DrvEnableDriver", "DrvEnablePDEV", "DrvCompletePDEV", "DrvEnableSurface",
                           "DrvDisableSurface", "DrvDisablePDEV", "DrvDisableDriver"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(entries[name], 1);
    EXPECT_EQ(results[name], 1);
  }

  // Writing the lines leaves a refusal's error to the caller.
  HMODULE installed = LoadLibraryW(u"C:\\WINDOWS\\system32\\spool\\DRIVERS\\x64\\3\\kemaroim.dll");
  ASSERT_NE(installed, nullptr) << GetLastError();
  auto enable = reinterpret_cast<EnableDriverFn>(reinterpret_cast<void*>(GetProcAddress(installed, "DrvEnableDriver")));
  ASSERT_NE(enable, nullptr);
  DRVENABLEDATA data{};
  SetLastError(0);
  EXPECT_FALSE(enable(0x1FFFF, sizeof data, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_DRIVER_LEVEL));
  FreeLibrary(installed);
  const auto after = TraceLines();
  EXPECT_NE(std::find_if(after.begin(), after.end(),
                         [](const std::string& line) {
                           return line.find("OUT>>DrvEnableDriver RetValue = 0") != std::string::npos;
                         }),
            after.end());
}

}  // namespace
