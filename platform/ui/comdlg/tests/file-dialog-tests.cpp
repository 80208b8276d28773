/*
 * Checks the open and save file dialogs against the folder tree that the fixture builds under
 * drive_c. Most tests queue an answer, call the dialog and then compare the returned record, the
 * extended error and the recorded history; the last one works the real controls from idle
 * handlers. Queued answers and handlers must be in place before the call, since the dialog runs to
 * its end inside it. Message box history is shared state, so it is cleared between cases where
 * boxes are counted.
 */
#include "comdlg-fixture.h"

#include "win/controls.h"
#include "win/modules.h"

namespace {

using kemaro::platform::CommonDialogAnswer;
using kemaro::platform::common_dialog_history;
using kemaro::platform::find_control;
using kemaro::platform::message_box_history;
using kemaro::platform::on_modal_idle;
using kemaro::platform::script_common_dialog_answers;
using kemaro::platform::script_message_box_answers;

// Pairs of a label and its patterns, each ended by a null. The written \0 at the end and the
// literal's own terminator together form the double null that closes the list. Indexes count from
// 1, so 1 is the ICC profiles and 2 is all files.
constexpr char16_t kFilter[] = u"ICC profiles\0*.icm;*.icc\0All files\0*.*\0";

// ofn.lpstrFile points at the file buffer in this same object, so a copied Request would still
// write into the original's buffer.
struct Request {
  OPENFILENAMEW ofn{};
  WCHAR file[261] = {};
  explicit Request(DWORD flags = 0x20805, const char16_t* initial_dir = u"C:\\colour") {
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = W(kFilter);
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = 261;
    ofn.lpstrInitialDir = W(initial_dir);
    ofn.Flags = flags;
  }
};

TEST_F(CommonDialogTest, ScriptedPathComesBackWithItsOffsets) {
  // Offsets count characters from the start of the full path. In C:\colour\office.icm the name
  // starts at 10, the dot is at 16 and so the extension is at 17. A default extension is added to
  // a name without one, as in favourites.xml, but not to a name that already ends with a dot.
  struct Case {
    bool save;
    const char16_t* typed;
    const char16_t* default_extension;
    const char16_t* path;
    WORD offset, extension;
  } cases[] = {
      {false, u"C:\\colour\\office.icm", nullptr, u"C:\\colour\\office.icm", 10, 17},
      {false, u"photo.ICC", nullptr, u"C:\\colour\\photo.ICC", 10, 16},
      {false, u"sub\\inner.icm", nullptr, u"C:\\colour\\sub\\inner.icm", 14, 20},
      {true, u"favourites", u"xml", u"C:\\colour\\favourites.xml", 10, 21},
      {true, u"noext", nullptr, u"C:\\colour\\noext", 10, 15},  // the end of the path
      {true, u"dotted.", u"xml", u"C:\\colour\\dotted.", 10, 0},  // ends with the dot
  };
  for (const auto& c : cases) {
    // Copies the UTF-16 text character by character into a narrow string, which works because the
    // typed names are plain ASCII.
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    Request r;
    r.ofn.lpstrDefExt = W(c.default_extension);
    script_common_dialog_answers({CommonDialogAnswer::file(c.typed)});
    BOOL ok = c.save ? GetSaveFileNameW(&r.ofn) : GetOpenFileNameW(&r.ofn);
    ASSERT_TRUE(ok);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(U(r.file), c.path);
    EXPECT_EQ(r.ofn.nFileOffset, c.offset);
    EXPECT_EQ(r.ofn.nFileExtension, c.extension);
    // The history records the full path that was returned, not the shorter text that was typed.
    EXPECT_EQ(common_dialog_history().back().path, c.path);
  }
}

TEST_F(CommonDialogTest, TheDialogsChecksRefuseWhatItCouldNotReturn) {
  // Each refusal shows a box and leaves the dialog open; with nothing more
  // to do it ends as cancelled (FALSE with no error).
  struct Case {
    bool save;
    DWORD flags;
    const char16_t* typed;
    // Answers for the message boxes, in the order they appear. An empty list with one expected box
    // means that the box gets no scripted answer.
    std::vector<int> box_answers;
    BOOL result;
    size_t boxes;
  } cases[] = {
      {false, 0x20805, u"C:\\nowhere\\x.icm", {}, FALSE, 1},                            // folder must exist
      {false, 0x20805 | OFN_FILEMUSTEXIST, u"missing.icm", {}, FALSE, 1},               // file must exist
      {false, 0x20805 | OFN_FILEMUSTEXIST, u"office.icm", {}, TRUE, 0},
      {true, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, u"office.icm", {IDNO}, FALSE, 1},  // asked, refused
      {true, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, u"office.icm", {IDYES}, TRUE, 1},
      {false, OFN_CREATEPROMPT, u"new.icm", {IDNO}, FALSE, 1},
      {false, OFN_CREATEPROMPT, u"new.icm", {IDYES}, TRUE, 1},
      {false, 0, u"bad|name", {}, FALSE, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    // Clears the history of the previous case, so that the size checked below counts this case's
    // boxes alone.
    kemaro::platform::reset_message_boxes();
    script_message_box_answers(c.box_answers);
    Request r(c.flags);
    script_common_dialog_answers({CommonDialogAnswer::file(c.typed)});
    BOOL ok = c.save ? GetSaveFileNameW(&r.ofn) : GetOpenFileNameW(&r.ofn);
    EXPECT_EQ(ok, c.result);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(message_box_history().size(), c.boxes);
    // A refused name must not leak into the caller's buffer, which started out empty.
    if (!c.result) EXPECT_EQ(r.file[0], 0);
  }
}

TEST_F(CommonDialogTest, CancelFailuresAndBadRecords) {
  Request cancelled;
  script_common_dialog_answers({CommonDialogAnswer::cancel()});
  EXPECT_FALSE(GetOpenFileNameW(&cancelled.ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // Headless with no script: nobody answers, the dialog ends as cancelled.
  Request unanswered;
  EXPECT_FALSE(GetOpenFileNameW(&unanswered.ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  Request small;
  // The full path C:\colour\office.icm has 20 characters, 21 with its terminator, so 8 cannot hold
  // it. The size needed then comes back in the first element of the buffer in place of a path.
  small.ofn.nMaxFile = 8;
  script_common_dialog_answers({CommonDialogAnswer::file(u"office.icm")});
  EXPECT_FALSE(GetOpenFileNameW(&small.ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  EXPECT_EQ(small.file[0], 21);  // the characters needed, with the end

  Request sized;
  sized.ofn.lStructSize = 100;
  EXPECT_FALSE(GetSaveFileNameW(&sized.ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
  // The shorter record of older Windows versions is accepted too, so the size check is not a plain
  // comparison with sizeof.
  sized.ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  script_common_dialog_answers({CommonDialogAnswer::file(u"x.icm")});
  EXPECT_TRUE(GetSaveFileNameW(&sized.ofn));

  Request failing;
  // A scripted failure code must come out of CommDlgExtendedError unchanged, together with a FALSE
  // result.
  script_common_dialog_answers({CommonDialogAnswer::failure(CDERR_MEMALLOCFAILURE)});
  EXPECT_FALSE(GetOpenFileNameW(&failing.ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_MEMALLOCFAILURE));

  HMODULE module = LoadLibraryW(W(u"comdlg32.dll"));
  ASSERT_NE(module, nullptr);
  // Looking the function up by name must give the same address as linking to it, so both ways run
  // the same code.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, "GetOpenFileNameW")),
            reinterpret_cast<void*>(&GetOpenFileNameW));
  FreeLibrary(module);
}

// Reads every line of a list box in display order. LB_GETTEXT takes no buffer length, so an item
// has to fit in 300 characters with its terminator.
std::vector<std::u16string> list_items(HWND list) {
  std::vector<std::u16string> items;
  LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR text[300] = {};
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    items.push_back(U(text));
  }
  return items;
}

TEST_F(CommonDialogTest, APersonPicksAFileTypeFolderAndName) {
  Request r(OFN_PATHMUSTEXIST | OFN_NONETWORKBUTTON);  // the read-only box shown, unchecked
  r.ofn.lpstrTitle = W(u"Open Color Profile");
  std::vector<std::u16string> files_first, files_all, folders, files_inner;
  // Two handlers wait for the same title. The second carries on in the state the first one left,
  // with the second file type chosen, which is why nFilterIndex comes back as 2.
  on_modal_idle(u"Open Color Profile", [&](HWND dlg) {
    files_first = list_items(find_control(dlg, "1120"));
    folders = list_items(find_control(dlg, "1121"));
    shoot(dlg, "file-dialog.png");
    // The second file type lists every file.
    HWND types = find_control(dlg, "1136");
    kemaro::platform::click(types);
    kemaro::platform::pump_until_idle();
    // The click has dropped the list down, so Escape closes the list and not the dialog. Down then
    // moves the selection from the first type to the second.
    kemaro::platform::press_key(VK_ESCAPE);
    kemaro::platform::press_key(VK_DOWN);
    kemaro::platform::pump_until_idle();
    files_all = list_items(find_control(dlg, "1120"));
  });
  on_modal_idle(u"Open Color Profile", [&](HWND dlg) {
    // Into the subfolder by a double click on it.
    HWND folder_list = find_control(dlg, "1121");
    RECT item{};
    // A start index of -1 searches from the top of the list; folders are listed in square
    // brackets.
    LRESULT index = SendMessageW(folder_list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"[sub]"));
    ASSERT_GE(index, 0);
    SendMessageW(folder_list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item));
    // Aims a few pixels in from the item's left edge and halfway down its height, in the list
    // box's own coordinates.
    kemaro::platform::double_click_at(folder_list, {item.left + 5, (item.top + item.bottom) / 2});
    kemaro::platform::pump_until_idle();
    files_inner = list_items(find_control(dlg, "1120"));
    // Then a click on the file and Enter.
    HWND file_list = find_control(dlg, "1120");
    // Entering sub has refilled the file list, so item 0 is now inner.icm.
    SendMessageW(file_list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    kemaro::platform::click_at(file_list, {item.left + 5, (item.top + item.bottom) / 2});
    kemaro::platform::pump_until_idle();
    kemaro::platform::click(find_control(dlg, "1040"));  // read only
    kemaro::platform::pump_until_idle();
    kemaro::platform::click(find_control(dlg, "1"));
  });
  ASSERT_TRUE(GetOpenFileNameW(&r.ofn));
  // readme.txt is filtered out, while photo.ICC matches *.icc, so patterns ignore case.
  EXPECT_EQ(files_first, (std::vector<std::u16string>{u"office.icm", u"photo.ICC"}));
  EXPECT_EQ(folders, (std::vector<std::u16string>{u"[..]", u"[sub]"}));
  EXPECT_EQ(files_all, (std::vector<std::u16string>{u"office.icm", u"photo.ICC", u"readme.txt"}));
  EXPECT_EQ(files_inner, (std::vector<std::u16string>{u"inner.icm"}));
  EXPECT_EQ(U(r.file), u"C:\\colour\\sub\\inner.icm");
  EXPECT_EQ(r.ofn.nFilterIndex, 2u);
  EXPECT_TRUE(r.ofn.Flags & OFN_READONLY);
  EXPECT_EQ(common_dialog_history().back().title, u"Open Color Profile");
}

}  // namespace
