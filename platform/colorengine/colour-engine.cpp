// kce32: the colour engine library the rendering library binds by name.
// It converts series of images through ICC profiles with Little CMS.
//
// Its data file (given to KCE_LoadKCE32) is text, one "key = value" a line,
// "#" starting a comment:
//   source = <profile>        the profile of the images (default: sRGB)
//   destination = <profile>   the printer's profile (required)
//   trace = <file>            each call is appended to this file
// Profile and trace names without a directory lie beside the data file.
// An RGB destination converts source to destination; a CMYK destination (a
// printer's profile) converts to the printer's colours and back, so the
// images show what the printer can reproduce. Other destinations are not
// taken.
//
// The engine mode of KCE_CreateParam_Begin32 is the rendering intent:
// 1 perceptual, 2 relative colorimetric, 3 saturation, 4 absolute
// colorimetric. KCE_CreateParam_End32 answers 1 (nothing to convert) for a
// series that holds no pixel off the grey axis, so grey images are not
// tinted by the profiles.
//
// Results: 0 success; 2 unknown handle; 3 call out of order; 4 bad
// arguments; 5 unknown mode; 6 the transform could not be built.
#include <windows.h>

#include <lcms2.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine-data.h"

#ifndef KCE_EXPORT
#define KCE_EXPORT KEMARO_API
#endif

namespace {

constexpr int kOk = 0;
constexpr int kNothingToDo = 1;
constexpr int kUnknownHandle = 2;
constexpr int kOutOfOrder = 3;
constexpr int kBadArguments = 4;
constexpr int kUnknownMode = 5;
constexpr int kNoTransform = 6;

struct Engine {
  colour_engine_data::EngineData data;
  std::vector<BYTE> source, destination;  // profile bytes
  std::u16string tracePath;
  cmsHTRANSFORM transform = nullptr;
  cmsHTRANSFORM back = nullptr;  // from a CMYK destination back to RGB
  int transformIntent = -1;
  bool inSeries = false;   // between Begin and Delete
  bool ended = false;      // End answered 0
  bool colourSeen = false;
  DWORD images = 0;
  Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine() {
    if (transform) cmsDeleteTransform(transform);
    if (back) cmsDeleteTransform(back);
  }
};

std::mutex lock;
std::map<DWORD, std::unique_ptr<Engine>> engines;
DWORD nextHandle = 0x4B43;

bool ReadWholeFile(const std::u16string& path, std::vector<BYTE>* bytes) {
  HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes->clear();
  BYTE buffer[65536];
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    // Data files and profiles are small; anything past 64 MB is refused.
    if (bytes->size() + got > (64u << 20)) {
      ok = false;
      break;
    }
    bytes->insert(bytes->end(), buffer, buffer + got);
  }
  CloseHandle(file);
  return ok;
}

std::u16string Widen(const std::string& utf8) {
  std::u16string out(utf8.size() + 1, u'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), static_cast<int>(utf8.size()),
                                    reinterpret_cast<LPWSTR>(out.data()), static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

std::string Narrow(const std::u16string& text) {
  std::string out(text.size() * 3 + 1, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()),
                                    out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// A name from the data file: one without a directory lies beside it.
std::u16string Beside(const std::u16string& dataFile, const std::string& name) {
  const std::u16string wide = Widen(name);
  if (colour_engine_data::HasDirectory(name)) return wide;
  const size_t cut = dataFile.find_last_of(u"\\/");
  return (cut == std::u16string::npos ? std::u16string() : dataFile.substr(0, cut + 1)) + wide;
}

void Trace(Engine* engine, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Trace(Engine* engine, const char* format, ...) {
  if (!engine || engine->tracePath.empty()) return;
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(engine->tracePath.c_str()), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  std::string text = std::string(line) + "\n";
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

Engine* Find(DWORD handle) {
  auto it = engines.find(handle);
  return it == engines.end() ? nullptr : it->second.get();
}

void DropTransform(Engine* engine) {
  if (engine->transform) cmsDeleteTransform(engine->transform);
  if (engine->back) cmsDeleteTransform(engine->back);
  engine->transform = engine->back = nullptr;
  engine->transformIntent = -1;
}

bool BuildTransform(Engine* engine, int intent) {
  if (engine->transform && engine->transformIntent == intent) return true;
  DropTransform(engine);
  cmsHPROFILE source = engine->source.empty()
                           ? cmsCreate_sRGBProfile()
                           : cmsOpenProfileFromMem(engine->source.data(), static_cast<cmsUInt32Number>(engine->source.size()));
  cmsHPROFILE destination =
      cmsOpenProfileFromMem(engine->destination.data(), static_cast<cmsUInt32Number>(engine->destination.size()));
  if (source && destination && cmsGetColorSpace(source) == cmsSigRgbData) {
    if (cmsGetColorSpace(destination) == cmsSigRgbData) {
      engine->transform = cmsCreateTransform(source, TYPE_BGR_8, destination, TYPE_BGR_8,
                                             static_cast<cmsUInt32Number>(intent), 0);
    } else if (cmsGetColorSpace(destination) == cmsSigCmykData) {
      engine->transform = cmsCreateTransform(source, TYPE_BGR_8, destination, TYPE_CMYK_8,
                                             static_cast<cmsUInt32Number>(intent), 0);
      engine->back = cmsCreateTransform(destination, TYPE_CMYK_8, source, TYPE_BGR_8,
                                        INTENT_RELATIVE_COLORIMETRIC, 0);
      if (!engine->back && engine->transform) {
        cmsDeleteTransform(engine->transform);
        engine->transform = nullptr;
      }
    }
  }
  if (source) cmsCloseProfile(source);
  if (destination) cmsCloseProfile(destination);
  if (!engine->transform) return false;
  engine->transformIntent = intent;
  return true;
}

// A test build answers what its data file asks for, after the call was
// traced and checked.
int Answer(Engine* engine, const char* entry, int own) {
#ifdef KCE_TEST_HOOKS
  auto it = engine->data.answers.find(entry);
  if (it != engine->data.answers.end()) return it->second;
#endif
  return own;
}

}  // namespace

KCE_EXPORT DWORD WINAPI KCE_LoadKCE32(LPCWSTR dataFile) {
  if (!dataFile) return 0;
  const std::u16string path(reinterpret_cast<const char16_t*>(dataFile));
  std::vector<BYTE> text;
  if (!ReadWholeFile(path, &text)) return 0;
  auto engine = std::make_unique<Engine>();
  if (!colour_engine_data::ParseEngineData(reinterpret_cast<const char*>(text.data()), text.size(), &engine->data))
    return 0;
  if (!engine->data.trace.empty()) engine->tracePath = Beside(path, engine->data.trace);
  if (!engine->data.source.empty() && !ReadWholeFile(Beside(path, engine->data.source), &engine->source)) return 0;
  if (!ReadWholeFile(Beside(path, engine->data.destination), &engine->destination)) return 0;
  // The profiles must make a transform before the engine counts as loaded.
  if (!BuildTransform(engine.get(), INTENT_PERCEPTUAL)) return 0;
  if (Answer(engine.get(), "KCE_LoadKCE32", 1) == 0) return 0;
  std::lock_guard<std::mutex> guard(lock);
  DWORD handle = ++nextHandle;
  if (handle == 0) handle = ++nextHandle;
  Trace(engine.get(), "KCE_LoadKCE32 %s", Narrow(path).c_str());
  engines[handle] = std::move(engine);
  return handle;
}

KCE_EXPORT int WINAPI KCE_FreeKCE32(DWORD handle) {
  std::lock_guard<std::mutex> guard(lock);
  Engine* engine = Find(handle);
  if (!engine) return kUnknownHandle;
  Trace(engine, "KCE_FreeKCE32");
  DropTransform(engine);
  engines.erase(handle);
  return kOk;
}

namespace {

int Begin(Engine* engine, BYTE mode) {
  static constexpr int kIntents[5] = {-1, INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC, INTENT_SATURATION,
                                      INTENT_ABSOLUTE_COLORIMETRIC};
  if (mode < 1 || mode > 4) return kUnknownMode;
  if (!BuildTransform(engine, kIntents[mode])) return kNoTransform;
  engine->inSeries = true;
  engine->ended = false;
  engine->colourSeen = false;
  engine->images = 0;
  return kOk;
}

int Param(Engine* engine, const BYTE* pixels, WORD width, WORD height) {
  if (!engine->inSeries || engine->ended) return kOutOfOrder;
  if (!pixels || width == 0 || height == 0) return kBadArguments;
  const size_t count = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < count && !engine->colourSeen; ++i)
    engine->colourSeen = pixels[3 * i] != pixels[3 * i + 1] || pixels[3 * i + 1] != pixels[3 * i + 2];
  ++engine->images;
  return kOk;
}

int End(Engine* engine) {
  if (!engine->inSeries || engine->ended) return kOutOfOrder;
  const int answer = engine->images > 0 && engine->colourSeen ? kOk : kNothingToDo;
  engine->ended = answer == kOk;
  return answer;
}

int Convert(Engine* engine, const BYTE* source, BYTE* destination, WORD width, WORD height) {
  if (!engine->ended || !engine->transform) return kOutOfOrder;
  if (!source || !destination || width == 0 || height == 0) return kBadArguments;
  const size_t pixels = static_cast<size_t>(width) * height;
  if (!engine->back) {
    cmsDoTransform(engine->transform, source, destination, static_cast<cmsUInt32Number>(pixels));
    return kOk;
  }
  // To the printer's colours and back, a run of pixels at a time.
  BYTE cmyk[4 * 4096];
  for (size_t done = 0; done < pixels;) {
    const size_t n = std::min<size_t>(4096, pixels - done);
    cmsDoTransform(engine->transform, source + 3 * done, cmyk, static_cast<cmsUInt32Number>(n));
    cmsDoTransform(engine->back, cmyk, destination + 3 * done, static_cast<cmsUInt32Number>(n));
    done += n;
  }
  return kOk;
}

}  // namespace

KCE_EXPORT int WINAPI KCE_CreateParam_Begin32(DWORD handle, BYTE mode) {
  std::lock_guard<std::mutex> guard(lock);
  Engine* engine = Find(handle);
  if (!engine) return kUnknownHandle;
  const int answer = Answer(engine, "KCE_CreateParam_Begin32", Begin(engine, mode));
  Trace(engine, "KCE_CreateParam_Begin32 %u -> %d", mode, answer);
  return answer;
}

KCE_EXPORT int WINAPI KCE_CreateParam32(DWORD handle, const BYTE* pixels, WORD width, WORD height) {
  std::lock_guard<std::mutex> guard(lock);
  Engine* engine = Find(handle);
  if (!engine) return kUnknownHandle;
  const int answer = Answer(engine, "KCE_CreateParam32", Param(engine, pixels, width, height));
  Trace(engine, "KCE_CreateParam32 %ux%u -> %d", width, height, answer);
  return answer;
}

KCE_EXPORT int WINAPI KCE_CreateParam_End32(DWORD handle) {
  std::lock_guard<std::mutex> guard(lock);
  Engine* engine = Find(handle);
  if (!engine) return kUnknownHandle;
  const int answer = Answer(engine, "KCE_CreateParam_End32", End(engine));
  // A test answer of 0 lets the conversion run.
  if (answer == kOk) engine->ended = true;
  Trace(engine, "KCE_CreateParam_End32 -> %d", answer);
  return answer;
}

KCE_EXPORT int WINAPI KCE_DeleteParam32(DWORD handle) {
  std::lock_guard<std::mutex> guard(lock);
  Engine* engine = Find(handle);
  if (!engine) return kUnknownHandle;
  Trace(engine, "KCE_DeleteParam32");
  engine->inSeries = false;
  engine->ended = false;
  engine->images = 0;
  return kOk;
}

#ifndef KCE_WITHOUT_CONVERT
KCE_EXPORT int WINAPI KCE_ColorConvert32(DWORD handle, const BYTE* source, BYTE* destination, WORD width,
                                         WORD height) {
  std::lock_guard<std::mutex> guard(lock);
  Engine* engine = Find(handle);
  if (!engine) return kUnknownHandle;
  const int answer = Answer(engine, "KCE_ColorConvert32", Convert(engine, source, destination, width, height));
  Trace(engine, "KCE_ColorConvert32 %ux%u -> %d", width, height, answer);
  return answer;
}
#endif
