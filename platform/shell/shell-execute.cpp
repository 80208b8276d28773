// ShellExecute: documents, folders and web addresses go to the desktop's
// opener ($KEMARO_SHELL_OPEN, e.g. xdg-open); without one the call is only
// recorded. A program is never run: a file that is executable (by its mode,
// its first bytes or a Windows program extension) is refused with
// SE_ERR_ACCESSDENIED, so a path from settings cannot start code.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/utf.h"
#include "files/ansi-text.h"
#include "files/path-map.h"
#include "shell/shell-history.h"
#include "shell/program-spawn.h"
#include "win/base.h"
#include "win/shell.h"
#include "win/text.h"

namespace kemaro::platform {

namespace {

// What Windows answers for a successful ShellExecute: any value above 32.
constexpr intptr_t kSuccess = 42;

std::u16string lower(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

// Web and mail addresses the opener may take. Other schemes (file:, a
// desktop entry's, custom handlers) are not handed on: they could name a
// program.
bool is_web_address(std::u16string_view file) {
  const std::u16string text = lower(file);
  for (std::u16string_view scheme : {u"http://", u"https://", u"ftp://", u"mailto:"})
    if (text.starts_with(scheme)) return true;
  return false;
}

// An address-like text with some other scheme ("x:" with more than one
// letter before the colon; "c:" is a drive).
bool has_other_scheme(std::u16string_view file) {
  size_t colon = file.find(u':');
  if (colon == std::u16string_view::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    char16_t c = file[i];
    bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (i > 0 && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
    if (!ok) return false;
  }
  return true;
}

bool is_program(const std::filesystem::path& path) {
  std::u16string ext = lower(to_utf16(path.extension().string()));
  for (std::u16string_view e : {u".exe", u".com", u".bat", u".cmd", u".msi", u".scr", u".pif", u".vbs", u".ps1",
                                u".sh", u".desktop", u".appimage", u".lnk"})
    if (ext == e) return true;
  struct stat st{};
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
    return true;
  // ELF and script files, whatever their mode says.
  if (FILE* f = fopen(path.c_str(), "rb")) {
    unsigned char head[4] = {};
    size_t got = fread(head, 1, 4, f);
    fclose(f);
    if (got >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return true;
    if (got >= 2 && head[0] == '#' && head[1] == '!') return true;
    if (got >= 2 && head[0] == 'M' && head[1] == 'Z') return true;
  }
  return false;
}

intptr_t open_with_opener(const std::string& target) {
  const char* opener = getenv("KEMARO_SHELL_OPEN");
  if (!opener || !*opener) return kSuccess;  // recorded only
  return start_helper_program(opener, {target}) ? kSuccess : SE_ERR_NOASSOC;
}

intptr_t shell_execute(ShellExecuteRecord& call) {
  const std::u16string verb = lower(call.operation);
  if (!verb.empty() && verb != u"open" && verb != u"explore") return SE_ERR_NOASSOC;
  if (call.file.empty()) return SE_ERR_FNF;
  if (is_web_address(call.file)) return open_with_opener(to_utf8(call.file));
  if (has_other_scheme(call.file)) return SE_ERR_NOASSOC;

  std::u16string name = call.file;
  bool relative = !(name.size() >= 2 && name[1] == u':') && name[0] != u'\\' && name[0] != u'/';
  if (relative && !call.directory.empty()) {
    name = call.directory;
    if (name.back() != u'\\' && name.back() != u'/') name += u'\\';
    name += call.file;
  }
  auto mapped = map_windows_path(name);
  if (!mapped) return SE_ERR_FNF;
  std::error_code ec;
  if (!std::filesystem::exists(*mapped, ec)) {
    return std::filesystem::is_directory(mapped->parent_path(), ec) ? SE_ERR_FNF : SE_ERR_PNF;
  }
  if (!std::filesystem::is_directory(*mapped, ec) && is_program(*mapped)) return SE_ERR_ACCESSDENIED;
  return open_with_opener(std::filesystem::absolute(*mapped, ec).string());
}


std::u16string ansi_or_empty(LPCSTR text) { return ansi_in(text).value_or(u""); }

HINSTANCE run(ShellExecuteRecord call) {
  call.result = shell_execute(call);
  // The answer is an HINSTANCE only for old callers' sake; its value is the
  // result code. Errors also set the last error.
  if (call.result <= 32) SetLastError(call.result == SE_ERR_ACCESSDENIED ? ERROR_ACCESS_DENIED
                                      : call.result == SE_ERR_PNF         ? ERROR_PATH_NOT_FOUND
                                      : call.result == SE_ERR_NOASSOC     ? ERROR_NO_ASSOCIATION
                                                                          : ERROR_FILE_NOT_FOUND);
  intptr_t result = call.result;
  add_shell_execute_record(std::move(call));
  return reinterpret_cast<HINSTANCE>(result);
}

}  // namespace

}  // namespace kemaro::platform

using namespace kemaro::platform;

HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                               LPCWSTR lpDirectory, INT nShowCmd) {
  ShellExecuteRecord call;
  call.owner = hwnd;
  call.operation = std::u16string(wide_view(lpOperation));
  call.file = std::u16string(wide_view(lpFile));
  call.parameters = std::u16string(wide_view(lpParameters));
  call.directory = std::u16string(wide_view(lpDirectory));
  call.show = nShowCmd;
  return run(std::move(call));
}

HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                               INT nShowCmd) {
  ShellExecuteRecord call;
  call.owner = hwnd;
  call.operation = ansi_or_empty(lpOperation);
  call.file = ansi_or_empty(lpFile);
  call.parameters = ansi_or_empty(lpParameters);
  call.directory = ansi_or_empty(lpDirectory);
  call.show = nShowCmd;
  return run(std::move(call));
}
