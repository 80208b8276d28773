/*
 * Lets text into the edits loosely and out of them strictly. Attach has to run first: it stores
 * the window handle that the other methods test. On an update the two address fields read the edit
 * and either remember its text or hand the remembered one to Refuse; an empty or half-typed edit
 * passes there. Read makes the strict check, on the edits themselves and not on the remembered
 * copies, and leaves `out` empty when it refuses their content.
 */
#include "address-fields.h"

#include <cstdio>
#include <cstring>

#include "devattr-module.h"

namespace devattr {
namespace {

constexpr UINT kSimpleBeep = 0xFFFFFFFF;

// Takes digits only, so a sign, a blank or an empty text fails. The limit is tested after each
// digit, which also keeps a long text from overflowing `number`: "256" goes 2, 25, 256 and fails.
// `value` is written on success only. Leading zeros pass, "007" giving 7.
bool IsDecimalByte(const char* text, int* value) {
  if (!text[0]) return false;
  int number = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    number = number * 10 + (*c - '0');
    if (number > 255) return false;
  }
  *value = number;
  return true;
}

// An empty text passes, which lets the user empty an edit; Read therefore tests the lengths as
// well.
bool IsHexadecimal(const char* text) {
  for (const char* c = text; *c; ++c) {
    const bool digit = (*c >= '0' && *c <= '9') || (*c >= 'A' && *c <= 'F') || (*c >= 'a' && *c <= 'f');
    if (!digit) return false;
  }
  return true;
}

// Puts `text` back into `edit` with the caret where it was, and beeps.
void Refuse(HWND edit, const char* text) {
  // Read before the text is set, because setting it moves the caret.
  DWORD start = 0, end = 0;
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // Setting the text raises EN_UPDATE again, so `text` must itself pass the caller's check, or the
  // refusal would repeat without end.
  SetWindowTextA(edit, text);
  SendMessageA(edit, EM_SETSEL, end, end);
  MessageBeep(kSimpleBeep);
}

void AddStyle(HWND edit, LONG_PTR style) {
  SetWindowLongPtrA(edit, GWL_STYLE, GetWindowLongPtrA(edit, GWL_STYLE) | style);
}

}  // namespace

// ---- CIpAddressField ------------------------------------------------------------

void CIpAddressField::Attach(HWND dialog, int first_id) {
  m_hDialog = dialog;
  m_nFirstId = first_id;
  for (int part = 0; part < kParts; ++part) {
    HWND edit = Edit(part);
    m_aszLast[part][0] = '\0';
    if (!edit) continue;
    // ES_NUMBER stops typed letters but not pasted ones, so OnUpdate still has to check for
    // digits.
    AddStyle(edit, ES_NUMBER);
    SendMessageA(edit, EM_LIMITTEXT, 3, 0);
    EnableWindow(edit, TRUE);
  }
}

void CIpAddressField::OnUpdate(int id) {
  if (!Owns(id)) return;
  const int part = id - m_nFirstId;
  HWND edit = Edit(part);
  char text[16] = "";
  GetWindowTextA(edit, text, sizeof text);
  int value = 0;
  // Empty text is accepted so that the edit can be cleared. The length test catches what the value
  // test lets by: "0001" is 1, but does not fit the four bytes of a remembered text.
  if (text[0] && (std::strlen(text) > 3 || !IsDecimalByte(text, &value))) {
    Refuse(edit, m_aszLast[part]);
    return;
  }
  CopyText(m_aszLast[part], text, 3);
}

void CIpAddressField::SetText(const char* text) {
  if (!m_hDialog || !text) return;
  int dots = 0;
  for (const char* c = text; *c; ++c) dots += *c == '.';
  if (dots != 3) return;
  const char* at = text;
  for (int part = 0; part < kParts; ++part) {
    const char* dot = std::strchr(at, '.');
    const size_t length = dot ? static_cast<size_t>(dot - at) : std::strlen(at);
    char piece[16] = "";
    CopyText(piece, at, length < sizeof piece - 1 ? length : sizeof piece - 1);
    int value = 0;
    if (!IsDecimalByte(piece, &value)) return;
    char digits[4];
    // Writing the number back drops leading zeros, "010" becoming "10".
    std::snprintf(digits, sizeof digits, "%d", value);
    SetWindowTextA(Edit(part), digits);
    CopyText(m_aszLast[part], digits, 3);
    if (!dot) break;
    at = dot + 1;
  }
}

bool CIpAddressField::Read(char* out, size_t size) const {
  if (!m_hDialog || size == 0) return false;
  out[0] = '\0';
  int values[kParts];
  for (int part = 0; part < kParts; ++part) {
    char text[16] = "";
    GetWindowTextA(Edit(part), text, sizeof text);
    if (!IsDecimalByte(text, &values[part])) return false;
  }
  std::snprintf(out, size, "%d.%d.%d.%d", values[0], values[1], values[2], values[3]);
  return true;
}

void CIpAddressField::Clear() {
  for (int part = 0; part < kParts; ++part) {
    // Forgotten too, or a refusal later on would bring the old address back.
    m_aszLast[part][0] = '\0';
    if (m_hDialog) SetWindowTextA(Edit(part), "");
  }
}

void CIpAddressField::Enable(bool enable) {
  for (int part = 0; part < kParts && m_hDialog; ++part) EnableWindow(Edit(part), enable ? TRUE : FALSE);
}

// ---- CIpxAddressField -----------------------------------------------------------

void CIpxAddressField::Attach(HWND dialog, int network_id) {
  m_hDialog = dialog;
  m_nNetworkId = network_id;
  // Index 0 is the network and 1 the node, as in the remembered texts and the offsets from the
  // first id.
  const int limits[2] = {kNetworkDigits, kNodeDigits};
  for (int i = 0; i < 2; ++i) {
    m_aszLast[i][0] = '\0';
    HWND edit = GetDlgItem(dialog, network_id + i);
    if (!edit) continue;
    AddStyle(edit, ES_UPPERCASE);
    SendMessageA(edit, EM_LIMITTEXT, static_cast<WPARAM>(limits[i]), 0);
  }
}

void CIpxAddressField::OnUpdate(int id) {
  if (!Owns(id)) return;
  const int i = id - m_nNetworkId;
  HWND edit = GetDlgItem(m_hDialog, id);
  char text[64] = "";
  GetWindowTextA(edit, text, sizeof text);
  if (!IsHexadecimal(text)) {
    // The remembered text is used only if it passes the same check, so the update raised by
    // putting it back is not refused in turn.
    Refuse(edit, IsHexadecimal(m_aszLast[i]) ? m_aszLast[i] : "");
    return;
  }
  CopyText(m_aszLast[i], text, sizeof m_aszLast[i] - 1);
}

bool CIpxAddressField::Read(char* out, size_t size) const {
  if (!m_hDialog || size == 0) return false;
  out[0] = '\0';
  char network[64] = "", node[64] = "";
  GetWindowTextA(GetDlgItem(m_hDialog, m_nNetworkId), network, sizeof network);
  GetWindowTextA(GetDlgItem(m_hDialog, m_nNetworkId + 1), node, sizeof node);
  // Exact lengths also rule out empty edits, which IsHexadecimal lets pass. The result takes 8 + 1
  // + 12 characters, so `out` needs 22 bytes.
  if (std::strlen(network) != kNetworkDigits || std::strlen(node) != kNodeDigits) return false;
  if (!IsHexadecimal(network) || !IsHexadecimal(node)) return false;
  std::snprintf(out, size, "%s:%s", network, node);
  return true;
}

void CIpxAddressField::Clear() {
  for (int i = 0; i < 2; ++i) {
    m_aszLast[i][0] = '\0';
    if (m_hDialog) SetWindowTextA(GetDlgItem(m_hDialog, m_nNetworkId + i), "");
  }
}

void CIpxAddressField::Enable(bool enable) {
  for (int i = 0; i < 2 && m_hDialog; ++i)
    EnableWindow(GetDlgItem(m_hDialog, m_nNetworkId + i), enable ? TRUE : FALSE);
}

// ---- CCommunityEdit -------------------------------------------------------------

void CCommunityEdit::Attach(HWND edit, const char* text) {
  m_hEdit = edit;
  CopyText(m_szOpening, text, kLimit);
  if (!edit) return;
  SendMessageA(edit, EM_LIMITTEXT, kLimit, 0);
  SendMessageA(edit, EM_SETPASSWORDCHAR, '*', 0);
  SetWindowTextA(edit, m_szOpening);
}

bool CCommunityEdit::Read(char* out) const {
  out[0] = '\0';
  if (!m_hEdit) return false;
  char text[kLimit + 1] = "";
  GetWindowTextA(m_hEdit, text, sizeof text);
  for (const char* c = text; *c; ++c) {
    // Where char is signed, byte 161 would read as -95 and miss the upper range.
    const auto byte = static_cast<unsigned char>(*c);
    const bool allowed = (byte >= 32 && byte <= 126) || (byte >= 161 && byte <= 223);
    // The lead byte test follows the system's ANSI code page: 177 passes on code page 932, where
    // it is a single katakana, and fails on 936, where it opens a double-byte character.
    if (!allowed || IsDBCSLeadByte(byte)) return false;
  }
  CopyText(out, text, kLimit);
  return true;
}

void CCommunityEdit::Restore() {
  if (!m_hEdit) return;
  // The password character stays whatever the text.
  SendMessageA(m_hEdit, EM_SETPASSWORDCHAR, '*', 0);
  SetWindowTextA(m_hEdit, m_szOpening);
}

}  // namespace devattr
