// At the place of a special template: the booklet attribute and the TJCL job
// attributes (N-up, host address, job owner, host name), built by the
// job-owner library jobstamp32, which is bound by name for the header.
#include <cstring>
#include <string>
#include <vector>

#include <kemaro/jobstamp.h>

#include "kemaro/drvcore/codepage-helpers.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/setting-ids.h"
#include "pjl-internal.h"

namespace {

using pjl::HeaderBuild;

// Buffers handed to the exports, in bytes.
constexpr WORD kNupBufferBytes = 18;
constexpr WORD kHostAddressBufferBytes = 28;
constexpr WORD kOwnerBufferBytes = 47;
constexpr WORD kHostNameBufferBytes = 47;
constexpr DWORD kHostNameOwnerType = 32;

constexpr DWORD kBookletPlainSpaces = 20;
constexpr DWORD kBookletQuotedSpaces = 38;

// ---- tables of the settings ----------------------------------------------------------------

struct CodeRow {
  DWORD from;
  int to;
};

int Lookup(const CodeRow* rows, size_t count, DWORD from, int otherwise) {
  for (size_t i = 0; i < count; ++i)
    if (rows[i].from == from) return rows[i].to;
  return otherwise;
}
template <size_t N>
int Lookup(const CodeRow (&rows)[N], DWORD from, int otherwise) {
  return Lookup(rows, N, from, otherwise);
}

// N-up kind by the tile grid of a poster (setting 296), and by pages per
// sheet (setting 295).
constexpr CodeRow kPosterNupKinds[] = {{0x0202, 8}, {0x0303, 10}, {0x0404, 11}};
constexpr CodeRow kPagesPerSheetNupKinds[] = {{1, 0}, {2, 1}, {4, 2}, {8, 4}, {16, 6}, {32, 12}};

// Client kind by the paper source, and by the manual feed kind (setting 388)
// for the sources 4 and 260.
constexpr CodeRow kSourceClientKinds[] = {{7, 0},   {1, 1},   {3, 2},   {265, 3},
                                          {266, 4}, {267, 5}, {2, 6},   {257, 7}};
constexpr CodeRow kManualFeedClientKinds[] = {{3, 9}, {1, 10}, {2, 10}, {7, 10}, {8, 10}};

// Owner type by the ID source t.
constexpr CodeRow kOwnerTypes[] = {{0, 3}, {1, 3}, {5, 3}, {7, 3}, {3, 4}, {4, 4}, {6, 4}};

// ---- binding ----------------------------------------------------------------------------------

bool IsSafeLibraryName(const std::u16string& name) {
  if (name.empty() || !DddIsPlainFileName(name.c_str())) return false;
  return name.find_first_of(u"\\/:") == std::u16string::npos && name.find(u"..") == std::u16string::npos;
}

HMODULE LoadJobOwnerLibrary(DddStream* model) {
  LPWSTR stored = nullptr;
  if (DddReadFileName(model, MODEL_FILE_JOB_OWNER, &stored) != DDD_OK || !stored) return nullptr;
  const std::u16string name(stored);
  DddFreeBuffer(stored);
  // A name from the model database may not lead out of the driver directory.
  if (!IsSafeLibraryName(name)) return nullptr;
  WCHAR directory[DRIVER_PATH_CHARS] = {};
  if (!GetDriverDirectory(directory, sizeof directory) || !directory[0]) return nullptr;
  const std::u16string path = std::u16string(directory) + name;
  return LoadLibraryW(path.c_str());
}

// The export `name` of the job-owner library, loading it on the first call
// of the header; null when the library or the export is missing.
template <typename Function>
Function BindJobOwnerFunction(HeaderBuild& build, const char* name) {
  pjl::TjclLibraryBinding& binding = build.tjcl;
  if (!binding.module && !binding.tried) {
    binding.tried = true;
    binding.module = LoadJobOwnerLibrary(binding.model);
  }
  if (!binding.module) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(binding.module, name)));
}

// ---- writing an attribute -----------------------------------------------------------------------

// The ANSI string an export gave, plain or in the quoted form. A string
// that carries a text as it is (`rawText`: owner types 1 and 5, the host
// name) has its double quotes replaced in the quoted form; in the encoded
// owner types a double quote is an Ascii85 digit or a kind character and
// stays, as changing it would change the owner the printer decodes.
int WriteAttr(HeaderBuild& build, const std::vector<char>& answer, bool rawText) {
  const std::string ansi(answer.data(), strnlen(answer.data(), answer.size()));
  if (ansi.empty()) return 0;
  LPWSTR wide = CodePageToWideAlloc(CP_ACP, ansi.c_str(), nullptr);
  if (!wide) return PJL_ERROR_NO_MEMORY;
  std::u16string attribute(wide);
  GlobalFree(wide);
  PjlCleanText(attribute.data(), rawText && build.Quoted());
  if (build.Quoted()) attribute = std::u16string(pjl::kJobAttrCommand) + u'"' + attribute + u'"';
  return PjlAppendText(&build.out, attribute.c_str());
}

// A buffer for an export's answer, with a zero beyond what the export may
// write.
std::vector<char> AnswerBuffer(WORD bytes) { return std::vector<char>(bytes + 1u, 0); }

// Owner types whose string carries the owner text as it is.
bool IsRawOwnerType(DWORD ownerType) { return ownerType == 1 || ownerType == 5; }

// An owner text of the settings in the ANSI code page, cleaned of control
// characters, and of double quotes when it goes into the quoted form as it
// is.
std::string OwnerTextOf(HeaderBuild& build, std::u16string text, DWORD ownerType) {
  PjlCleanText(text.data(), build.Quoted() && IsRawOwnerType(ownerType));
  if (text.empty()) return {};
  LPSTR narrow = WideToCodePageAlloc(CP_ACP, text.c_str());
  if (!narrow) return {};
  std::string ansi(narrow);
  GlobalFree(narrow);
  return ansi;
}

int WriteNupJobAttr(HeaderBuild& build) {
  const int kind = pjl::NupKindOf(build);
  if (kind < 0) return 0;
  auto function = BindJobOwnerFunction<PFN_DHGetTJCLStringOfNup>(build, "DHGetTJCLStringOfNup");
  if (!function) return PJL_ERROR_JOB_OWNER;
  std::vector<char> answer = AnswerBuffer(kNupBufferBytes);
  WORD length = kNupBufferBytes;
  WORD error = 0;
  if (!function(static_cast<DWORD>(kind), answer.data(), &length, &error)) return PJL_ERROR_JOB_OWNER;
  return WriteAttr(build, answer, false);
}

int WriteHostAddressJobAttr(HeaderBuild& build) {
  auto function = BindJobOwnerFunction<PFN_DHGetTJCLStringOfHostAddress>(build, "DHGetTJCLStringOfHostAddress");
  if (!function) return PJL_ERROR_JOB_OWNER;
  std::vector<char> answer = AnswerBuffer(kHostAddressBufferBytes);
  WORD length = kHostAddressBufferBytes;
  WORD error = 0;
  if (!function(answer.data(), &length, &error)) return PJL_ERROR_JOB_OWNER;
  return WriteAttr(build, answer, false);
}

int WriteHostNameJobAttr(HeaderBuild& build) {
  auto function = BindJobOwnerFunction<PFN_DHGetTJCLStringOfHostNameEx>(build, "DHGetTJCLStringOfHostNameEx");
  if (!function) return PJL_ERROR_JOB_OWNER;
  std::vector<char> answer = AnswerBuffer(kHostNameBufferBytes);
  WORD length = kHostNameBufferBytes;
  WORD error = 0;
  if (!function(kHostNameOwnerType, answer.data(), &length, 0, &error)) return PJL_ERROR_JOB_OWNER;
  return WriteAttr(build, answer, true);
}

int WriteJobOwnerJobAttr(HeaderBuild& build) {
  DWORD mode = 0;
  if (!pjl::ReadNumber(build, 5163, &mode)) return PJL_ERROR_SETTING_READ;
  const WORD selector = mode == 0 ? 5127 : 5178;
  DWORD source = 0;
  if (!pjl::ReadNumber(build, selector, &source)) return PJL_ERROR_SETTING_READ;

  // An ID asked for at print time replaces the configured source.
  bool haveOwnerText = false;
  std::u16string ownerWide;
  if (build.Has(pjl::kCapOwnerFromSettings) && pjl::NumberOr(build, mode == 0 ? 5164 : 5165, 0) == 1) {
    haveOwnerText = true;
    if (pjl::NumberOr(build, 5183, 0) == 1) {
      ownerWide = u"UnknownUser";
    } else if (!pjl::ReadText(build, 5174, &ownerWide)) {
      return PJL_ERROR_SETTING_READ;
    }
  }

  DWORD ownerType = 0;
  WORD userKind = 0;
  WORD clientKind = 0;
  if (build.Has(pjl::kCapNupAttr) || build.Has(pjl::kCapHostAddressAttr)) {
    ownerType = build.Has(pjl::kCapHostNameAttr) ? 5 : 1;
  } else {
    DWORD pages = 0;
    if (!pjl::ReadNumber(build, kSettingPagesPerSheet, &pages)) return PJL_ERROR_SETTING_READ;
    userKind = static_cast<WORD>(pages);
    if (pages == 1) {
      const DWORD layout = pjl::NumberOr(build, kSettingLayoutKind, 0);
      if (layout == 1) userKind = 100;
      if (layout == 2) userKind = 2;
    }
    const int client = pjl::GetJobOwnerClientKind(build);
    if (client < 0) return client;
    clientKind = static_cast<WORD>(client);
    const int type = Lookup(kOwnerTypes, source, -1);
    if (type < 0) return 0;
    ownerType = static_cast<DWORD>(type);
  }

  const bool fromLogon = !haveOwnerText && (source == 0 || source == 3);
  if (!haveOwnerText && !fromLogon) {
    if (source == 2 || source > 7) return 0;
    // Mode 1 keeps its ID text in 5150, mode 0 in 5121.
    if (!pjl::ReadText(build, mode != 0 ? 5150 : 5121, &ownerWide)) return PJL_ERROR_SETTING_READ;
  }
  const std::string ownerText = OwnerTextOf(build, ownerWide, ownerType);
  std::vector<char> answer = AnswerBuffer(kOwnerBufferBytes);
  WORD length = kOwnerBufferBytes;
  WORD error = 0;
  BOOL done = FALSE;
  if (fromLogon) {
    auto function = BindJobOwnerFunction<PFN_DHGetTJCLStringOfJobOwnerStringFromUserHostName>(
        build, "DHGetTJCLStringOfJobOwnerStringFromUserHostName");
    if (!function) return PJL_ERROR_JOB_OWNER;
    done = function(ownerType, userKind, clientKind, answer.data(), &length, &error);
  } else {
    auto function = BindJobOwnerFunction<PFN_DHGetTJCLStringOfJobOwnerFromInputA>(
        build, "DHGetTJCLStringOfJobOwnerFromInputA");
    if (!function) return PJL_ERROR_JOB_OWNER;
    done = function(ownerType, ownerText.c_str(), userKind, clientKind, answer.data(), &length, &error);
  }
  if (!done) return PJL_ERROR_JOB_OWNER;
  return WriteAttr(build, answer, IsRawOwnerType(ownerType));
}

}  // namespace

namespace pjl {

TjclLibraryBinding::~TjclLibraryBinding() {
  if (module) FreeLibrary(module);
}

int NupKindOf(const HeaderBuild& build) {
  const DWORD layout = NumberOr(build, kSettingLayoutKind, 0);
  if (layout == 2) return 1;  // booklet
  if (layout == 1) {
    const int poster = Lookup(kPosterNupKinds, NumberOr(build, kSettingTileGrid, 0), -1);
    if (poster >= 0) return poster;
  }
  DWORD pages = 0;
  if (!ReadNumber(build, kSettingPagesPerSheet, &pages)) return -1;
  return Lookup(kPagesPerSheetNupKinds, pages, -1);
}

int GetJobOwnerClientKind(const HeaderBuild& build) {
  DWORD source13 = 0;
  DWORD source265 = 0;
  SettingRead read;
  if (const int status = ReadSetting(build, kSettingDefaultSource, &read); status < 0) return status;
  source13 = static_cast<WORD>(ReadTypedShort(read.type, &read.slot));
  if (const int status = ReadSetting(build, 265, &read); status < 0) return status;
  source265 = ReadTypedShort(read.type, &read.slot);

  const DWORD source = build.Has(kCapSourceFromSetting13) ? (source13 == 15 ? source265 : source13)
                                                          : (source265 == 258 ? source13 : source265);
  if (source == 4 || source == 260) {
    if (const int status = ReadSetting(build, 388, &read); status < 0) return status;
    return Lookup(kManualFeedClientKinds, ReadTypedShort(read.type, &read.slot), 8);
  }
  return Lookup(kSourceClientKinds, source, 11);
}

int WriteBookletAttr(HeaderBuild& build) {
  if (!(NumberOr(build, kSettingLayoutKind, 0) == 2 && build.Has(kCapBookletAttr) && NumberOr(build, 446, 0) == 1 &&
        NumberOr(build, 1328, 0) == 1))
    return 0;
  JobHeaderContext* context = build.context;
  const bool quoted = build.Quoted();
  std::u16string text;
  const DWORD offset = build.out.length;
  if (context->bookletSheets > 0) {
    const std::u16string attribute = u"@BKTP=" + Widen(std::to_string(context->bookletSheets).c_str());
    text = quoted ? std::u16string(kJobAttrCommand) + u'"' + attribute + u'"' : attribute;
  } else {
    // A placeholder that the rendering library overwrites with the sheet
    // count once it knows it.
    text.assign(quoted ? kBookletQuotedSpaces : kBookletPlainSpaces, u' ');
  }
  const int written = PjlAppendText(&build.out, text.c_str());
  if (written < 0) return written;
  if (context->bookletSheets == 0) context->bookletOffset = offset;
  const int end = build.AppendLineEnd();
  if (end < 0) return end;
  return written + end;
}

int WriteTjclJobAttrs(HeaderBuild& build) {
  int total = 0;
  auto addLineEnd = [&]() {
    const int end = build.AppendLineEnd();
    if (end >= 0) total += end;
    return end;
  };
  if (build.Has(kCapNupAttr)) {
    const int written = WriteNupJobAttr(build);
    if (written < 0) return written;
    total += written;
    // The line end follows even an empty attribute.
    if (const int end = addLineEnd(); end < 0) return end;
  }
  if (build.Has(kCapHostAddressAttr)) {
    // A host address that cannot be had is left out; a full buffer is not.
    const int written = WriteHostAddressJobAttr(build);
    if (written == PJL_ERROR_NO_ROOM || written == PJL_ERROR_NO_MEMORY) return written;
    if (written > 0) {
      total += written;
      if (const int end = addLineEnd(); end < 0) return end;
    }
  }
  {
    const int written = WriteJobOwnerJobAttr(build);
    if (written < 0) return written;
    if (written > 0) {
      total += written;
      if (const int end = addLineEnd(); end < 0) return end;
    }
  }
  if (build.Has(kCapHostNameAttr)) {
    const int written = WriteHostNameJobAttr(build);
    if (written < 0) return written;
    if (written > 0) {
      total += written;
      if (const int end = addLineEnd(); end < 0) return end;
    }
  }
  return total;
}

int WriteSpecialTemplate(HeaderBuild& build) {
  int total = WriteBookletAttr(build);
  if (total < 0) return total;
  if (build.context->tjclOn) {
    const int written = WriteTjclJobAttrs(build);
    if (written < 0) return written;
    total += written;
  }
  if (build.jobControlKind == 2) {
    const int written = WriteFaxLines(build);
    if (written < 0) return written;
    total += written;
  }
  return total;
}

}  // namespace pjl
