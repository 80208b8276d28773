// Resource texts, message boxes, control labels, byte lengths in the ANSI
// code page and the small text and file helpers of the settings interface.
#include <cstring>
#include <string>

#include "kemaro/drvcore/codepage-helpers.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/positional-format.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

// Capacities here count WCHARs with the terminator, so a 16-unit buffer holds at most 15 units of
// text.
constexpr LONG kDefaultCapacity = 256;
constexpr int kCaptionChars = 128;
constexpr int kMessageChars = 256;
constexpr int kAccessChars = 16;
constexpr int kBaseChars = 128;

// GPTR memory comes zeroed, and whoever ends up holding the pointer frees it with GlobalFree.
LPWSTR AllocText(size_t chars) { return static_cast<LPWSTR>(GlobalAlloc(GPTR, chars * sizeof(WCHAR))); }

// String `id` of the resource module into `out` (`chars` with the
// terminator): 1 when it exists. -3 gives an empty text and 1.
bool LoadResourceText(HMODULE resources, LONG id, LPWSTR out, int chars) {
  // Clearing first leaves an empty text after a failed lookup, which ComposeControlLabel relies on
  // when it ignores the result.
  out[0] = 0;
  if (id == UI_NO_STRING) return true;
  if (!resources || id < 0) return false;
  // LoadStringW cuts a long string to the buffer and returns 0 for a missing one, so an empty
  // resource string also counts as not found.
  return LoadStringW(resources, static_cast<UINT>(id), out, chars) > 0;
}

// The ANSI bytes of a text as a string; false when it cannot be converted.
bool AnsiBytes(LPCWSTR text, std::string* bytes) {
  if (!text) return false;
  // An empty text succeeds with no bytes, which keeps it distinct from null or a failed
  // conversion.
  if (!*text) {
    bytes->clear();
    return true;
  }
  LPSTR narrow = WideToCodePageAlloc(CP_ACP, text);
  if (!narrow) return false;
  bytes->assign(narrow);
  GlobalFree(narrow);
  return true;
}

// Writes the ANSI bytes back into the caller's text (which only shrinks).
bool StoreAnsiBytes(const std::string& bytes, LPWSTR text) {
  if (bytes.empty()) {
    text[0] = 0;
    return true;
  }
  int count = 0;
  LPWSTR wide = CodePageToWideAlloc(CP_ACP, bytes.c_str(), &count);
  if (!wide) return false;
  const int length = lstrlenW(wide);
  // The caller's buffer size is not known here, so the current text length is the only room that
  // can be relied on. A longer result is refused and the text stays as it was.
  if (length > lstrlenW(text)) {
    GlobalFree(wide);
    return false;
  }
  std::memcpy(text, wide, (length + 1) * sizeof(WCHAR));
  GlobalFree(wide);
  return true;
}

bool IsLeadByte(unsigned char byte) { return IsDBCSLeadByteEx(CP_ACP, byte) != FALSE; }

void CopyBounded(LPWSTR out, LPCWSTR text, int chars) {
  if (!text) text = u"";
  lstrcpynW(out, text, chars);
}

void AppendBounded(LPWSTR out, LPCWSTR text, int chars) {
  if (!text || !*text) return;
  const int length = lstrlenW(out);
  // With chars = 16 and 14 units already in place, one more unit and the terminator fit; at 15
  // nothing is added.
  if (length >= chars - 1) return;
  lstrcpynW(out + length, text, chars - length);
}

}  // namespace

// ---- Texts and messages ----------------------------------------------------

BOOL LoadFormattedStringArgs(HWND, LPWSTR* text, LONG capacity, LONG stringId, const ULONG_PTR* args,
                             int argCount) {
  if (!text) return FALSE;
  *text = nullptr;
  if (capacity <= 0) capacity = kDefaultCapacity;
  HMODULE resources = GetResourceModule();
  if (!resources || stringId < 0) return FALSE;
  LPWSTR format = AllocText(capacity);
  if (!format) return FALSE;
  if (LoadStringW(resources, static_cast<UINT>(stringId), format, capacity) <= 0) {
    GlobalFree(format);
    return FALSE;
  }
  // The whole result must fit: a result cut by the buffer is no message.
  const int whole = FormatPositionalArgs(nullptr, 0, format, args, argCount);
  LPWSTR result = nullptr;
  // With the default capacity of 256, a measured length of 254 is accepted and 255 is refused.
  if (whole < capacity - 1 && (result = AllocText(capacity)) != nullptr)
    FormatPositionalArgs(result, capacity, format, args, argCount);
  GlobalFree(format);
  *text = result;
  // On success the caller owns the text and releases it with GlobalFree; after any failure past
  // the first check the pointer is null.
  return result != nullptr;
}

// An id other than UI_NO_STRING takes precedence over the matching text pointer, and a failed
// lookup does not fall back to that pointer. A result of -1 means no box was attempted; otherwise
// the result is that of MessageBoxW.
int ShowStringMessageBox(HWND owner, LONG captionId, LPCWSTR caption, UINT style, LONG textId, LPCWSTR text) {
  HMODULE resources = GetResourceModule();
  WCHAR captionText[kCaptionChars] = {};
  if (captionId != UI_NO_STRING) {
    if (!LoadResourceText(resources, captionId, captionText, kCaptionChars)) return -1;
  } else {
    // A null caption becomes an empty title here; MessageBoxW given null would show its default
    // error title instead.
    CopyBounded(captionText, caption, kCaptionChars);
  }
  WCHAR messageText[kMessageChars] = {};
  if (textId != UI_NO_STRING) {
    if (!LoadResourceText(resources, textId, messageText, kMessageChars)) return -1;
  } else {
    if (!text) return -1;
    CopyBounded(messageText, text, kMessageChars);
  }
  // Only a directly passed text can still be empty at this point, since LoadResourceText already
  // fails on an empty resource string.
  if (!messageText[0]) return -1;
  return MessageBoxW(owner, messageText, captionText, style);
}

// ---- Labels ----------------------------------------------------------------

namespace {

// The key letter of an access text: the character after the marker's first
// character; 0 when there is none.
WCHAR AccessLetter(LPCWSTR access, LPCWSTR marker) {
  if (!access || !marker || !marker[0]) return 0;
  // The first marker decides: access "(&F)" with marker "&" gives 'F'. A marker at the very end
  // yields the terminator, which also reads as no letter.
  for (LPCWSTR p = access; *p; ++p)
    if (*p == marker[0]) return p[1];
  return 0;
}

WCHAR Fold(WCHAR c) {
  WCHAR text[2] = {c, 0};
  CharUpperW(text);
  return text[0];
}

}  // namespace

// Puts an ampersand before the first character of the name that matches the access letter,
// ignoring case: "Profile" with letter 'F' becomes "Pro&file". FALSE means the plain name was
// copied, possibly cut, and tells ComposeControlLabel to append the access text instead. The
// output needs UI_LABEL_CHARS units and must not overlap the name.
BOOL InsertAccessKey(LPWSTR out, LPCWSTR name, LPCWSTR access, LPCWSTR marker) {
  if (!out) return FALSE;
  if (!name) name = u"";
  const WCHAR letter = AccessLetter(access, marker);
  if (letter) {
    const WCHAR folded = Fold(letter);
    for (int i = 0; name[i]; ++i) {
      // Both sides are folded to upper case, so the case used in the access string does not
      // matter.
      if (Fold(name[i]) != folded) continue;
      // name[0..i) "&" name[i..]: the whole label must fit.
      if (lstrlenW(name) + 2 > UI_LABEL_CHARS) break;
      std::memcpy(out, name, i * sizeof(WCHAR));
      out[i] = u'&';
      lstrcpynW(out + i + 1, name + i, UI_LABEL_CHARS - i - 1);
      return TRUE;
    }
  }
  CopyBounded(out, name, UI_LABEL_CHARS);
  return FALSE;
}

// Joins name, extra, access text and suffix in that order, dropping the access text when its
// letter was placed inside the name. With marker "&", name "Datei", extra " 2", access "(&X)" and
// suffix ":" give "Datei 2(&X):". An overlong label is cut and still returns TRUE.
BOOL ComposeControlLabel(HMODULE resources, LPWSTR out, LPCWSTR name, LONG accessId, LONG suffixId,
                         LPCWSTR extra) {
  if (!out || !name) return FALSE;
  if (!resources) resources = GetResourceModule();
  WCHAR access[kAccessChars] = {};
  WCHAR suffix[kAccessChars] = {};
  WCHAR marker[kAccessChars] = {};
  // A missing access or suffix string leaves that part out, as -3 does.
  LoadResourceText(resources, accessId, access, kAccessChars);
  LoadResourceText(resources, suffixId, suffix, kAccessChars);
  LoadResourceText(resources, UI_STRING_ACCESS_MARKER, marker, kAccessChars);
  // The letter is sought before the extra text is appended, so a match in the extra part never
  // receives the key.
  const BOOL found = InsertAccessKey(out, name, access, marker);
  AppendBounded(out, extra, UI_LABEL_CHARS);
  if (!found) AppendBounded(out, access, UI_LABEL_CHARS);
  AppendBounded(out, suffix, UI_LABEL_CHARS);
  return TRUE;
}

BOOL LoadControlLabel(HMODULE resources, LPWSTR out, LONG baseId, LONG accessId, LONG suffixId, LPCWSTR extra) {
  // LoadResourceText would accept UI_NO_STRING as an empty text, so a label without a base has to
  // be refused here.
  if (!out || baseId == UI_NO_STRING) return FALSE;
  if (!resources) resources = GetResourceModule();
  WCHAR base[kBaseChars] = {};
  if (!LoadResourceText(resources, baseId, base, kBaseChars)) return FALSE;
  return ComposeControlLabel(resources, out, base, accessId, suffixId, extra);
}

BOOL ComposeSettingLabel(HWND window, LPWSTR out, WORD settingId, LONG accessId, LONG suffixId, LPCWSTR extra) {
  if (!out) return FALSE;
  UiSession* ui = GetUiSession(window);
  ModelHandle* model = GetModelHandle(ui);
  if (!model) return FALSE;
  LPCWSTR name = nullptr;
  DddRecord* feature = nullptr;
  WORD listKind = 0, optionCount = 0, error = 0;
  if (!ModelGetFeature(model, settingId, &listKind, &optionCount, &name, &feature, &error) || !name) {
    // The lookup may have handed out a record even though it failed or gave no name, so it is
    // released on this path too.
    if (feature) ModelReleaseRecord(feature);
    return FALSE;
  }
  WCHAR copy[UI_LABEL_CHARS] = {};
  // The name is copied before the record is released, so the label does not depend on the record's
  // lifetime.
  lstrcpynW(copy, name, UI_LABEL_CHARS);
  ModelReleaseRecord(feature);
  return ComposeControlLabel(GetResourceModule(), out, copy, accessId, suffixId, extra);
}

// ---- ANSI forms and byte lengths -------------------------------------------

BOOL WideToAnsi(LPCWSTR text, LPSTR* out, LONG* length) {
  // On success the caller owns the new text and frees it with GlobalFree; on failure the output is
  // left untouched. The optional length counts bytes, not characters.
  if (!text || !out) return FALSE;
  LPSTR narrow = WideToCodePageAlloc(CP_ACP, text);
  if (!narrow) return FALSE;
  *out = narrow;
  if (length) *length = static_cast<LONG>(std::strlen(narrow));
  return TRUE;
}

BOOL AnsiToWide(LPCSTR text, LPWSTR* out, LONG* length) {
  if (!text || !out) return FALSE;
  int count = 0;
  LPWSTR wide = CodePageToWideAlloc(CP_ACP, text, &count);
  if (!wide) return FALSE;
  *out = wide;
  if (length) *length = lstrlenW(wide);
  return TRUE;
}

// Counts bytes without the terminator, so a double-byte character adds 2. Null or a failed
// conversion gives -1, an empty text 0.
LONG CountAnsiCharacters(LPCWSTR text) {
  std::string bytes;
  if (!AnsiBytes(text, &bytes)) return -1;
  return static_cast<LONG>(bytes.size());
}

BOOL TruncateToAnsiBytes(LONG limit, LPWSTR text) {
  if (!text || limit < 0) return FALSE;
  std::string bytes;
  if (!AnsiBytes(text, &bytes)) return FALSE;
  // A text that already fits is returned untouched; only a shortened one goes through the
  // conversion to ANSI and back.
  if (static_cast<LONG>(bytes.size()) <= limit) return TRUE;
  size_t keep = 0;
  while (keep < bytes.size()) {
    // Advancing by whole characters keeps a double-byte pair from being split. One single byte
    // followed by two pairs with limit 4 moves keep from 0 to 1 to 3; the next pair would reach 5,
    // so 3 bytes remain.
    const size_t step = IsLeadByte(static_cast<unsigned char>(bytes[keep])) && keep + 1 < bytes.size() ? 2 : 1;
    if (keep + step > static_cast<size_t>(limit)) break;
    keep += step;
  }
  bytes.resize(keep);
  return StoreAnsiBytes(bytes, text) ? TRUE : FALSE;
}

BOOL StripCharacters(LPWSTR text, LPCWSTR set) {
  if (!text || !set) return FALSE;
  std::string bytes, remove;
  if (!AnsiBytes(text, &bytes) || !AnsiBytes(set, &remove)) return FALSE;
  std::string kept;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    // Double-byte characters are kept whole, even if the set names them. Skipping the trail byte
    // matters because in some code pages it can equal an ASCII character such as the backslash.
    if (IsLeadByte(byte) && i + 1 < bytes.size()) {
      kept.append(bytes, i, 2);
      ++i;
      continue;
    }
    if (remove.find(static_cast<char>(byte)) == std::string::npos) kept.push_back(static_cast<char>(byte));
  }
  return StoreAnsiBytes(kept, text) ? TRUE : FALSE;
}

BOOL AppendTextBounded(LPWSTR text, LPCWSTR tail, LONG capacity) {
  if (!text || !tail || capacity <= 0) return FALSE;
  const LONG length = lstrlenW(text);
  if (length >= capacity) return FALSE;
  // With capacity 10 and 7 units present, a tail of 2 is appended whole, while a tail of 3 is cut
  // to 2. Both cases return TRUE.
  if (length + lstrlenW(tail) < capacity) {
    lstrcatW(text, tail);
  } else {
    lstrcpynW(text + length, tail, capacity - length);
  }
  return TRUE;
}

// ---- Files, registry, texts ------------------------------------------------

LPCWSTR GetFileNamePart(LPCWSTR path) {
  if (!path) return nullptr;
  // The result points into the caller's path and lives only as long as it does. A path without a
  // backslash is returned whole, and one ending in a backslash gives an empty text.
  LPCWSTR part = path;
  for (LPCWSTR p = path; *p; ++p)
    if (*p == u'\\') part = p + 1;
  return part;
}

void CutAtLastParenthesis(LPWSTR text) {
  if (!text) return;
  LPWSTR last = nullptr;
  for (LPWSTR p = text; *p; ++p)
    if (*p == u'(') last = p;
  // Only the last group goes, and a space before it stays: "Name (a) (b)" becomes "Name (a) ".
  if (last) *last = 0;
}

BOOL ExtractBracketedText(LPWSTR* out, LONG* length, LPCWSTR text, WCHAR open, WCHAR close) {
  if (!out || !length || !text) return FALSE;
  const LONG total = lstrlenW(text);
  if (total < 2) return FALSE;
  LONG first = -1;
  for (LONG i = 0; i < total; ++i)
    if (text[i] == open) {
      first = i;
      break;
    }
  if (first < 0) return FALSE;
  LONG last = -1;
  // Searching from the end pairs the first opening mark with the last closing one, so "a(b(c)d)e"
  // yields "b(c)d" with length 5. Stopping above first also lets both marks be the same character.
  for (LONG i = total - 1; i > first; --i)
    if (text[i] == close) {
      last = i;
      break;
    }
  if (last < 0) return FALSE;
  const LONG count = last - first - 1;
  // An empty pair such as "()" still succeeds, with an allocated empty text and length 0. The
  // caller frees the copy with GlobalFree.
  LPWSTR copy = AllocText(count + 1);
  if (!copy) return FALSE;
  std::memcpy(copy, text + first + 1, count * sizeof(WCHAR));
  copy[count] = 0;
  *out = copy;
  *length = count;
  return TRUE;
}

void CreateExportDirectories(LPCWSTR path) {
  if (!path) return;
  std::u16string whole(path);
  int seen = 0;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (whole[i] != u'\\') continue;
    // The first backslash is skipped because it follows the drive: "C:\a\b" creates "C:\a" here
    // and the full path after the loop.
    if (++seen < 2) continue;
    const std::u16string level = whole.substr(0, i);
    CreateDirectoryW(level.c_str(), nullptr);
  }
  // The last component becomes a directory as well, so a file name must not be passed. Results are
  // ignored because creating an existing level fails harmlessly.
  CreateDirectoryW(whole.c_str(), nullptr);
}

BOOL CanWriteLocalMachine() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return FALSE;
  const DWORD one = 1;
  // The answer rests on an actual write, not just on opening the key, and the probe value is
  // deleted again afterwards.
  const bool written = RegSetValueExW(key, u"WriteCheck", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                                      sizeof(one)) == ERROR_SUCCESS;
  if (written) RegDeleteValueW(key, u"WriteCheck");
  RegCloseKey(key);
  return written ? TRUE : FALSE;
}

BOOL IsExistingDirectory(LPCWSTR path) {
  if (!path || !*path) return FALSE;
  WCHAR previous[MAX_PATH] = {};
  if (!GetCurrentDirectoryW(MAX_PATH, previous)) return FALSE;
  // Entering the directory is the test, so a path to a file fails. The current directory belongs
  // to the whole process and is therefore restored afterwards.
  if (!SetCurrentDirectoryW(path)) return FALSE;
  SetCurrentDirectoryW(previous);
  return TRUE;
}

LONG ScaleForScreenDpi(HDC dc, LONG value, LONG index) {
  if (!dc) return value;
  const int dpi = GetDeviceCaps(dc, index == LOGPIXELSX ? LOGPIXELSX : LOGPIXELSY);
  // 96 dpi is the unscaled base, so 10 at 144 dpi becomes 15. MulDiv rounds to the nearest integer
  // and uses a 64-bit intermediate product.
  return MulDiv(value, dpi, 96);
}
