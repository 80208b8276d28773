// The job's colour correction: the tables built from the colour settings,
// their application to single colours, image rows and palettes, the image
// series the colour engine converts together, and the colour engine
// library bound by name.
#include "colour/colour-correction.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>

#include "bitmap/image-queue.h"
#include "colour-usage/colour-usage.h"
#include "controller/job-controller.h"
#include "pdev.h"
#include "renderer-helpers.h"

namespace {

// Settings of the colour correction.
constexpr WORD kColourMode = 270;          // 1 monochrome
// A bit mask: ReadSettings tests bit 0x1 shifted by the target index, so text, graphics and images
// are targets 0, 1 and 2 here and in the setting triples below.
constexpr WORD kAdjustTargets = 273;       // bits 0x1 text, 0x2 graphics, 0x4 images
constexpr WORD kAllBrightness = 274;       // 274, 278, 282: one adjustment for all
constexpr WORD kTextBrightness = 275;      // 275..277 brightness of text, graphics, images
constexpr WORD kAllContrast = 278;
constexpr WORD kTextContrast = 279;        // 279..281
constexpr WORD kAllSaturation = 282;
constexpr WORD kTextSaturation = 283;      // 283..285
constexpr WORD kColourMatching = 286;      // 1 temperature and gamma, 2 ICC profiles
constexpr WORD kTemperature = 287;
constexpr WORD kGamma = 288;
constexpr WORD kEngineMode = 291;
constexpr WORD kBlackPrinting = 454;       // 1 text, 2 graphics, 3 both
constexpr WORD kUseProfile1 = 1303;
constexpr WORD kUseProfile2 = 1304;
constexpr WORD kProfile2IsProfile1 = 1305;
constexpr WORD kSeparateAdjust = 1314;
constexpr WORD kTextGreyOption = 1326;
constexpr WORD kGraphicsGreyOption = 1327;
constexpr WORD kProfile1Name = 1832;
constexpr WORD kProfile2Name = 1833;

// Indexed by the value of setting 287; ReadSettings checks the range before it reads the table.
constexpr int kTemperatures[3] = {5000, 6500, 9300};
constexpr int kGammas[5] = {10, 14, 18, 22, 26};

// The companion files of the model: the engine's data file and the engine.
constexpr WORD kEngineDataFile = 1;
constexpr WORD kEngineLibraryFile = 4;

// Largest width, height or count taken. 65,535 x 65,535 is 4,294,836,225, which still fits a
// DWORD, so the pixel counts passed on as DWORD are not cut.
constexpr DWORD kMaxDimension = 65535;
// Callers hold one byte more than this, and ProfilePath clears it, so the path always ends in a
// zero.
constexpr int kProfileNameBytes = 258;

const char16_t kWarningCaption[] = u"警告";
const char16_t kProfileUnusable[] =
    u"ICCプロファイルが使用できません。\n色補正を実施せず印刷処理を続行します。";

// The slot holds a value whose width depends on its type, so it is decoded by ReadTypedInt and not
// read directly. On failure the caller's variable keeps its earlier value.
bool ReadNumber(PDEVMODEW settings, LPVOID printerData, WORD id, LONG* value) {
  SETTING_VALUE slot = 0;
  WORD type = 0;
  DWORD length = 0;
  if (GetEffectiveSettingValue(id, settings, printerData, &type, &length, &slot) != 0) return false;
  *value = ReadTypedInt(type, &slot);
  return true;
}

// The text of a profile name setting: null for a null value (a switched-off
// setting) or an empty name.
bool ReadText(PDEVMODEW settings, LPVOID printerData, WORD id, LPCWSTR* text) {
  SETTING_VALUE slot = 0;
  WORD type = 0;
  DWORD length = 0;
  *text = nullptr;
  // False means the setting could not be looked up. A setting of another type is a success with a
  // null text, which callers treat as no profile.
  if (GetEffectiveSettingValue(id, settings, printerData, &type, &length, &slot) != 0) return false;
  if (type != SETTING_TYPE_TEXT) return true;
  LPCWSTR value = nullptr;
  // The slot holds a pointer to the text. The text is not copied here, so it must outlive the use
  // that BuildTables and the message make of it.
  std::memcpy(&value, &slot, sizeof value);
  if (value && value[0]) *text = value;
  return true;
}

// What the settings ask for, with the values the tables are built from.
struct CorrectionSettings {
  // The kCc bits that drive BuildTables; a bit is set only when the values it needs were read and
  // ask for a change.
  WORD flags = 0;
  LONG colourMode = 0;
  LONG engineMode = 0;
  LONG adjust[3][3] = {};  // text, graphics, images: brightness, contrast, saturation
  LONG all[3] = {};        // brightness, contrast, saturation for all
  int temperature = 0;
  int gamma = 0;
  // 1 takes profile 1 as the second profile, 0 takes the second name; any other value leaves the
  // second profile out.
  LONG profile2IsProfile1 = 0;
  LPCWSTR profile1 = nullptr;
  LPCWSTR profile2 = nullptr;
};

// Turns the settings into flags and values. A setting that cannot be read ends the reading, and
// the flags raised up to then stay, so the order of the sections decides what survives.
void ReadSettings(PDEVMODEW dm, LPVOID data, CorrectionSettings* s) {
  LONG separate = 0, targets = 0, matching = 0, textGrey = 0, graphicsGrey = 0, engine = 0;
  if (!ReadNumber(dm, data, kColourMode, &s->colourMode) || !ReadNumber(dm, data, kSeparateAdjust, &separate) ||
      !ReadNumber(dm, data, kAdjustTargets, &targets) || !ReadNumber(dm, data, kColourMatching, &matching) ||
      !ReadNumber(dm, data, kTextGreyOption, &textGrey) || !ReadNumber(dm, data, kGraphicsGreyOption, &graphicsGrey) ||
      !ReadNumber(dm, data, kEngineMode, &engine))
    return;
  // Stored before the sections below, so the mode is known even when a later read fails and
  // kCcEngine is not raised.
  s->engineMode = engine;
  // In monochrome mode no tone flag is raised, for a single target or for all.
  const bool toneAllowed = s->colourMode != 1;
  // Separate adjustments and the one for all exclude each other, which lets BuildTables use the
  // same storage for both.
  if (separate == 1) {
    static constexpr WORD kAdjustFlag[3] = {kCcTextAdjust, kCcGraphicsAdjust, kCcImageAdjust};
    static constexpr WORD kToneFlag[3] = {kCcTextTone, kCcGraphicsTone, 0};
    const LONG greyOption[3] = {textGrey, graphicsGrey, 0};
    for (int target = 0; target < 3; ++target) {
      // With targets 0x5, text and images are read and graphics is skipped.
      if (!(targets & (1 << target))) continue;
      LONG* values = s->adjust[target];
      // The setting numbers of the three targets follow each other: target 2 reads 277, 281 and
      // 285.
      if (!ReadNumber(dm, data, static_cast<WORD>(kTextBrightness + target), &values[0]) ||
          !ReadNumber(dm, data, static_cast<WORD>(kTextContrast + target), &values[1]) ||
          !ReadNumber(dm, data, static_cast<WORD>(kTextSaturation + target), &values[2]))
        return;
      // Three zeros mean no change, so neither the matrix nor the tone pair of this target is
      // built.
      if (values[0] == 0 && values[1] == 0 && values[2] == 0) continue;
      s->flags |= kAdjustFlag[target];
      // Images have a tone flag of 0 and never get a tone pair.
      if (kToneFlag[target] && toneAllowed && greyOption[target] == 1) s->flags |= kToneFlag[target];
    }
  } else if (targets & 0x7) {
    if (!ReadNumber(dm, data, kAllBrightness, &s->all[0]) || !ReadNumber(dm, data, kAllContrast, &s->all[1]) ||
        !ReadNumber(dm, data, kAllSaturation, &s->all[2]))
      return;
    if (s->all[0] != 0 || s->all[1] != 0 || s->all[2] != 0) {
      s->flags |= kCcAllAdjust;
      // One grey option is enough here, because the pair for all is shared by text and graphics.
      // CorrectColor still tests the option of the class it draws.
      if (toneAllowed && (textGrey == 1 || graphicsGrey == 1)) s->flags |= kCcAllTone;
    }
  }
  if (matching == 1) {
    LONG temperature = 0, gamma = 0;
    if (!ReadNumber(dm, data, kTemperature, &temperature) || !ReadNumber(dm, data, kGamma, &gamma)) return;
    // Both values index the tables above; one out of range leaves the temperature correction off.
    // Values 1 and 3 give 6500 and 22.
    if (temperature >= 0 && temperature < 3 && gamma >= 0 && gamma < 5) {
      s->temperature = kTemperatures[temperature];
      s->gamma = kGammas[gamma];
      s->flags |= kCcTemperature;
    }
  } else if (matching == 2) {
    LONG use1 = 0, use2 = 0;
    if (!ReadNumber(dm, data, kUseProfile1, &use1) || !ReadNumber(dm, data, kUseProfile2, &use2)) return;
    if (use1 == 1) {
      if (!ReadText(dm, data, kProfile1Name, &s->profile1)) return;
      // A switched-on profile without a name raises no flag, so it is not reported as unreadable
      // later.
      if (s->profile1) s->flags |= kCcProfile1;
    }
    if (use2 == 1) {
      if (!ReadNumber(dm, data, kProfile2IsProfile1, &s->profile2IsProfile1)) return;
      if (s->profile2IsProfile1 == 1) {
        // The name of profile 1 is read here even when profile 1 itself is off. kCcProfile1 then
        // stays clear, and BuildTables loads the name into the second table.
        if (!s->profile1 && !ReadText(dm, data, kProfile1Name, &s->profile1)) return;
        if (s->profile1) s->flags |= kCcProfile2;
      } else if (s->profile2IsProfile1 == 0) {
        if (!ReadText(dm, data, kProfile2Name, &s->profile2)) return;
        if (s->profile2) s->flags |= kCcProfile2;
      }
    }
  }
  if (engine != 0) s->flags |= kCcEngine;
}

// The profile name in the ANSI code page, at most 258 bytes with its zero.
bool ProfilePath(LPCWSTR name, char path[kProfileNameBytes + 1]) {
  // WideCharToMultiByte is given the terminating zero to convert as well and returns 0 when the
  // result does not fit, so a name that is too long is refused and not cut.
  std::memset(path, 0, kProfileNameBytes + 1);
  const int written = WideCharToMultiByte(CP_ACP, 0, name, -1, path, kProfileNameBytes, nullptr, nullptr);
  return written > 0 && path[0] != 0;
}

bool LoadProfileInto(ColorTable* storage, LPCWSTR name) {
  char path[kProfileNameBytes + 1];
  return name && ProfilePath(name, path) && LoadIccProfile(storage, path) == 0;
}

// A message format with exactly one insertion, a text (%s); "%%" is a
// percent sign. Any other format would read arguments that were not given.
bool TakesOneText(LPCWSTR format) {
  // "100%% %s" counts one insertion. "%d", "%5s" and a lone "%" at the end are refused at once,
  // and a format without insertions fails the final test.
  int insertions = 0;
  for (LPCWSTR c = format; *c; ++c) {
    if (*c != u'%') continue;
    if (c[1] == u'%') {
      ++c;
      continue;
    }
    if (c[1] != u's') return false;
    ++insertions;
    ++c;
  }
  return insertions == 1;
}

// The unreadable-profile question; true when the user chose OK (go on
// without the profile). A job process answers with the default button.
bool AskGoOnWithoutProfile(HMODULE resourceModule, LPCWSTR name) {
  WCHAR format[512] = {};
  WCHAR text[1024 + 300] = {};
  LPCWSTR shown = kProfileUnusable;
  // The built-in text is shown when there is no name, no module, no string 1 in it, or a format
  // that does not take exactly one text.
  if (name && resourceModule && LoadStringW(resourceModule, 1, format, 512) > 0 && TakesOneText(format)) {
    // The name is cut so that the formatted text fits wsprintfW's 1,024
    // characters whatever the format holds.
    WCHAR cut[260] = {};
    lstrcpynW(cut, name, 260);
    if (lstrlenW(format) + lstrlenW(cut) < 1024) {
      wsprintfW(text, format, cut);
      shown = text;
    }
  }
  // Cancel gives false, and so does a message box that could not be shown, since it returns 0.
  return MessageBoxW(GetActiveWindow(), shown, kWarningCaption, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
}

// Loads the engine library, resolves its entry points and opens it with the model's data file.
// Failures are silent: engineHandle stays 0, and that is what the other methods test before they
// use the engine.
void BindColorEngine(ColorCorrection* object, HANDLE printer) {
  if (object->engineHandle) return;
  // The path comes in a global block that belongs to the caller, so it is freed as soon as the
  // library is loaded; the data file path is treated the same way.
  LPWSTR library = GetDriverFilePath(printer, kEngineLibraryFile);
  if (!library) return;
  object->engineModule = LoadLibraryW(library);
  GlobalFree(library);
  if (!object->engineModule) return;
  ColorEngineEntryPoints entry{};
  HMODULE module = object->engineModule;
  entry.load = reinterpret_cast<KCE_LoadKCE32_t>(GetProcAddress(module, "KCE_LoadKCE32"));
  entry.free = reinterpret_cast<KCE_FreeKCE32_t>(GetProcAddress(module, "KCE_FreeKCE32"));
  entry.begin = reinterpret_cast<KCE_CreateParam_Begin32_t>(GetProcAddress(module, "KCE_CreateParam_Begin32"));
  entry.param = reinterpret_cast<KCE_CreateParam32_t>(GetProcAddress(module, "KCE_CreateParam32"));
  entry.end = reinterpret_cast<KCE_CreateParam_End32_t>(GetProcAddress(module, "KCE_CreateParam_End32"));
  entry.deleteParam = reinterpret_cast<KCE_DeleteParam32_t>(GetProcAddress(module, "KCE_DeleteParam32"));
  entry.convert = reinterpret_cast<KCE_ColorConvert32_t>(GetProcAddress(module, "KCE_ColorConvert32"));
  // The library stays loaded until the object goes; without every entry
  // point the job has no engine.
  if (!entry.load || !entry.free || !entry.begin || !entry.param || !entry.end || !entry.deleteParam ||
      !entry.convert)
    return;
  // Published only when complete, so a non-zero handle implies that every entry can be called.
  object->engine = entry;
  LPWSTR dataFile = GetDriverFilePath(printer, kEngineDataFile);
  if (!dataFile) return;
  object->engineHandle = entry.load(dataFile);
  GlobalFree(dataFile);
}

// Builds the tables the flags ask for: 0, -3 profile 1 or -4 profile 2
// could not be read.
int BuildTables(ColorCorrection* object, const CorrectionSettings& s, HANDLE printer) {
  // Each step fills a storage member of the object and then points the matching table pointer at
  // it. A build that fails leaves the pointer null, and the correction methods skip a step whose
  // pointer is null.
  const WORD flags = object->settingsFlags;
  struct Target {
    WORD flag;
    ColorAdjustMatrix** matrix;
  };
  const Target targets[3] = {{kCcTextAdjust, &object->textMatrix},
                             {kCcGraphicsAdjust, &object->graphicsMatrix},
                             {kCcImageAdjust, &object->imageMatrix}};
  for (int i = 0; i < 3; ++i) {
    if (!(flags & targets[i].flag)) continue;
    // Brightness, saturation, contrast.
    if (BuildColorAdjustMatrix(&object->matrixStorage[i], static_cast<SHORT>(s.adjust[i][0]),
                               static_cast<SHORT>(s.adjust[i][2]), static_cast<SHORT>(s.adjust[i][1])) == 0)
      *targets[i].matrix = &object->matrixStorage[i];
  }
  // Tone pairs exist for text and graphics only, in storage 0 and 1. The pair for all reuses
  // storage 0, which is free because the two kinds of flag exclude each other.
  if ((flags & kCcTextTone) && BuildTonePair(&object->toneStorage[0], s.adjust[0][0], s.adjust[0][2]) == 0)
    object->textTone = &object->toneStorage[0];
  if ((flags & kCcGraphicsTone) && BuildTonePair(&object->toneStorage[1], s.adjust[1][0], s.adjust[1][2]) == 0)
    object->graphicsTone = &object->toneStorage[1];
  // One matrix serves all three classes. Like the separate ones it takes the values in the order
  // 0, 2, 1, because contrast is stored before saturation but passed after it.
  if ((flags & kCcAllAdjust) &&
      BuildColorAdjustMatrix(&object->matrixStorage[0], static_cast<SHORT>(s.all[0]), static_cast<SHORT>(s.all[2]),
                             static_cast<SHORT>(s.all[1])) == 0)
    object->textMatrix = object->graphicsMatrix = object->imageMatrix = &object->matrixStorage[0];
  if ((flags & kCcAllTone) && BuildTonePair(&object->toneStorage[0], s.all[0], s.all[2]) == 0)
    object->textTone = object->graphicsTone = &object->toneStorage[0];
  // Temperature and profile 1 share tableStorage; ReadSettings raises at most one of the two
  // flags.
  if ((flags & kCcTemperature) && BuildTemperatureTable(&object->tableStorage, s.temperature, s.gamma) == 0)
    object->colourTable = &object->tableStorage;

  int result = 0;
  if (flags & kCcProfile1) {
    if (LoadProfileInto(&object->tableStorage, s.profile1)) {
      object->colourTable = &object->tableStorage;
    } else {
      object->colourTable = nullptr;
      result = -3;
    }
  }
  // After a failure of profile 1 the second profile is not tried. If the user then goes on, the
  // job runs without either profile, while after -4 profile 1 stays in use.
  if ((flags & kCcProfile2) && result == 0) {
    if (s.profile2IsProfile1 == 1 && object->colourTable) {
      // The same table; it is freed once.
      object->secondTable = object->colourTable;
    } else if (LoadProfileInto(&object->secondTableStorage, s.profile2IsProfile1 == 1 ? s.profile1 : s.profile2)) {
      // Profile 1 as the second profile while profile 1 itself is not in
      // use is read into the second table of its own.
      object->secondTable = &object->secondTableStorage;
    } else {
      object->secondTable = nullptr;
      result = -4;
    }
  }
  // The engine is bound even when a profile failed, because the user may still choose to go on. It
  // does not change the result.
  if (flags & kCcEngine) BindColorEngine(object, printer);
  return result;
}

// Settings of the single-colour descriptor.
struct ColourCall {
  LONG colourMode = 0;
  LONG greyOption = 0;
  bool black = false;
};

// Reads the settings at each call instead of using the flags of the object. The black option
// covers the class when it is 3, or 1 for text and 2 for graphics.
bool ReadColourCall(PDEVMODEW dm, LPVOID data, int colourClass, ColourCall* call) {
  LONG black = 0;
  if (!ReadNumber(dm, data, kColourMode, &call->colourMode) ||
      !ReadNumber(dm, data, colourClass == kColourClassText ? kTextGreyOption : kGraphicsGreyOption,
                  &call->greyOption) ||
      !ReadNumber(dm, data, kBlackPrinting, &black))
    return false;
  call->black = black == 3 || (colourClass == kColourClassText ? black == 1 : black == 2);
  return true;
}

// A pixel step on a grey row works on the grey as (g, g, g) and gives the
// grey of the result.
template <typename Step>
void PixelStep(std::vector<BYTE>& row, bool grey, size_t pixels, Step step) {
  // Colour rows are handed over in place; only grey rows need the detour through a temporary row
  // of three bytes a pixel.
  if (!grey) {
    step(row.data(), row.data(), static_cast<DWORD>(pixels));
    return;
  }
  std::vector<BYTE> rgb(3 * pixels);
  for (size_t i = 0; i < pixels; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = row[i];
  step(rgb.data(), rgb.data(), static_cast<DWORD>(pixels));
  RgbRowToGrey(rgb.data(), row.data(), static_cast<DWORD>(pixels), 1);
}

// Runs the chosen steps in a fixed order: grey, tone, first table, second table, matrix, black.
// The work is done on a copy, so in and out may be the same buffer. The result tells the caller
// whether out holds one or three bytes a pixel.
int CorrectRowByFlags(ColorCorrection* object, WORD flags, int colourClass, const BYTE* in, BYTE* out, size_t pixels) {
  std::vector<BYTE> row(in, in + 3 * pixels);
  bool grey = false;
  const ColorAdjustMatrix* matrix = colourClass == kColourClassText ? object->textMatrix : object->graphicsMatrix;
  const TonePair* tone = colourClass == kColourClassText ? object->textTone : object->graphicsTone;
  if (flags & kCallGrey) {
    std::vector<BYTE> g(pixels);
    RgbRowToGrey(row.data(), g.data(), static_cast<DWORD>(pixels), 1);
    row.swap(g);
    grey = true;
  }
  // CorrectColor sets the tone flag only together with the grey flag, so the row has one byte a
  // pixel here and its size is the pixel count.
  if (flags & kCallTone) ApplyTonePair(tone, row.data(), row.data(), static_cast<DWORD>(row.size()));
  if (flags & kCallTable)
    PixelStep(row, grey, pixels, [&](const BYTE* s, BYTE* d, DWORD n) { ApplyColorTable(object->colourTable, s, d, n); });
  if (flags & kCallSecondTable)
    PixelStep(row, grey, pixels, [&](const BYTE* s, BYTE* d, DWORD n) { ApplyColorTable(object->secondTable, s, d, n); });
  if (flags & kCallMatrix)
    PixelStep(row, grey, pixels, [&](const BYTE* s, BYTE* d, DWORD n) { ApplyColorAdjust(matrix, s, d, n); });
  if (flags & kCallBlack) {
    if (grey) {
      // The black step on a grey level: white stays white, every other
      // level becomes black.
      for (BYTE& v : row) v = v == 255 ? 255 : 0;
    } else {
      MakeWhiteMaskRow(row.data(), row.data(), static_cast<uint32_t>(pixels), 1);
    }
  }
  // Writes one byte a pixel after the grey step; the rest of the caller's buffer keeps its
  // content.
  std::memcpy(out, row.data(), row.size());
  return grey ? kCorrectedGrey : kCorrectedRgb;
}

// The queue keeps the signature as plain bytes, and this copy gives it its fields. The structure
// must be 20 bytes long, as must the field in ImageQueue.
bool Signature(ImageQueue* queue, ImageSeriesSignature* signature) {
  BYTE bytes[20];
  if (LoadQueueSignature(queue, bytes) != 0) return false;
  std::memcpy(signature, bytes, sizeof bytes);
  return true;
}

bool StoreSignature(ImageQueue* queue, const ImageSeriesSignature& signature) {
  BYTE bytes[20];
  std::memcpy(bytes, &signature, sizeof bytes);
  return StoreQueueSignature(queue, bytes) == 0;
}

}  // namespace

// ---- The object ----------------------------------------------------------------------------

WORD ReadColorCorrectionSettings(PDEVMODEW settings, LPVOID printerData, WORD* engineMode) {
  CorrectionSettings s;
  ReadSettings(settings, printerData, &s);
  if (engineMode) *engineMode = static_cast<WORD>(s.engineMode);
  return s.flags;
}

// Reads the settings, builds the tables and, when a profile is unreadable, lets the user decide.
// On any failure past the first check the output pointer is null. The codes are -1 for missing
// arguments, -2 for no memory, and -3 or -4 when the user declined to go on without profile 1 or
// 2.
int CreateColorCorrection(ColorCorrection** out, PDEVMODEW settings, LPVOID printerData, HMODULE resourceModule,
                          HANDLE printer) {
  if (!out || !settings) return -1;
  *out = nullptr;
  auto* object = new (std::nothrow) ColorCorrection{};
  if (!object) return -2;
  CorrectionSettings s;
  ReadSettings(settings, printerData, &s);
  object->settingsFlags = s.flags;
  object->engineMode = static_cast<WORD>(s.engineMode);
  int result = BuildTables(object, s, printer);
  if (result == -3 || result == -4) {
    // The message names the file that failed: a second profile that is set to be profile 1 is
    // reported under the name of profile 1.
    LPCWSTR name = result == -3 || s.profile2IsProfile1 == 1 ? s.profile1 : s.profile2;
    if (AskGoOnWithoutProfile(resourceModule, name)) result = 0;
  }
  if (result != 0) {
    // Also releases what was built before the failure, including an engine that was already bound.
    DestroyColorCorrection(&object);
    return result;
  }
  *out = object;
  return 0;
}

// Works on an object in any state of construction, since each part is released only if it is
// there. A second call on the same pointer gives -1, because the pointer was cleared.
int DestroyColorCorrection(ColorCorrection** object) {
  if (!object || !*object) return -1;
  ColorCorrection* c = *object;
  // The second table may be the first one: each storage is freed once.
  FreeColorTable(&c->tableStorage);
  FreeColorTable(&c->secondTableStorage);
  c->colourTable = c->secondTable = nullptr;
  // The order matters: the parameters go before the handle they belong to, and the library is
  // freed last because both calls run code inside it.
  if (c->engineHandle) {
    c->engine.deleteParam(c->engineHandle);
    c->engine.free(c->engineHandle);
    c->engineHandle = 0;
  }
  if (c->engineModule) FreeLibrary(c->engineModule);
  c->engineModule = nullptr;
  c->engine = {};
  delete c;
  *object = nullptr;
  return 0;
}

// Null means no correction, either because there is no pdev or because the job has none. The
// callers below then leave the colours as they are.
ColorCorrection* PdevColorCorrection(Pdev* pdev) {
  return pdev ? static_cast<ColorCorrection*>(pdev->colorCorrection) : nullptr;
}

// ---- Single colours -------------------------------------------------------------------------

int CorrectColor(ColorCorrection* object, const LONG* verdictBlock, Pdev* pdev, PDEVMODEW settings,
                 LPVOID printerData, const BYTE* in, BYTE* out, DWORD count, DWORD rows, int colourClass,
                 int verdictMode) {
  if (!in || !out) return -1;
  if (count > kMaxDimension || rows > kMaxDimension) return kCorrectionTooLarge;
  const size_t pixels = static_cast<size_t>(count) * rows;
  // Without an object the colours are copied before the settings are looked at, so the settings
  // may be null in that case. memmove allows in and out to overlap.
  if (!object) {
    std::memmove(out, in, 3 * pixels);
    return kCorrectedRgb;
  }
  if (colourClass != kColourClassText && colourClass != kColourClassGraphics) return -1;
  ColourCall call;
  if (!settings || !ReadColourCall(settings, printerData, colourClass, &call)) return -1;
  // A reference into the object: the flags chosen here stay readable there after the call, until
  // the next call for the same class starts from 0.
  WORD& flags = colourClass == kColourClassText ? object->textCallFlags : object->graphicsCallFlags;
  flags = 0;
  // While a stamp is drawn no step is chosen, so its colours come out unchanged as RGB.
  if (!(pdev && IsStampDrawing(pdev))) {
    const ColorAdjustMatrix* matrix = colourClass == kColourClassText ? object->textMatrix : object->graphicsMatrix;
    const TonePair* tone = colourClass == kColourClassText ? object->textTone : object->graphicsTone;
    bool greyCase = false;
    // The grey option takes effect only if the colours are judged grey. Without a verdict block
    // the check is given a zero verdict and the rows themselves.
    if (call.greyOption == 1) {
      const LONG notTested = 0;
      greyCase = ColorUsageCheckRows(verdictBlock ? verdictBlock : &notTested, in, count, rows, kImageTypeRgbDirect,
                                     24, verdictMode) == kVerdictGrey;
      // The tone step is added only when a pair was built, because ApplyTonePair is called on the
      // flag alone.
      if (greyCase) flags |= kCallGrey | (tone ? kCallTone : 0);
    }
    // In colour mode, colours that took the grey path skip tables and matrix. In monochrome mode
    // they are corrected even after the grey step, unless black printing replaces them anyway.
    if ((call.colourMode == 1 && !call.black) || (call.colourMode != 1 && !greyCase)) {
      if (matrix) flags |= kCallMatrix;
      if (object->colourTable) flags |= kCallTable;
      if (object->secondTable) flags |= kCallSecondTable;
    }
    // Added last and independent of the mode, so in colour mode the black step can follow tables
    // and matrix.
    if (call.black) flags |= kCallBlack;
  }
  return CorrectRowByFlags(object, flags, colourClass, in, out, pixels);
}

// Takes everything from the pdev and has no verdict to offer. Its last two arguments are class
// then rows, the reverse of the longer form, and a swap would compile without complaint.
int CorrectColor(Pdev* pdev, const BYTE* in, BYTE* out, DWORD count, int colourClass, DWORD rows) {
  ColorCorrection* object = PdevColorCorrection(pdev);
  return CorrectColor(object, nullptr, pdev, pdev ? PdevDevmode(pdev) : nullptr, pdev ? pdev->printerData : nullptr,
                      in, out, count, rows, colourClass, 0);
}

// ---- Images --------------------------------------------------------------------------------

int CheckImageSeries(ImageQueue* queue, int bitsPerPixel, LONG width, LONG height, int kind, BYTE rop3,
                     int imageClass) {
  ImageSeriesSignature signature{};
  if (!Signature(queue, &signature)) return -1;
  // Only a plain source copy of 16, 24 or 32 bits takes part. Anything else clears the signature,
  // so the next fitting image starts a new series: its depth cannot equal the cleared depth of 0.
  const bool takesPart = (bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32) && kind == 2 && rop3 == 0xCC;
  if (!takesPart) {
    const ImageSeriesSignature cleared{};
    return StoreSignature(queue, cleared) ? kSeriesNotTaken : -1;
  }
  // A zero matchWidth or matchHeight marks the dimension that has already varied. After 100 x 50
  // and 100 x 70 the height is dropped: 100 x 20 continues the series, while 80 x 50 starts a new
  // one.
  if (signature.imageClass == imageClass && signature.bitsPerPixel == bitsPerPixel) {
    bool continues = false;
    if (signature.matchWidth == 0) {
      continues = height == signature.matchHeight;
    } else if (signature.matchHeight == 0) {
      continues = width == signature.matchWidth;
    } else if (width == signature.matchWidth) {
      continues = true;
      if (height != signature.matchHeight) signature.matchHeight = 0;
    } else if (height == signature.matchHeight) {
      continues = true;
      signature.matchWidth = 0;
    }
    if (continues) return StoreSignature(queue, signature) ? kSeriesContinues : -1;
  }
  // The first size is kept next to the matching one, since the matching one may be zeroed later.
  signature.imageClass = static_cast<WORD>(imageClass);
  signature.bitsPerPixel = static_cast<WORD>(bitsPerPixel);
  signature.matchWidth = signature.firstWidth = width;
  signature.matchHeight = signature.firstHeight = height;
  return StoreSignature(queue, signature) ? kSeriesNew : -1;
}

// Prepares the object's pass flags for one image before its rows are corrected. When the engine is
// in use it also ends the running series, by calling flush, if this image does not continue it.
int CorrectBltColors(ColorCorrection* object, ImageQueue* queue, PDEVMODEW settings, LPVOID printerData, Pdev* pdev,
                     const BYTE*, LONG width, LONG height, int bitsPerPixel, int kind, BYTE rop3, int imageClass,
                     int (*flush)(Pdev* pdev, int pass)) {
  if (!object || !settings) return -1;
  LONG colourMode = 0, engineMode = 0;
  if (!ReadNumber(settings, printerData, kColourMode, &colourMode) ||
      !ReadNumber(settings, printerData, kEngineMode, &engineMode))
    return -1;
  // The engine flag is carried over from the image before, because a flush below still concerns
  // that series. The table flags are rebuilt from the pointers, and the grey flag starts off.
  WORD flags = object->imagePassFlags & kPassEngine;
  if (object->imageMatrix) flags |= kPassMatrix;
  if (object->colourTable) flags |= kPassTable;
  if (object->secondTable) flags |= kPassSecondTable;
  object->imagePassFlags = flags;
  int result = 0;
  // All three are needed: the mode asks for the engine, the handle shows that it was loaded, and
  // the queue holds the series. Otherwise the engine flag keeps its value.
  if (engineMode != 0 && object->engineHandle && queue) {
    const int series = CheckImageSeries(queue, bitsPerPixel, width, height, kind, rop3, imageClass);
    if (series == -1) return -1;
    if (series == kSeriesNotTaken || series == kSeriesNew) {
      // The series before this image is converted and written first.
      if (flush && flush(pdev, 1) != 0) result = -1;
    }
    // Changed only after the flush: CorrectQueuedImage reads this flag, and the queued images need
    // the value of their own series.
    if (series == kSeriesNotTaken)
      object->imagePassFlags &= static_cast<WORD>(~kPassEngine);
    else
      object->imagePassFlags |= kPassEngine;
  }
  if (colourMode == 1) object->imagePassFlags |= kPassGrey;
  return result;
}

// Corrects either 24-bit rows or the palette of an indexed image; for the latter the pixel indexes
// are not touched and width and height serve only the size check. A grey result has one byte a
// pixel or entry, packed at the start of the output.
int CorrectImageRows(ColorCorrection* object, const BYTE* source, BYTE* destination, LONG width, LONG height,
                     const BYTE* paletteIn, BYTE* paletteOut, DWORD entries, int colourType, int bitsPerPixel,
                     BOOL grey) {
  if (width > static_cast<LONG>(kMaxDimension) || height > static_cast<LONG>(kMaxDimension)) return kCorrectionTooLarge;
  const BYTE* in = nullptr;
  BYTE* out = nullptr;
  size_t pixels = 0;
  // A local copy, so the grey request of one palette image does not stay in the object.
  WORD flags = object ? object->imagePassFlags : 0;
  if (colourType == kCorrectionRgbDirect && bitsPerPixel == 24) {
    if (width <= 0 || height <= 0) return -1;
    in = source;
    out = destination;
    pixels = static_cast<size_t>(width) * height;
  } else if (colourType == kCorrectionRgbPalette && (bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8)) {
    if (entries > 256) return -1;
    in = paletteIn;
    out = paletteOut;
    pixels = entries;
    // The grey argument counts for palettes only; 24-bit rows turn grey through the object's own
    // flag.
    if (grey) flags |= kPassGrey;
  } else {
    return -1;
  }
  if (!in || !out) return -1;
  // The engine flag alone does not count as work here, because the engine is applied to queued
  // images by CorrectQueuedImage.
  if (!object || !(flags & (kPassTable | kPassSecondTable | kPassMatrix | kPassGrey))) {
    std::memmove(out, in, 3 * pixels);
    return kCorrectedRgb;
  }
  const DWORD n = static_cast<DWORD>(pixels);
  // Every step then works in place on the output. memmove is needed because the caller may pass
  // the same buffer for both.
  std::memmove(out, in, 3 * pixels);
  if (flags & kPassTable) ApplyColorTable(object->colourTable, out, out, n);
  if (flags & kPassSecondTable) ApplyColorTable(object->secondTable, out, out, n);
  if (flags & kPassMatrix) ApplyColorAdjust(object->imageMatrix, out, out, n);
  // Last, because the steps before it need three bytes a pixel. Reducing in place works going
  // forwards: byte i is written after bytes 3i to 3i + 2 were read and never lies beyond them.
  if (flags & kPassGrey) {
    // One byte a pixel: (151 g + 28 b + 77 r) >> 8.
    for (size_t i = 0; i < pixels; ++i)
      out[i] = static_cast<BYTE>((out[3 * i + 1] * 151 + out[3 * i] * 28 + out[3 * i + 2] * 77) >> 8);
    return kCorrectedGrey;
  }
  return kCorrectedRgb;
}

// Fits the rows and palette of ImageRows to the call above and resizes them to the result. Without
// a correction object it reports RGB and changes nothing.
int CorrectImageRows(Pdev* pdev, std::vector<BYTE>* rows, LONG width, LONG height, int bitsPerPixel,
                     std::vector<BYTE>* palette, DWORD paletteCount, BOOL grey) {
  ColorCorrection* object = PdevColorCorrection(pdev);
  if (!object) return kCorrectedRgb;
  if (bitsPerPixel <= 8) {
    if (!palette || palette->size() < 3 * static_cast<size_t>(paletteCount)) return -1;
    // The palette is corrected into a second buffer and swapped in only on success, so a failure
    // leaves the original entries.
    std::vector<BYTE> out(3 * static_cast<size_t>(paletteCount));
    const int result = CorrectImageRows(object, nullptr, nullptr, width, height, palette->data(), out.data(),
                                        paletteCount, kCorrectionRgbPalette, bitsPerPixel, grey);
    if (result == kCorrectedGrey) out.resize(paletteCount);
    if (result == kCorrectedRgb || result == kCorrectedGrey) palette->swap(out);
    return result;
  }
  if (!rows || width <= 0 || height <= 0) return -1;
  const size_t pixels = static_cast<size_t>(width) * height;
  // Rows must be packed, three bytes a pixel, whatever depth above 8 is passed; the call below is
  // told 24.
  if (rows->size() < 3 * pixels) return -1;
  const int result = CorrectImageRows(object, rows->data(), rows->data(), width, height, nullptr, nullptr, 0,
                                      kCorrectionRgbDirect, 24, grey);
  // A grey result keeps just the first third: 100 x 50 pixels go from 15,000 to 5,000 bytes.
  if (result == kCorrectedGrey) rows->resize(pixels);
  return result;
}

// Corrects all queued images as one series, in two passes. The first applies the tables and shows
// every image to the engine, which then closes its parameters; the second converts each image with
// them and applies the matrix. The passes cannot be merged, because the parameters depend on the
// whole series.
int CorrectQueuedImage(ColorCorrection* object, ImageQueue* queue, int pass) {
  if (!object || !queue) return -1;
  if (!queue->first) return 0;
  // Pass 0 switches the engine off for these images, so they get the tables and the matrix only.
  // The change stays in the object's flags.
  if (pass == 0) object->imagePassFlags &= static_cast<WORD>(~kPassEngine);
  // Remembered apart from engine, which may be cleared on the way: the parameters begun here must
  // be deleted at the end in either case.
  const bool engineAtStart = (object->imagePassFlags & kPassEngine) && object->engineHandle;
  bool engine = engineAtStart;
  if (engine && static_cast<WORD>(object->engine.begin(object->engineHandle, static_cast<BYTE>(object->engineMode))) !=
                    0)
    return kCorrectionEngineFailed;
  const WORD flags = object->imagePassFlags;
  if (!(flags & (kPassMatrix | kPassTable | kPassSecondTable | kPassGrey | kPassEngine))) return 0;

  // The rows of one queued image, three bytes a pixel.
  auto lockImage = [](ImageQueueItem* item, BYTE** rows, DWORD* pixels, ImageHeader* header) {
    if (ItemGetHeader(item, header) != 0 || ItemLockRows(item, rows, nullptr) != 0) return false;
    *pixels = static_cast<DWORD>(header->width) * header->height;
    // Both the size in the header and the real size of the block must cover three bytes a pixel,
    // since the steps write in place without further checks.
    if (header->colourType != kCorrectionRgbDirect || static_cast<size_t>(*pixels) * 3 > header->dataBytes ||
        GlobalSize(item->rows) < static_cast<size_t>(*pixels) * 3) {
      // The lock is undone here because the caller leaves the loop without calling putBack.
      // Clearing lockedRows matters as much, or the next ItemLockRows would return a stale
      // pointer.
      GlobalUnlock(item->rows);
      item->lockedRows = nullptr;
      return false;
    }
    return true;
  };
  auto putBack = [](ImageQueueItem* item) {
    GlobalUnlock(item->rows);
    item->lockedRows = nullptr;
  };

  int result = 0;
  for (ImageQueueItem* item = queue->first; item && result == 0; item = item->next) {
    BYTE* rows = nullptr;
    DWORD pixels = 0;
    ImageHeader header{};
    if (!lockImage(item, &rows, &pixels, &header)) {
      result = -1;
      break;
    }
    // The tables run before the engine sees the rows, so its parameters are made from the
    // corrected colours that it will later convert.
    if (flags & kPassTable) ApplyColorTable(object->colourTable, rows, rows, pixels);
    if (flags & kPassSecondTable) ApplyColorTable(object->secondTable, rows, rows, pixels);
    if (engine && static_cast<WORD>(object->engine.param(object->engineHandle, rows, header.width, header.height)) != 0)
      result = kCorrectionEngineFailed;
    putBack(item);
  }
  if (result == 0 && engine) {
    const WORD end = static_cast<WORD>(object->engine.end(object->engineHandle));
    // A result of 1 is no failure: the images are finished without conversion, and the cleared
    // flag makes GetColorCorrectionFlags report 3.
    if (end == 1) {
      engine = false;
      object->imagePassFlags &= static_cast<WORD>(~kPassEngine);
    } else if (end != 0) {
      result = kCorrectionEngineFailed;
    }
  }
  for (ImageQueueItem* item = queue->first; item && result == 0; item = item->next) {
    BYTE* rows = nullptr;
    DWORD pixels = 0;
    ImageHeader header{};
    if (!lockImage(item, &rows, &pixels, &header)) {
      result = -1;
      break;
    }
    if (engine) {
      // The new block is as large as the old one, so the byte count in the item's header stays
      // valid.
      const SIZE_T bytes = GlobalSize(item->rows);
      HGLOBAL converted = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
      BYTE* target = converted ? static_cast<BYTE*>(GlobalLock(converted)) : nullptr;
      if (!target) {
        if (converted) GlobalFree(converted);
        putBack(item);
        result = -2;
        break;
      }
      if (static_cast<WORD>(object->engine.convert(object->engineHandle, rows, target, header.width, header.height)) !=
          0) {
        // The new block belongs to no item yet, so it is freed here, while the item keeps its old
        // rows.
        GlobalUnlock(converted);
        GlobalFree(converted);
        putBack(item);
        result = kCorrectionEngineFailed;
        break;
      }
      // The old block is unlocked and freed before the new one is attached, and rows must be null
      // by then because ItemSetRows refuses an item that still has a block.
      putBack(item);
      GlobalFree(item->rows);
      item->rows = nullptr;
      ItemSetRows(item, target, converted);
      // ItemSetRows leaves the block unlocked, so it is locked again; from here on rows points at
      // the converted pixels for the matrix step.
      if (ItemLockRows(item, &rows, nullptr) != 0) {
        result = -1;
        break;
      }
    }
    if (flags & kPassMatrix) ApplyColorAdjust(object->imageMatrix, rows, rows, pixels);
    putBack(item);
  }
  // The parameters made for this flush go also when a step failed.
  if (engineAtStart) object->engine.deleteParam(object->engineHandle);
  return result;
}

// 4 when the engine takes part in the current image, 3 when it does not. The engine bit is the
// only flag looked at.
int GetColorCorrectionFlags(ColorCorrection* object) {
  if (!object) return -1;
  return (object->imagePassFlags & kPassEngine) ? 4 : 3;
}

// A job without a correction object counts as one without the engine and gives 3, where the form
// above gives -1.
int GetColorCorrectionFlags(Pdev* pdev) {
  ColorCorrection* object = PdevColorCorrection(pdev);
  return object ? GetColorCorrectionFlags(object) : 3;
}
