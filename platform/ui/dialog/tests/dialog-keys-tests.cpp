// The keyboard of a modal dialog, driven as a person would: each key is
// pressed at one idle point of the dialog's modal loop and its effect is
// looked at in the next, so every key goes through IsDialogMessage.
#include "dialog-test-support.h"

using namespace dialog_test;
using kemaro::platform::kAlt;
using kemaro::platform::kShift;
using kemaro::platform::press_key;

namespace {

// The same 100 is given to script, which finds the dialog by its resource id.
const LPCWSTR kOrderForm = MAKEINTRESOURCEW(100);

struct Key {
  UINT vk;
  UINT modifiers;
};

// One row: the keys pressed, the control that has the focus afterwards and
// the commands the dialog got meanwhile ("command <id> <code>").
struct Row {
  const char* what;
  std::vector<Key> keys;
  int focus;
  std::vector<std::string> commands;
};

class DialogKeysTest : public DialogTest {
 protected:
  // Runs the rows in one modal dialog; each row's result is checked at the
  // idle point after its keys.
  void run(const std::vector<Row>& rows, const std::function<void(HWND)>& before = nullptr) {
    // For n rows there are n + 2 steps: this opening one, then n + 1 that check row i - 1 and
    // press the keys of row i. The first of those has nothing to check, and the last presses
    // nothing and ends the dialog.
    std::vector<std::function<void(HWND)>> steps;
    steps.push_back([this, before](HWND dlg) {
      ASSERT_EQ(GetFocus(), GetDlgItem(dlg, 1001));
      if (before) before(dlg);
      // Drops what was logged while the dialog was created, so the first row sees only its own
      // commands.
      events().clear();
    });
    for (size_t i = 0; i <= rows.size(); ++i) {
      // The rows are held by reference: the steps run inside DialogBoxParamW below, while the
      // caller's list still exists.
      steps.push_back([this, &rows, i](HWND dlg) {
        if (i > 0) {
          const Row& row = rows[i - 1];
          EXPECT_EQ(GetDlgCtrlID(GetFocus()), row.focus) << row.what;
          std::vector<std::string> commands;
          // Focus, style and selection lines are left out, so a row lists only its "command" and
          // "help" events.
          for (const auto& e : events())
            if (e.rfind("command", 0) == 0 || e.rfind("help", 0) == 0) commands.push_back(e);
          EXPECT_EQ(commands, row.commands) << row.what;
          events().clear();
        }
        if (i == rows.size()) {
          EndDialog(dlg, 1);
          return;
        }
        for (const Key& k : rows[i].keys) press_key(k.vk, k.modifiers);
      });
    }
    // The steps must be set before the dialog opens, as DialogBoxParamW returns only when it has
    // ended.
    script(100, steps);
    // The 1 comes from the last step; another value means the dialog ended earlier or was not
    // created.
    EXPECT_EQ(DialogBoxParamW(module_, kOrderForm, main_, dialog_proc, 0), 1);
    EXPECT_TRUE(kemaro::platform::stall_history().empty());
  }
};

// Each row goes on from the focus the row before left, starting at the edit, 1001. A row therefore
// can't be moved or removed without changing those after it.
TEST_F(DialogKeysTest, TabAndShiftTabWalkTheTabStops) {
  run({
      {"Tab: the first radio button", {{VK_TAB, 0}}, 1002, {}},
      {"Tab: the list (the other radios are no stops)", {{VK_TAB, 0}}, 1006, {}},
      {"Tab: OK", {{VK_TAB, 0}}, IDOK, {}},
      {"Tab: Cancel (a hidden stop is skipped)", {{VK_TAB, 0}}, IDCANCEL, {}},
      {"Tab wraps to the edit", {{VK_TAB, 0}}, 1001, {}},
      {"Shift+Tab: back to Cancel", {{VK_TAB, kShift}}, IDCANCEL, {}},
      {"Shift+Tab: OK", {{VK_TAB, kShift}}, IDOK, {}},
  });
}

// The 0 in "command 1003 0" is BN_CLICKED. In the last row the first Shift+Tab goes from Green to
// Red (1002), the group's only tab stop, and the second to the edit, which keeps the Right key
// because it answers DLGC_WANTARROWS.
TEST_F(DialogKeysTest, ArrowsMoveAndCheckWithinTheRadioGroup) {
  HWND dialog = nullptr;
  run(
      {
          {"Tab to Red", {{VK_TAB, 0}}, 1002, {}},
          {"Down: Green is clicked", {{VK_DOWN, 0}}, 1003, {"command 1003 0"}},
          {"Down: Yellow (Blue is disabled)", {{VK_DOWN, 0}}, 1005, {"command 1005 0"}},
          {"Down wraps to Red", {{VK_DOWN, 0}}, 1002, {"command 1002 0"}},
          {"Up: Yellow", {{VK_UP, 0}}, 1005, {"command 1005 0"}},
          {"Left: Green (Blue is disabled)", {{VK_LEFT, 0}}, 1003, {"command 1003 0"}},
          {"arrows in the edit stay there", {{VK_TAB, kShift}, {VK_TAB, kShift}, {VK_RIGHT, 0}}, 1001, {}},
      },
      [&](HWND dlg) { dialog = dlg; });
}

// With no handler set, dialog_proc only logs WM_COMMAND, so the dialog stays open after Enter and
// Escape and the rows can go on. IDOK is logged as 1 and IDCANCEL as 2.
TEST_F(DialogKeysTest, EnterPressesTheDefaultOrFocusedButtonAndEscapeCancels) {
  run({
      {"Enter in the edit: the default button (OK)", {{VK_RETURN, 0}}, 1001, {"command 1 0"}},
      {"Escape: IDCANCEL", {{VK_ESCAPE, 0}}, 1001, {"command 2 0"}},
      {"Enter on a focused Cancel: Cancel",
       {{VK_TAB, kShift}, {VK_RETURN, 0}},
       IDCANCEL,
       {"command 2 0"}},
      {"Enter on the list: the default button again", {{VK_TAB, kShift}, {VK_TAB, kShift}, {VK_RETURN, 0}}, 1006,
       {"command 1 0"}},
  });
}

// Builds its own steps because run compares focus and commands, not button styles. Each step
// checks the look left by the keys of the step before.
TEST_F(DialogKeysTest, TheDefaultLookFollowsTheFocusedPushButton) {
  std::vector<std::function<void(HWND)>> steps;
  auto look = [](HWND dlg) {
    return std::make_pair(type_of(GetDlgItem(dlg, IDOK)), type_of(GetDlgItem(dlg, IDCANCEL)));
  };
  using Look = std::pair<DWORD, DWORD>;
  // Each pair holds the type of OK first and of Cancel second.
  const Look ok_default{BS_DEFPUSHBUTTON, BS_PUSHBUTTON}, cancel_default{BS_PUSHBUTTON, BS_DEFPUSHBUTTON};
  script(100, {
                  [&](HWND dlg) {
                    EXPECT_EQ(look(dlg), ok_default);
                    press_key(VK_TAB, kShift);  // to Cancel
                  },
                  [&](HWND dlg) {
                    EXPECT_EQ(look(dlg), cancel_default);
                    press_key(VK_TAB, kShift);  // to OK
                  },
                  [&](HWND dlg) {
                    EXPECT_EQ(look(dlg), ok_default);
                    for (int i = 0; i < 4; ++i) press_key(VK_TAB, kShift);  // list, Red, edit, Cancel
                  },
                  [&](HWND dlg) {
                    EXPECT_EQ(look(dlg), cancel_default);
                    // The edit's dialog code has no push button flag, so update_default_look takes
                    // its target from default_id instead of from the focus.
                    press_key(VK_TAB, 0);  // to the edit: the default is OK again
                  },
                  [&](HWND dlg) {
                    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 1001);
                    EXPECT_EQ(look(dlg), ok_default);
                    EndDialog(dlg, 3);
                  },
              });
  EXPECT_EQ(DialogBoxParamW(module_, kOrderForm, main_, dialog_proc, 0), 3);
}

// A plain letter is a mnemonic only where the focused control doesn't ask for characters: the edit
// answers DLGC_WANTCHARS and keeps the Y, while on a radio button the same key clicks 1005.
TEST_F(DialogKeysTest, MnemonicsAndHelp) {
  run({
      {"Alt+G clicks Green", {{'G', kAlt}}, 1003, {"command 1003 0"}},
      {"Alt+N: the label hands the focus to the edit", {{'N', kAlt}}, 1001, {}},
      {"Alt+B: Blue is disabled, nothing happens", {{'B', kAlt}}, 1001, {}},
      {"a letter in the edit is typed, not a mnemonic", {{'Y', 0}}, 1001, {}},
      {"Tab to a radio, then a plain letter is its mnemonic", {{VK_TAB, 0}, {'Y', 0}}, 1005, {"command 1005 0"}},
      {"F1: WM_HELP for the focused control", {{VK_F1, 0}}, 1005, {"help 1005"}},
  });
}

TEST_F(DialogKeysTest, EnterAndEscapeFollowTheDialogsOwnAnswers) {
  // The procedure ends on OK with the edit's text length, on Cancel with 0.
  dialog_handler() = [](HWND h, UINT msg, WPARAM w, LPARAM, INT_PTR*) {
    // Adding 100 keeps an OK with an empty edit (100) apart from a Cancel (0).
    if (msg == WM_COMMAND && LOWORD(w) == IDOK) EndDialog(h, 100 + GetWindowTextLengthW(GetDlgItem(h, 1001)));
    if (msg == WM_COMMAND && LOWORD(w) == IDCANCEL) EndDialog(h, 0);
    // False leaves the answer to dialog_proc, which still returns TRUE for WM_INITDIALOG.
    return false;
  };
  // The text is typed at one idle point and Enter pressed at the next, when the edit holds three
  // characters: 100 + 3 = 103.
  script(100, {[](HWND) { kemaro::platform::type_text(u"abc"); }, [](HWND) { press_key(VK_RETURN); }});
  EXPECT_EQ(DialogBoxParamW(module_, kOrderForm, main_, dialog_proc, 0), 103);
  script(100, {[](HWND) { press_key(VK_ESCAPE); }});
  EXPECT_EQ(DialogBoxParamW(module_, kOrderForm, main_, dialog_proc, 0), 0);
  // WM_CLOSE (the caption's close box) is Cancel too.
  script(100, {[](HWND dlg) { PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0); }});
  // SC_CLOSE leads to WM_CLOSE, for which the default processing posts WM_COMMAND with IDCANCEL,
  // so the handler ends the dialog with 0 as it does for Escape.
  EXPECT_EQ(DialogBoxParamW(module_, kOrderForm, main_, dialog_proc, 0), 0);
  EXPECT_TRUE(kemaro::platform::stall_history().empty());
}

}  // namespace
