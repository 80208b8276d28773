// The settings check at the start of a real sheet: the sample printer's
// Printing Preferences opened through the spooler with a DEVMODE whose
// settings conflict show the check's report once, when the sheet is first
// painted, and OK hands back the resolved settings; a clean DEVMODE shows
// nothing.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/spooler.h>
#include <win/ui.h>

#include <string>
#include <vector>

#include "kemaro/drvcore/ddd-records.h"
#include "kemaro/drvcore/margin-store.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/paper-slots.h"
#include "ui-test-support.h"

using namespace ui_testing;
namespace kp = kemaro::platform;

namespace {

class StartCheckTest : public SamplePrinterTest {
 protected:
  // The Printing Preferences of the sample printer with `in`, closed with
  // OK once its modal loop is idle; the boxes shown until then.
  LONG Preferences(std::vector<BYTE>& in, std::vector<BYTE>& out, std::vector<kp::MessageBoxRecord>* boxes) {
    kp::on_modal_idle(kPreferencesTitle, [boxes](HWND sheet) {
      kp::pump_until_idle();
      *boxes = kp::message_box_history();
      EXPECT_TRUE(kp::click(GetDlgItem(sheet, IDOK)));
    });
    HANDLE printer = Open();
    std::u16string name(kPrinter);
    out.assign(1532, 0);
    return DocumentPropertiesW(nullptr, printer, name.data(), Dm(out), Dm(in),
                               DM_IN_PROMPT | DM_OUT_BUFFER | DM_IN_BUFFER);
  }

  static void Set(std::vector<BYTE>& devmode, WORD id, int value) {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    ASSERT_EQ(DeviceDataGetValue(id, Dm(devmode), nullptr, &type, &length, &slot), 0) << id;
    ASSERT_EQ(SetSettingAs(Dm(devmode), nullptr, id, type, value), 0) << id;
  }
};

TEST_F(StartCheckTest, ConflictingSettingsAreReportedOnceWhenTheSheetOpensAndComeBackResolved) {
  struct Case {
    const char* what;
    bool conflict;
  } const cases[] = {{"an envelope printed on both sides", true}, {"the printer's defaults", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kp::reset_message_boxes();
    std::vector<BYTE> in = DefaultDevmode(Open());
    if (c.conflict) {
      Set(in, 8, 20);
      Set(in, 16, 2);
    }
    std::vector<BYTE> out;
    std::vector<kp::MessageBoxRecord> boxes;
    ASSERT_EQ(Preferences(in, out, &boxes), IDOK);
    if (!c.conflict) {
      EXPECT_TRUE(boxes.empty()) << "a clean start has nothing to say";
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u) << "the report is shown once";
    EXPECT_EQ(boxes[0].text.rfind(u"These settings were changed:\n\t", 0), 0u)
        << std::string(boxes[0].text.begin(), boxes[0].text.end());
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(Setting(out, 16, SETTING_TYPE_SHORT), 1u) << "one-sided on an envelope";
    EXPECT_EQ(Setting(out, 8, SETTING_TYPE_SHORT), 20u) << "the paper the application chose stays";
  }
}

// A user paper size (from the spooler's form) that is not larger than the
// margins the user stored for it: the sheet's start gives the paper the
// default margins and says so once.
TEST_F(StartCheckTest, AUserPaperNotLargerThanItsMarginsGetsTheDefaultsWhenTheSheetOpens) {
  HANDLE full = Open(PRINTER_ALL_ACCESS);
  ModelHandle* model = ModelOpen(full);
  ASSERT_NE(model, nullptr);
  LPWSTR machinePath = nullptr;
  DddReadRegistryPath(model->model, MODEL_REGISTRY_MACHINE_KEY, &machinePath);
  const LONG stored[4] = {300, 300, 300, 300};
  ASSERT_EQ(WriteUserMargins(full, machinePath, 262, stored, MARGIN_ORDER_1), MARGIN_OK);
  // User paper 1 is 60 mm wide: its left and right margins take it all.
  WCHAR formName[64] = {};
  ASSERT_TRUE(MakeUserDefinedName(0, formName));
  FORM_INFO_1W form{};
  form.pName = formName;
  form.Size = {60000, 297000};
  form.ImageableArea = {0, 0, 60000, 297000};
  if (!SetFormW(full, formName, 1, reinterpret_cast<LPBYTE>(&form)))
    ASSERT_TRUE(AddFormW(full, 1, reinterpret_cast<LPBYTE>(&form))) << GetLastError();

  std::vector<BYTE> in = DefaultDevmode(Open());
  Set(in, 463, 1);  // the user's own margins
  std::vector<BYTE> out;
  std::vector<kp::MessageBoxRecord> boxes;
  ASSERT_EQ(Preferences(in, out, &boxes), IDOK);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind(u"These settings were changed:\n\t", 0), 0u);
  EXPECT_NE(boxes[0].text.find(u" (60 x 297mm) is not larger than its margins. Its margins were set to: 4.6 mm"),
            std::u16string::npos)
      << std::string(boxes[0].text.begin(), boxes[0].text.end());
  LONG margins[4] = {};
  ASSERT_EQ(ReadUserMarginsOrdered(full, machinePath, 262, margins, MARGIN_ORDER_1), MARGIN_OK);
  EXPECT_EQ(std::vector<LONG>(margins, margins + 4), (std::vector<LONG>{46, 46, 46, 46}));
  if (machinePath) GlobalFree(machinePath);
  ModelClose(model);
}

}  // namespace
