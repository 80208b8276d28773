// What the pieces of the PJL job header builder share: the state of one
// header, setting reads, and the steps each file provides.
#pragma once

#include <windows.h>

#include <string>

#include "kemaro/drvcore/ddd-records.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/pjl-header.h"
#include "kemaro/drvcore/setting-values.h"

namespace pjl {

// Capability values (0xFFFF00nn: bit nn) of the header.
inline constexpr DWORD kCapDbcsDocumentName = 0xFFFF0001;
inline constexpr DWORD kCapNupAttr = 0xFFFF0002;
inline constexpr DWORD kCapHostAddressAttr = 0xFFFF0003;
inline constexpr DWORD kCapSourceFromSetting13 = 0xFFFF0004;
inline constexpr DWORD kCapDriverCopies1 = 0xFFFF0010;
inline constexpr DWORD kCapDriverCopies2 = 0xFFFF0011;
inline constexpr DWORD kCapQuotedAttr = 0xFFFF0012;
inline constexpr DWORD kCapHostNameAttr = 0xFFFF0015;
inline constexpr DWORD kCapOwnerFromSettings = 0xFFFF0019;
inline constexpr DWORD kCapBookletAttr = 0xFFFF001A;
inline constexpr DWORD kCapFaxLineVariant2 = 0xFFFF001E;

inline constexpr char16_t kJobAttrCommand[] = u"@PJL SET JOBATTR=";
inline constexpr char16_t kJobModeCommand[] = u"@PJL JOB MODE=";

// The key of the last evaluated template, so that among templates of one
// key only the first that applies is written.
struct TemplateKeyState {
  DWORD applied;
  WCHAR key[PJL_KEYWORD_CHARS];           // command text form
  WCHAR attributeKey[PJL_KEYWORD_CHARS];  // quoted form: the attribute text
  BYTE flags;                             // bit 0: setting 336 was 1 when the header began
};

// The job-owner library of one header: loaded on the first TJCL attribute,
// freed when the header is done (the destructor), also after a failure.
struct TjclLibraryBinding {
  JobHeaderContext* context = nullptr;
  DddStream* model = nullptr;
  DddStream* partner = nullptr;
  HMODULE module = nullptr;
  bool tried = false;  // the load is attempted once per header
  DWORD capabilities = 0;

  TjclLibraryBinding() = default;
  TjclLibraryBinding(const TjclLibraryBinding&) = delete;
  TjclLibraryBinding& operator=(const TjclLibraryBinding&) = delete;
  ~TjclLibraryBinding();
};

// Everything one BuildPjlHeader call carries.
struct HeaderBuild {
  DddStream* model = nullptr;
  DddStream* partner = nullptr;
  JobHeaderContext* context = nullptr;
  PjlWriter out{};
  CapabilityFlags capabilities{};
  WORD jobControlKind = 0;
  TemplateKeyState keys{};
  TjclLibraryBinding tjcl;
  WCHAR lineEnd[2] = {};

  bool Has(DWORD capability) const;
  bool Quoted() const { return Has(kCapQuotedAttr); }
  int AppendLineEnd() { return PjlAppendText(&out, lineEnd); }
};

// A command template with its texts cleaned of control characters.
struct TemplateView {
  const DddTemplateRecord* record = nullptr;
  WORD settingId = 0;
  bool hasText = false;
  bool hasText2 = false;
  std::u16string text;
  std::u16string text2;
};
TemplateView ViewTemplate(const DddTemplateRecord* record);

// ---- writer helpers (pjl-text.cpp) -----------------------------------------------------

// Appends bytes as they are: the count, or -310, -330.
int AppendBytes(PjlWriter* writer, const char* bytes, size_t count);
// Takes the writer back to `length` bytes.
void Rewind(PjlWriter* writer, DWORD length);
// CP_UTF8 or CP_ACP by the writer's mode.
UINT TextCodePage(const PjlWriter* writer);
// Appends the text converted to the writer's mode, cut to at most `maxBytes`
// bytes at a character boundary.
int AppendCutText(PjlWriter* writer, LPCWSTR text, DWORD maxBytes);
// Cleans an outside text (PjlCleanText) and appends it.
int AppendCleanText(PjlWriter* writer, std::u16string text, bool quoted);

// ---- setting reads (pjl-settings.cpp) -------------------------------------------------------

struct SettingRead {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
};

// Reads a setting of the job: 0, or -410 (id outside every range) or -210.
int ReadSetting(const HeaderBuild& build, WORD id, SettingRead* read);
// The setting as an unsigned number (zero-extended from its width); false
// when it cannot be read or is not a number.
bool ReadNumber(const HeaderBuild& build, WORD id, DWORD* value);
// The number, or `fallback` when it cannot be read.
DWORD NumberOr(const HeaderBuild& build, WORD id, DWORD fallback);
// The effective value of the setting (GetEffectiveSetting), or -1.
LONGLONG Effective(const HeaderBuild& build, WORD id);
// A text setting as UTF-16, read no further than its field; setting 329,
// whose field holds ANSI bytes, is widened from the ANSI code page. False
// when it cannot be read or is not a text.
bool ReadText(const HeaderBuild& build, WORD id, std::u16string* text);
// The narrow ANSI bytes of setting 329, up to their zero.
bool ReadNarrowText329(const HeaderBuild& build, std::string* text);

// The owner text check of the user name: the ANSI form of `text` when every
// byte is allowed and it is not spaces only, cut at the last whole character
// within 255 bytes; false when it fails.
bool ValidateOwnerText(LPCWSTR text, std::string* ansi);

// ---- templates (pjl-templates.cpp) ----------------------------------------------------------

// 1 skip the template, 0 evaluate it.
int IsTemplateSuppressed(HeaderBuild& build, const TemplateView& view);
// Greater than 0 when the template applies, 0 when not, or a negative code;
// records the template's key.
int EvaluateTemplateConditions(HeaderBuild& build, const TemplateView& view);
// 1 true, 0 false, or a negative code. `settingText` is the setting's text
// when it is one.
int CompareConditionValue(const DddCondition& condition, const SettingRead& setting,
                          const std::u16string& settingText);
// The line of a regular template without its line end: bytes, or a negative
// code.
int WriteTemplateLine(HeaderBuild& build, const TemplateView& view);

// ---- values (pjl-values.cpp) --------------------------------------------------------------

// Writes the keyword and the value of the template's setting: bytes, or a
// negative code; nothing written counts 0.
int WriteTemplateValue(HeaderBuild& build, WORD settingId, const std::u16string& keyword);
// Step "setting value": the keyword and the value by its reported type.
int WriteSettingValue(HeaderBuild& build, WORD settingId, const std::u16string& keyword);
// The PJL paper name of a paper code that is not a user paper; null when the
// code has no row.
const char16_t* PjlPaperName(WORD paperCode);
// "%04d:%02d:%02d:%02d:%02d" of the next local time at hour:minute after
// `now` (today when now is not later, else tomorrow); false when the date
// cannot be normalised.
bool FormatDelayedPrintTime(const SYSTEMTIME& now, BYTE hour, BYTE minute, std::u16string* text);

// ---- special template (pjl-jobattr.cpp, pjl-fax-lines.cpp) ---------------------------------

// The booklet attribute, the TJCL job attributes and the fax lines at the
// place of a special template: bytes, or a negative code.
int WriteSpecialTemplate(HeaderBuild& build);
int WriteBookletAttr(HeaderBuild& build);
int WriteTjclJobAttrs(HeaderBuild& build);
int WriteFaxLines(HeaderBuild& build);

// The N-up kind of the job's settings, or -1 when it has none.
int NupKindOf(const HeaderBuild& build);
// The client kind of the job owner attribute (a negative read code on a
// failed read).
int GetJobOwnerClientKind(const HeaderBuild& build);

// ---- common ------------------------------------------------------------------------------

// ASCII (formatted numbers, fixed words) as UTF-16.
std::u16string Widen(const char* ascii);

}  // namespace pjl
