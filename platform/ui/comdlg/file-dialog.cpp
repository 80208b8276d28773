// The Open and Save As dialogs: a file name field, the files of the current
// folder that match the chosen type, the folder list ("[..]" and the
// subfolders), the type list from the caller's filter and, unless hidden, the
// read-only box. OK checks the name by the caller's flags (the folder must
// exist, the file must exist, overwriting or creating asks first) before the
// path goes back in the caller's buffer.
#include <algorithm>

#include "core/utf.h"
#include "files/path-map.h"
#include "ui/comdlg/comdlg-internal.h"
#include "ui/dialog/template-builder.h"
#include "win/commdlg.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/files.h"
#include "win/text.h"
#include "win/ui.h"

namespace kemaro::platform::comdlg {

using kemaro::platform::wide_view;

namespace {

using ui::DialogTemplateBuilder;
using ui::ItemClass;

// Control ids of Windows' file dialog templates.
constexpr WORD kFolderText = 1088;  // stc1: the current folder
constexpr WORD kTypeLabel = 1089;   // stc2
constexpr WORD kNameLabel = 1090;   // stc3
constexpr WORD kFileList = 1120;    // lst1
constexpr WORD kFolderList = 1121;  // lst2
constexpr WORD kTypeCombo = 1136;   // cmb1
// Absent from the dialog when the caller sets OFN_HIDEREADONLY; the box then reads as unchecked.
constexpr WORD kReadOnly = 1040;    // chx1
constexpr WORD kNameEdit = 1152;    // edt1

struct Filter {
  std::u16string name;
  std::u16string patterns;  // "*.icm;*.icc"
};

// State of one dialog run. It lives on the stack of run_file_dialog, and the dialog procedure
// reaches it through DWLP_USER, which holds because the modal call returns before the object goes
// away.
struct FileDialog {
  OPENFILENAMEW* ofn = nullptr;
  bool save = false;
  std::u16string title;
  std::u16string folder;  // the Windows path of the folder listed
  std::vector<Filter> filters;
  std::u16string typed_pattern;  // a pattern typed as the name, until the type changes
  // Read when the dialog ends with -1; zero there is reported as CDERR_DIALOGFAILURE.
  DWORD error = 0;
  // The full path, set by accept_name once every check has passed.
  std::u16string chosen;
};

std::u16string text_of(HWND dlg, int id) {
  // Text beyond 1023 characters is cut, as the last place is kept for the terminator.
  WCHAR buffer[1024] = {};
  GetDlgItemTextW(dlg, id, buffer, 1024);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer));
}

// The pointer lasts only as long as the string. A temporary, as in w(join(a, b)), is good until
// the end of the full expression, so don't store the result.
LPCWSTR w(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }

bool is_folder(const std::u16string& path) {
  DWORD attributes = GetFileAttributesW(w(path));
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would pass
  // for a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
bool is_file(const std::u16string& path) {
  DWORD attributes = GetFileAttributesW(w(path));
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::u16string join(const std::u16string& folder, const std::u16string& name) {
  // A root already ends in a backslash: "C:\" and "a.icc" give "C:\a.icc", while "C:\docs" and
  // "a.icc" give "C:\docs\a.icc".
  if (folder.empty() || folder.back() == u'\\') return folder + name;
  return folder + u'\\' + name;
}

bool is_absolute(const std::u16string& name) {
  // A drive prefix is enough, so "D:a.icc" counts too: such names go to full_windows_path without
  // the listed folder in front.
  return (name.size() >= 2 && name[1] == u':') || name.starts_with(u"\\") || name.starts_with(u"/");
}

bool has_wildcards(const std::u16string& s) { return s.find_first_of(u"*?") != std::u16string::npos; }

std::vector<std::u16string> split_patterns(const std::u16string& patterns) {
  std::vector<std::u16string> out;
  size_t start = 0;
  // The bound includes size() so that a list ending in a semicolon gets a last, empty turn, which
  // is dropped. "*.icm; *.icc;" gives "*.icm" and "*.icc".
  while (start <= patterns.size()) {
    size_t semicolon = patterns.find(u';', start);
    std::u16string one = patterns.substr(start, semicolon == std::u16string::npos ? std::u16string::npos : semicolon - start);
    while (!one.empty() && one.front() == u' ') one.erase(0, 1);
    if (!one.empty()) out.push_back(one);
    if (semicolon == std::u16string::npos) break;
    start = semicolon + 1;
  }
  return out;
}

// "name\0pattern\0...\0\0", bounded so a filter without its end cannot run on.
std::vector<Filter> read_filters(LPCWSTR filter) {
  std::vector<Filter> out;
  if (!filter) return out;
  const auto* p = reinterpret_cast<const char16_t*>(filter);
  for (int pairs = 0; *p && pairs < 256; ++pairs) {
    std::u16string name(p);
    p += name.size() + 1;
    // A name with no pattern after it ends the list and is left out; stepping further would pass
    // the closing terminator.
    if (!*p) break;
    std::u16string patterns(p);
    p += patterns.size() + 1;
    out.push_back({name, patterns});
  }
  return out;
}

std::u16string current_patterns(HWND dlg, const FileDialog& d) {
  // A typed pattern wins over the chosen type. With neither, as when the caller gave no filter and
  // CB_GETCURSEL answers -1, everything is listed.
  if (!d.typed_pattern.empty()) return d.typed_pattern;
  LRESULT sel = SendDlgItemMessageW(dlg, kTypeCombo, CB_GETCURSEL, 0, 0);
  if (sel >= 0 && static_cast<size_t>(sel) < d.filters.size()) return d.filters[static_cast<size_t>(sel)].patterns;
  return u"*.*";
}

// Rebuilds both lists from d.folder and the current patterns. Callers must set the folder, the
// typed pattern and the type selection beforehand, since nothing here follows later changes.
void list_folder(HWND dlg, FileDialog& d) {
  SetDlgItemTextW(dlg, kFolderText, w(d.folder));
  HWND files = GetDlgItem(dlg, kFileList);
  HWND folders = GetDlgItem(dlg, kFolderList);
  SendMessageW(files, LB_RESETCONTENT, 0, 0);
  SendMessageW(folders, LB_RESETCONTENT, 0, 0);
  WIN32_FIND_DATAW found{};
  for (const auto& pattern : split_patterns(current_patterns(dlg, d))) {
    HANDLE search = FindFirstFileW(w(join(d.folder, pattern)), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      // One file can match several patterns, as a.icc does with "*.icc;a*", so it is added only if
      // the list lacks it. The search starts at the top (-1) and ignores case.
      if (SendMessageW(files, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(found.cFileName)) < 0)
        SendMessageW(files, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  // A drive root such as "C:\" has three characters and no parent to offer. This relies on
  // change_folder trimming the final backslash of longer paths.
  const bool at_root = d.folder.size() <= 3;
  if (!at_root) SendMessageW(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"[..]"));
  // Subfolders are searched with "*" whatever the file type, so a filter never hides the way down.
  HANDLE search = FindFirstFileW(w(join(d.folder, u"*")), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::u16string name(reinterpret_cast<const char16_t*>(found.cFileName));
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == u"." || name == u"..") continue;
      std::u16string shown = u"[" + name + u"]";
      SendMessageW(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
}

// Moves to the folder and relists. On failure it returns false with d.folder and both lists
// untouched, so the caller can report the error and leave the dialog as it was.
bool change_folder(HWND dlg, FileDialog& d, const std::u16string& path) {
  auto full = full_windows_path(path);
  if (!full || !is_folder(*full)) return false;
  d.folder = *full;
  while (d.folder.size() > 3 && d.folder.back() == u'\\') d.folder.pop_back();
  list_folder(dlg, d);
  return true;
}

int ask(HWND dlg, const FileDialog& d, const std::u16string& text, UINT flags) {
  return MessageBoxW(dlg, w(text), w(d.title), flags);
}

// The name's extension offset, as Windows reports it: after the last dot of
// the file name, the end of the path when it has none, 0 when it ends with
// the dot.
WORD extension_offset(const std::u16string& path, size_t name_offset) {
  // For "C:\docs\a.txt" the name starts at 8, the dot is at 9 and the answer is 10. In
  // "C:\v1.2\readme" the dot at 5 belongs to the folder, so the answer is the length, 14.
  size_t dot = path.rfind(u'.');
  if (dot == std::u16string::npos || dot < name_offset) return static_cast<WORD>(path.size());
  if (dot + 1 == path.size()) return 0;
  return static_cast<WORD>(dot + 1);
}

// OK: what the name field names. Answers true when the dialog may end.
bool accept_name(HWND dlg, FileDialog& d) {
  std::u16string name = text_of(dlg, kNameEdit);
  while (!name.empty() && name.back() == u' ') name.pop_back();
  while (!name.empty() && name.front() == u' ') name.erase(0, 1);
  // Quotes come off after the outer spaces are trimmed, so spaces inside the quotes stay part of
  // the name.
  if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"') name = name.substr(1, name.size() - 2);
  if (name.empty()) {
    // OK with the focus on the folder list opens the folder chosen.
    HWND folders = GetDlgItem(dlg, kFolderList);
    LRESULT sel = SendMessageW(folders, LB_GETCURSEL, 0, 0);
    // Enter triggers the default button without moving the focus, so the folder list can still
    // hold it here; a click on OK moves it to the button.
    if (GetFocus() == folders && sel >= 0) {
      WCHAR entry[MAX_PATH + 3] = {};
      if (SendMessageW(folders, LB_GETTEXTLEN, sel, 0) < MAX_PATH + 2) {
        SendMessageW(folders, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(entry));
        std::u16string shown(reinterpret_cast<const char16_t*>(entry));
        // Dropping the brackets turns "[docs]" into "docs" and "[..]" into "..", which is joined
        // to the folder and resolved by change_folder.
        change_folder(dlg, d, join(d.folder, shown.substr(1, shown.size() - 2)));
      }
    } else {
      MessageBeep(0);
    }
    return false;
  }
  // Relative names are taken from the folder listed, not from the process's current directory.
  const std::u16string typed = is_absolute(name) ? name : join(d.folder, name);
  if (has_wildcards(name)) {
    // A pattern lists the files it matches, in the folder it names.
    size_t slash = typed.rfind(u'\\');
    std::u16string folder = slash == std::u16string::npos ? d.folder : typed.substr(0, slash);
    // "D:\*.icc" leaves "D:" before the slash. The backslash is put back because a bare drive
    // means that drive's current directory, not its root.
    if (!change_folder(dlg, d, folder.size() == 2 ? folder + u"\\" : folder)) {
      ask(dlg, d, typed + u"\nPath does not exist.\nCheck the path and try again.", MB_OK | MB_ICONEXCLAMATION);
      return false;
    }
    // Set only after the folder change has succeeded, so a bad path keeps the old pattern.
    // change_folder listed with that old pattern, hence the second listing.
    d.typed_pattern = slash == std::u16string::npos ? name : typed.substr(slash + 1);
    list_folder(dlg, d);
    return false;
  }
  auto full = full_windows_path(typed);
  // From here on the path holds a backslash, which the rfind calls below and in fill_result depend
  // on.
  if (!full || full->find(u'\\') == std::u16string::npos) {
    ask(dlg, d, name + u"\nThe file name is not valid.", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // A folder is opened rather than returned, and the name field goes back to the typed pattern, or
  // to empty if there is none.
  if (is_folder(*full)) {
    change_folder(dlg, d, *full);
    SetDlgItemTextW(dlg, kNameEdit, w(d.typed_pattern));
    return false;
  }
  std::u16string path = *full;
  // A name typed with a final dot keeps it: it means "no extension".
  const bool final_dot = name.back() == u'.' && path.back() != u'.';
  // The dot also stops the default extension from being added below, and makes extension_offset
  // answer 0.
  if (final_dot) path += u'.';
  const size_t slash = path.rfind(u'\\');
  // For "C:\a.txt" the slash is at 2, and three characters are taken to keep the root "C:\";
  // "C:\docs\a.txt" gives "C:\docs".
  const std::u16string folder = path.substr(0, slash == 2 ? 3 : slash);
  if (!is_folder(folder)) {
    ask(dlg, d, folder + u"\nPath does not exist.\nCheck the path and try again.", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  const std::u16string default_extension(wide_view(d.ofn->lpstrDefExt));
  // With the default "txt", "report" becomes "report.txt", unless a file called just "report"
  // exists, which is then meant. Only dots after the last slash count, so "C:\v1.2\report" still
  // gets one.
  if (!default_extension.empty() && path.find(u'.', slash + 1) == std::u16string::npos && !is_file(path))
    path += u"." + default_extension;
  const DWORD flags = d.ofn->Flags;
  // Tested after the extension is added, so the checks and questions below concern the path that
  // will be returned.
  const bool exists = is_file(path);
  const std::u16string shown_name = path.substr(slash + 1);
  if (!d.save && (flags & OFN_FILEMUSTEXIST) && !exists) {
    ask(dlg, d, shown_name + u"\nFile not found.\nCheck the file name and try again.", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // Applies to both dialogs. When opening with OFN_FILEMUSTEXIST also set, a missing file was
  // already refused above and this question isn't reached.
  if ((flags & OFN_CREATEPROMPT) && !exists &&
      ask(dlg, d, shown_name + u"\nThis file does not exist.\nDo you want to create it?",
          MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  if (d.save && (flags & OFN_OVERWRITEPROMPT) && exists &&
      ask(dlg, d, shown_name + u" already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONEXCLAMATION) !=
          IDYES)
    return false;
  d.chosen = path;
  return true;
}

// The caller's record filled from the chosen path; false when it does not
// fit (the error is then set).
bool fill_result(HWND dlg, FileDialog& d) {
  OPENFILENAMEW* ofn = d.ofn;
  const std::u16string& path = d.chosen;
  // The terminator counts: a path of 20 characters needs nMaxFile of at least 21.
  if (path.size() + 1 > ofn->nMaxFile) {
    // As on Windows, the first word of the buffer tells the size needed.
    if (ofn->nMaxFile >= 1) ofn->lpstrFile[0] = static_cast<WCHAR>(std::min<size_t>(path.size() + 1, 0xFFFF));
    d.error = FNERR_BUFFERTOOSMALL;
    return false;
  }
  std::copy(path.begin(), path.end(), reinterpret_cast<char16_t*>(ofn->lpstrFile));
  ofn->lpstrFile[path.size()] = 0;
  const size_t name_offset = path.rfind(u'\\') + 1;
  ofn->nFileOffset = static_cast<WORD>(name_offset);
  ofn->nFileExtension = extension_offset(path, name_offset);
  const std::u16string name = path.substr(name_offset);
  // A title buffer that is missing or too small is skipped without failing the call, since the
  // full path has been delivered.
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > name.size()) {
    std::copy(name.begin(), name.end(), reinterpret_cast<char16_t*>(ofn->lpstrFileTitle));
    ofn->lpstrFileTitle[name.size()] = 0;
  }
  LRESULT sel = SendDlgItemMessageW(dlg, kTypeCombo, CB_GETCURSEL, 0, 0);
  // The combo counts from 0 and nFilterIndex from 1. With no selection the caller's value stays.
  if (sel >= 0) ofn->nFilterIndex = static_cast<DWORD>(sel + 1);
  // Both bits are outputs from here on, so the values the caller passed in are cleared before the
  // real ones are set.
  ofn->Flags &= ~(OFN_READONLY | OFN_EXTENSIONDIFFERENT);
  if (IsDlgButtonChecked(dlg, kReadOnly) == BST_CHECKED) ofn->Flags |= OFN_READONLY;
  const std::u16string default_extension(wide_view(ofn->lpstrDefExt));
  if (!default_extension.empty()) {
    // Offset 0 (a final dot) and an offset equal to the length (no dot) both give an empty
    // extension, which counts as different from the default. Case is ignored: "TXT" matches "txt".
    std::u16string extension = ofn->nFileExtension && ofn->nFileExtension < path.size() ? path.substr(ofn->nFileExtension) : u"";
    if (lstrcmpiW(w(extension), w(default_extension)) != 0) ofn->Flags |= OFN_EXTENSIONDIFFERENT;
  }
  return true;
}

// Fills the controls before the first listing, because list_folder reads the type selection and
// typed pattern through current_patterns.
void init_dialog(HWND dlg, FileDialog& d) {
  SetWindowTextW(dlg, w(d.title));
  HWND combo = GetDlgItem(dlg, kTypeCombo);
  for (const auto& f : d.filters) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.name.c_str()));
  DWORD index = d.ofn->nFilterIndex;
  // nFilterIndex counts from 1; 0 or a number past the last filter selects the first.
  if (index == 0 || index > d.filters.size()) index = 1;
  if (!d.filters.empty()) SendMessageW(combo, CB_SETCURSEL, index - 1, 0);
  if (d.ofn->Flags & OFN_READONLY) CheckDlgButton(dlg, kReadOnly, BST_CHECKED);
  // Limits what the user types, not text set by the program, so a longer scripted path still
  // arrives whole.
  SendDlgItemMessageW(dlg, kNameEdit, EM_LIMITTEXT, MAX_PATH, 0);

  // The name given in the caller's buffer: a folder part lists that folder
  // (unless an initial folder is named), a pattern lists what it matches.
  std::u16string given;
  // Stops at nMaxFile, so a buffer without a terminator isn't read past its end.
  for (DWORD i = 0; i < d.ofn->nMaxFile && d.ofn->lpstrFile[i]; ++i) given += static_cast<char16_t>(d.ofn->lpstrFile[i]);
  std::u16string name = given;
  std::u16string folder(wide_view(d.ofn->lpstrInitialDir));
  if (size_t slash = given.rfind(u'\\'); slash != std::u16string::npos) {
    if (folder.empty()) folder = given.substr(0, slash == 2 ? 3 : slash);
    name = given.substr(slash + 1);
  }
  if (has_wildcards(name)) {
    // Must come before change_folder, whose listing already uses it.
    d.typed_pattern = name;
  }
  WCHAR current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  // An initial folder that doesn't exist leads to the current directory, even when the caller's
  // buffer names a folder of its own.
  if (folder.empty() || !is_folder(folder)) folder = reinterpret_cast<const char16_t*>(current);
  if (!change_folder(dlg, d, folder)) {
    // Last resort, set without a check: if this folder can't be read, the searches fail and the
    // lists stay empty.
    d.folder = u"C:\\";
    list_folder(dlg, d);
  }
  SetDlgItemTextW(dlg, kNameEdit, w(name));
  // Selects the whole name, so typing replaces it.
  SendDlgItemMessageW(dlg, kNameEdit, EM_SETSEL, 0, -1);
}

INT_PTR CALLBACK file_dialog_proc(HWND dlg, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* d = reinterpret_cast<FileDialog*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      d = reinterpret_cast<FileDialog*>(lparam);
      SetWindowLongPtrW(dlg, DWLP_USER, lparam);
      init_dialog(dlg, *d);
      // Posted rather than sent, so that the answer is carried out after initialisation is over
      // and the dialog runs its message loop.
      if (pending_common_dialog_answers()) PostMessageW(dlg, kRunScript, 0, 0);
      SetFocus(GetDlgItem(dlg, kNameEdit));
      // FALSE tells the dialog manager to keep the focus set above instead of choosing a control
      // itself.
      return FALSE;
    }
    case kRunScript: {
      auto answer = next_answer();
      // Another dialog may have taken the answer since the message was posted; this one then stays
      // open for the user.
      if (!answer) return TRUE;
      if (answer->kind == CommonDialogAnswer::Kind::fail) {
        d->error = answer->error ? answer->error : CDERR_DIALOGFAILURE;
        EndDialog(dlg, -1);
      } else if (answer->kind == CommonDialogAnswer::Kind::cancel) {
        SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
      } else {
        SetDlgItemTextW(dlg, kNameEdit, w(answer->path));
        // Goes through the same OK handling as a typed name, so the flag checks and their message
        // boxes apply to scripted paths too.
        SendMessageW(dlg, WM_COMMAND, IDOK, 0);
      }
      return TRUE;
    }
    case WM_COMMAND: {
      // Controls can send notifications before WM_INITDIALOG has stored the pointer.
      if (!d) return FALSE;
      const WORD id = LOWORD(wparam), code = HIWORD(wparam);
      if (id == IDOK) {
        // The end codes are 1 for a delivered path, 0 for cancel and -1 for an error left in
        // d->error; run_file_dialog turns them into the result.
        if (accept_name(dlg, *d)) EndDialog(dlg, fill_result(dlg, *d) ? 1 : -1);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dlg, 0);
        return TRUE;
      }
      if (id == kFileList && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
        LRESULT sel = SendDlgItemMessageW(dlg, kFileList, LB_GETCURSEL, 0, 0);
        // The length excludes the terminator, so this keeps the copy inside the buffer.
        if (sel >= 0 && SendDlgItemMessageW(dlg, kFileList, LB_GETTEXTLEN, sel, 0) < MAX_PATH) {
          WCHAR entry[MAX_PATH + 1] = {};
          SendDlgItemMessageW(dlg, kFileList, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(entry));
          SetDlgItemTextW(dlg, kNameEdit, entry);
          if (code == LBN_DBLCLK) SendMessageW(dlg, WM_COMMAND, IDOK, 0);
        }
        return TRUE;
      }
      if (id == kFolderList && code == LBN_DBLCLK) {
        LRESULT sel = SendDlgItemMessageW(dlg, kFolderList, LB_GETCURSEL, 0, 0);
        // The two extra characters allow for the brackets around a folder name of full length.
        if (sel >= 0 && SendDlgItemMessageW(dlg, kFolderList, LB_GETTEXTLEN, sel, 0) < MAX_PATH + 2) {
          WCHAR entry[MAX_PATH + 3] = {};
          SendDlgItemMessageW(dlg, kFolderList, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(entry));
          std::u16string shown(reinterpret_cast<const char16_t*>(entry));
          change_folder(dlg, *d, join(d->folder, shown.substr(1, shown.size() - 2)));
        }
        return TRUE;
      }
      if (id == kTypeCombo && code == CBN_SELCHANGE) {
        // Otherwise the typed pattern would go on overriding the type just chosen.
        d->typed_pattern.clear();
        list_folder(dlg, *d);
        return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

BOOL run_file_dialog(OPENFILENAMEW* ofn, bool save) {
  CommonDialogRecord record;
  record.kind = save ? CommonDialogRecord::Kind::save : CommonDialogRecord::Kind::open;
  // Every return goes through here, so the thread's extended error, the history record and the
  // return value agree, even when the arguments are refused.
  auto finish = [&](BOOL result, DWORD error) {
    set_extended_error(error);
    record.result = result;
    record.error = error;
    comdlg::record(record);
    return result;
  };
  if (!ofn) return finish(FALSE, CDERR_INITIALIZATION);
  // The shorter Windows NT 4.0 layout of the structure is accepted as well as the full one.
  if (ofn->lStructSize != sizeof(OPENFILENAMEW) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400W)
    return finish(FALSE, CDERR_STRUCTSIZE);
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) return finish(FALSE, CDERR_INITIALIZATION);
  record.owner = ofn->hwndOwner;
  // Taken before the dialog runs, as fill_result changes the caller's flags.
  record.flags = ofn->Flags;

  FileDialog d;
  d.ofn = ofn;
  d.save = save;
  d.title = ofn->lpstrTitle && *ofn->lpstrTitle ? std::u16string(wide_view(ofn->lpstrTitle))
                                                 : (save ? u"Save As" : u"Open");
  d.filters = read_filters(ofn->lpstrFilter);
  record.title = d.title;

  DialogTemplateBuilder t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 280, 134, d.title);
  // A label's mnemonic moves the focus to the next control that can take it, so each label is
  // added before the control it names.
  t.add(ItemClass::static_text, kNameLabel, u"File &name:", SS_LEFT | WS_VISIBLE, 6, 6, 90, 9);
  t.add(ItemClass::edit, kNameEdit, u"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 6, 16, 96, 12);
  t.add(ItemClass::list_box, kFileList, u"",
        LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 6, 32, 96, 68);
  t.add(ItemClass::static_text, 0xFFFF, u"&Folders:", SS_LEFT | WS_VISIBLE, 110, 6, 100, 9);
  // SS_NOPREFIX shows an ampersand in a folder name as it is, not as an underline.
  t.add(ItemClass::static_text, kFolderText, u"", SS_LEFT | SS_NOPREFIX | WS_VISIBLE, 110, 18, 100, 9);
  t.add(ItemClass::list_box, kFolderList, u"",
        LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 110, 32, 100, 68);
  t.add(ItemClass::static_text, kTypeLabel, save ? u"Save as &type:" : u"List files of &type:",
        SS_LEFT | WS_VISIBLE, 6, 104, 96, 9);
  // No CBS_SORT here: the combo's index is used directly as the index into d.filters and for
  // nFilterIndex.
  t.add(ItemClass::combo_box, kTypeCombo, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 6, 114,
        96, 60);
  if (!(ofn->Flags & OFN_HIDEREADONLY))
    t.add(ItemClass::button, kReadOnly, u"&Read only", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 110, 114, 60, 12);
  t.add(ItemClass::button, IDOK, save ? u"&Save" : u"&Open", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 222, 6,
        50, 14);
  t.add(ItemClass::button, IDCANCEL, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 222, 24, 50, 14);

  INT_PTR ended = DialogBoxIndirectParamW(nullptr, t.get(), ofn->hwndOwner, file_dialog_proc,
                                          reinterpret_cast<LPARAM>(&d));
  record.initial_directory = d.folder;
  if (ended == 1) {
    record.path = d.chosen;
    return finish(TRUE, 0);
  }
  // Cancelling also returns FALSE, and the zero extended error is what tells it from a failure.
  if (ended == 0) return finish(FALSE, 0);
  // Also reached when the dialog could not be created; d.error is then still 0.
  return finish(FALSE, d.error ? d.error : CDERR_DIALOGFAILURE);
}

}  // namespace

}  // namespace kemaro::platform::comdlg

BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW lpofn) { return kemaro::platform::comdlg::run_file_dialog(lpofn, false); }
BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW lpofn) { return kemaro::platform::comdlg::run_file_dialog(lpofn, true); }
