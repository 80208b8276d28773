/*
 * Drives ChooseColorW from both ends: with answers scripted in advance, and with simulated clicks
 * and typing on the dialog itself. Each request starts from a known colour and an all-white custom
 * palette, so whatever the dialog writes back stands out. Answers and idle handlers have to be
 * queued before the call, because ChooseColorW does not return until the dialog has ended.
 */
#include "comdlg-fixture.h"

#include "win/controls.h"
#include "win/dialog.h"

namespace {

using kemaro::platform::CommonDialogAnswer;
using kemaro::platform::find_control;
using kemaro::platform::on_modal_idle;
using kemaro::platform::script_common_dialog_answers;

// cc.lpCustColors points into this same object, so use it where it was built: a copy would still
// point at the first object's palette.
struct ColourRequest {
  CHOOSECOLORW cc{};
  COLORREF custom[16] = {};
  explicit ColourRequest(DWORD flags = CC_RGBINIT | CC_FULLOPEN, COLORREF initial = RGB(1, 2, 3)) {
    for (int i = 0; i < 16; ++i) custom[i] = RGB(255, 255, 255);
    cc.lStructSize = sizeof cc;
    cc.rgbResult = initial;
    cc.lpCustColors = custom;
    cc.Flags = flags;
  }
};

TEST_F(CommonDialogTest, ScriptedColourGoesThroughTheFields) {
  ColourRequest r;
  script_common_dialog_answers({CommonDialogAnswer::colour_of(RGB(10, 200, 30), true)});
  ASSERT_TRUE(ChooseColorW(&r.cc));
  EXPECT_EQ(r.cc.rgbResult, RGB(10, 200, 30));
  EXPECT_EQ(r.custom[0], RGB(10, 200, 30));  // added to the first custom colour
  EXPECT_EQ(r.custom[1], RGB(255, 255, 255));

  // Cancelling gives FALSE with error 0, which tells it apart from the failures below, and leaves
  // the starting colour in place.
  ColourRequest cancelled;
  script_common_dialog_answers({CommonDialogAnswer::cancel()});
  EXPECT_FALSE(ChooseColorW(&cancelled.cc));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(cancelled.cc.rgbResult, RGB(1, 2, 3));

  ColourRequest bad;
  bad.cc.lStructSize = 40;
  EXPECT_FALSE(ChooseColorW(&bad.cc));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
  // The size is put right again so that the null palette is the one thing left to reject.
  bad.cc.lStructSize = sizeof bad.cc;
  bad.cc.lpCustColors = nullptr;
  EXPECT_FALSE(ChooseColorW(&bad.cc));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_INITIALIZATION));
}

TEST_F(CommonDialogTest, APersonPicksASwatchAndTypesAColour) {
  // Without CC_FULLOPEN the number fields start hidden, which the handler checks before it opens
  // them.
  ColourRequest r(CC_RGBINIT, RGB(0, 0, 0));
  bool fields_hidden_at_first = false;
  UINT red_after_typing = 0;
  uint32_t first_swatch = 0;
  on_modal_idle(u"Color", [&](HWND dlg) {
    fields_hidden_at_first = !IsWindowVisible(GetDlgItem(dlg, 706));
    // The first swatch has the focus and still shows its colour.
    auto first = kemaro::platform::capture_window(GetDlgItem(dlg, 0x2000));
    ASSERT_GT(first.width, 0);
    first_swatch = first.at(first.width / 2, first.height / 2);
    // The red swatch (second row, first column), then the fields opened.
    kemaro::platform::click(GetDlgItem(dlg, 0x2000 + 8));
    kemaro::platform::pump_until_idle();
    kemaro::platform::click(GetDlgItem(dlg, 719));
    kemaro::platform::pump_until_idle();
    shoot(dlg, "colour-dialog.png");
    // Typing more than 255 keeps the field at 255.
    HWND green = GetDlgItem(dlg, 707);
    kemaro::platform::click(green);
    kemaro::platform::pump_until_idle();
    // Selecting the whole text makes the typed digits replace the old value instead of joining it.
    SendMessageW(green, EM_SETSEL, 0, -1);
    kemaro::platform::type_text(u"300");
    kemaro::platform::pump_until_idle();
    // This reads field 706, not the one typed into; the red swatch has set it to 255. That 300
    // became 255 in the green field shows in the final RGB(255, 255, 0).
    red_after_typing = GetDlgItemInt(dlg, 706, nullptr, FALSE);
    kemaro::platform::click(GetDlgItem(dlg, 712));  // add to custom colours
    kemaro::platform::pump_until_idle();
    kemaro::platform::click(GetDlgItem(dlg, IDOK));
  });
  ASSERT_TRUE(ChooseColorW(&r.cc));
  EXPECT_TRUE(fields_hidden_at_first);
  EXPECT_EQ(first_swatch, 0xFF8080u);
  EXPECT_EQ(red_after_typing, 255u);
  EXPECT_EQ(r.cc.rgbResult, RGB(255, 255, 0));
  EXPECT_EQ(r.custom[0], RGB(255, 255, 0));
}

}  // namespace
