// The IP address control driven as a person would: typing digits, dots and
// Backspace into its fields, arrow keys between them. The parent hears
// EN_CHANGE per change and IPN_FIELDCHANGED when a changed field is left;
// the address reads back with the first field in the high byte.
#include "notify-test-support.h"

using kemaro::platform::click_at;
using kemaro::platform::press_key;
using kemaro::platform::type_text;

namespace {

class IpAddressTest : public commctl_test::NotifyTest {
 protected:
  void SetUp() override {
    NotifyTest::SetUp();
    command_lines_ = true;
    describe_ = [](const NMHDR* hdr) -> std::string {
      if (hdr->code != IPN_FIELDCHANGED) return "code " + std::to_string(static_cast<int>(hdr->code));
      const auto* nm = reinterpret_cast<const NMIPADDRESS*>(hdr);
      return "IPN_FIELDCHANGED " + std::to_string(nm->iField) + " " + std::to_string(nm->iValue);
    };
    ip_ = make(WC_IPADDRESSW, u"", WS_TABSTOP, 1017, RECT{10, 10, 170, 32}, WS_EX_CLIENTEDGE);
    take();
  }
  std::string address() {
    DWORD a = 0;
    const LRESULT n = SendMessageW(ip_, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&a));
    return std::to_string(FIRST_IPADDRESS(a)) + "." + std::to_string(SECOND_IPADDRESS(a)) + "." +
           std::to_string(THIRD_IPADDRESS(a)) + "." + std::to_string(FOURTH_IPADDRESS(a)) + " (" +
           std::to_string(n) + ")";
  }
  HWND field(int i) { return GetDlgItem(ip_, i); }
  HWND ip_ = nullptr;
};

const std::string kChange = "WM_COMMAND " + std::to_string(EN_CHANGE) + " 1017";

TEST_F(IpAddressTest, TheAddressGoesInAndOutWithTheFirstFieldHighAndBlankFieldsCounted) {
  EXPECT_TRUE(SendMessageW(ip_, IPM_ISBLANK, 0, 0));
  EXPECT_EQ(address(), "0.0.0.0 (0)");
  SendMessageW(ip_, IPM_SETADDRESS, 0, MAKEIPADDRESS(11, 22, 33, 44));
  EXPECT_EQ(address(), "11.22.33.44 (4)");
  EXPECT_FALSE(SendMessageW(ip_, IPM_ISBLANK, 0, 0));
  // A person empties the third field: it reads 0 and is not counted.
  RECT f{};
  GetClientRect(field(2), &f);
  click_at(field(2), POINT{f.right - 2, f.bottom / 2});  // after the digits
  press_key(VK_BACK);
  press_key(VK_BACK);
  pump();
  EXPECT_EQ(address(), "11.22.0.44 (3)");
  const std::string set_focus = "WM_COMMAND " + std::to_string(EN_SETFOCUS) + " 1017";
  EXPECT_EQ(take(), (std::vector<std::string>{set_focus, kChange, kChange}));
  wchar_t text[8] = {};
  GetWindowTextW(field(0), reinterpret_cast<LPWSTR>(text), 8);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), u"11");
  SendMessageW(ip_, IPM_CLEARADDRESS, 0, 0);
  EXPECT_TRUE(SendMessageW(ip_, IPM_ISBLANK, 0, 0));
  SendMessageW(ip_, IPM_SETADDRESS, 0, MAKEIPADDRESS(11, 22, 33, 44));
  std::vector<std::string> heard = take();
  EXPECT_TRUE(std::find(heard.begin(), heard.end(), "IPN_FIELDCHANGED 0 11") == heard.end());
  for (const std::string& line : heard) EXPECT_NE(line, kChange) << "messages change the fields silently";
}

TEST_F(IpAddressTest, TypingFillsTheFieldsAndMovesOn) {
  struct Case {
    const char* name;
    std::u16string typed;
    std::string address;
  };
  const Case cases[] = {
      {"three digits move on by themselves", u"192168001002", "192.168.1.2 (4)"},
      {"dots move on", u"10.0.0.1", "10.0.0.1 (4)"},
      {"letters are not taken", u"1a2.b3", "12.3.0.0 (2)"},
      {"too large becomes the maximum", u"300", "255.0.0.0 (1)"},
      {"a dot in an empty field stays", u"..7", "7.0.0.0 (1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendMessageW(ip_, IPM_CLEARADDRESS, 0, 0);
    SetFocus(ip_);
    pump();
    EXPECT_EQ(GetFocus(), field(0)) << "the control hands its focus to the first field";
    type_text(c.typed);
    pump();
    EXPECT_EQ(address(), c.address);
    take();
  }
}

TEST_F(IpAddressTest, AChangedFieldIsReportedWhenLeftAndTheParentMayChangeIt) {
  SetFocus(ip_);
  take();
  type_text(u"12.");
  EXPECT_EQ(take(), (std::vector<std::string>{kChange, kChange, "IPN_FIELDCHANGED 0 12"}));
  // Leaving a field that was not changed says nothing.
  press_key(VK_LEFT);  // at the start of field 1: back to the end of field 0
  pump();
  EXPECT_EQ(GetFocus(), field(0));
  EXPECT_TRUE(take().empty());
  // The parent's answer replaces the value.
  after_ = [](const NMHDR* hdr) {
    auto* nm = reinterpret_cast<NMIPADDRESS*>(const_cast<NMHDR*>(hdr));
    if (nm->iField == 0) nm->iValue = 99;
  };
  press_key(VK_BACK);
  type_text(u"7.");
  EXPECT_EQ(take(), (std::vector<std::string>{kChange, kChange, "IPN_FIELDCHANGED 0 17"}));
  EXPECT_EQ(address(), "99.0.0.0 (1)");
  // A range set for a field holds the value in it when the field is left.
  after_ = nullptr;
  SendMessageW(ip_, IPM_SETRANGE, 1, MAKEIPRANGE(10, 20));
  type_text(u"5.");
  EXPECT_EQ(take(), (std::vector<std::string>{kChange, "IPN_FIELDCHANGED 1 10"}));
  EXPECT_EQ(address(), "99.10.0.0 (2)");
}

TEST_F(IpAddressTest, BackspaceAndArrowsCrossTheDots) {
  SetFocus(ip_);
  type_text(u"1.2");
  pump();
  EXPECT_EQ(GetFocus(), field(1));
  press_key(VK_BACK);  // deletes the 2
  press_key(VK_BACK);  // empty field: goes back and deletes the 1
  pump();
  EXPECT_EQ(GetFocus(), field(0));
  EXPECT_EQ(address(), "0.0.0.0 (0)");
  type_text(u"4");
  press_key(VK_RIGHT);  // at the end of field 0: on to field 1
  pump();
  EXPECT_EQ(GetFocus(), field(1));
  type_text(u"5");
  pump();
  EXPECT_EQ(address(), "4.5.0.0 (2)");
  // IPM_SETFOCUS with an index out of range goes to the first blank field.
  SendMessageW(ip_, IPM_SETFOCUS, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(GetFocus(), field(2));
  // Home and End go to the first and the last field.
  press_key(VK_END);
  pump();
  EXPECT_EQ(GetFocus(), field(3));
  press_key(VK_HOME);
  pump();
  EXPECT_EQ(GetFocus(), field(0));
}

// The control is a sunken field however it was made, as on Windows: made
// without WS_EX_CLIENTEDGE it takes that style, so the window system draws
// the two sunken rings around its client area.
TEST_F(IpAddressTest, TheControlIsASunkenFieldWithOrWithoutTheClientEdgeStyle) {
  HWND plain = make(WC_IPADDRESSW, u"", WS_TABSTOP, 1018, RECT{10, 40, 170, 62});
  pump();
  if (const char* shot = std::getenv("KEMARO_IP_SHOT")) kemaro::platform::screenshot(parent_, shot);
  auto rgb = [](int colour) {
    const COLORREF c = GetSysColor(colour);
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  };
  for (HWND ip : {ip_, plain}) {
    EXPECT_TRUE(GetWindowLongPtrW(ip, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    RECT client{};
    GetClientRect(ip, &client);
    EXPECT_EQ(client.right, 160 - 4);
    EXPECT_EQ(client.bottom, 22 - 4);
    const auto shot = kemaro::platform::capture_window(ip);
    ASSERT_EQ(shot.width, 160);
    ASSERT_EQ(shot.height, 22);
    // Dark on the top and left, light on the bottom and right.
    EXPECT_EQ(shot.at(80, 0) & 0xFFFFFF, rgb(COLOR_BTNSHADOW));
    EXPECT_EQ(shot.at(1, 11) & 0xFFFFFF, rgb(COLOR_3DDKSHADOW));
    EXPECT_EQ(shot.at(80, 21) & 0xFFFFFF, rgb(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(shot.at(158, 11) & 0xFFFFFF, rgb(COLOR_3DLIGHT));
  }
}

}  // namespace
