// The wizard's input fields: an IPv4 address in four edits, an IPX address
// in a network and a node edit, and the SNMP community edit. Each field
// checks what is typed as it changes (EN_UPDATE) and puts the last accepted
// text back, with a beep, when a change is refused.
#pragma once

#include <cstddef>

#include <windows.h>

namespace devattr {

// Four edits with consecutive ids (first id to first id + 3), digits only,
// three characters each, 0 to 255.
class CIpAddressField {
 public:
  static constexpr int kParts = 4;

  // Takes the edits of `dialog` from `first_id`: digits only, three
  // characters, enabled, nothing remembered.
  void Attach(HWND dialog, int first_id);
  bool Owns(int id) const { return m_hDialog && id >= m_nFirstId && id < m_nFirstId + kParts; }
  // EN_UPDATE of edit `id`: a text that is not a number from 0 to 255 is
  // refused (the remembered text comes back, the caret stays, a beep).
  void OnUpdate(int id);
  // A dotted text with exactly three dots fills the edits part by part; a
  // part beyond 255 stops the filling. Any other text changes nothing.
  void SetText(const char* text);
  // "a.b.c.d" into `out` (at least 16 bytes); false when a part is empty.
  bool Read(char* out, size_t size) const;
  void Clear();
  void Enable(bool enable);

 private:
  HWND Edit(int part) const { return GetDlgItem(m_hDialog, m_nFirstId + part); }

  HWND m_hDialog = nullptr;
  int m_nFirstId = 0;
  char m_aszLast[kParts][4] = {};
};

// A network edit (8 hexadecimal digits) and a node edit (12) with
// consecutive ids, both upper case.
class CIpxAddressField {
 public:
  static constexpr int kNetworkDigits = 8;
  static constexpr int kNodeDigits = 12;

  void Attach(HWND dialog, int network_id);
  bool Owns(int id) const { return m_hDialog && (id == m_nNetworkId || id == m_nNetworkId + 1); }
  // EN_UPDATE: a character that is not a hexadecimal digit is refused.
  void OnUpdate(int id);
  // "NETWORK:NODE" into `out`; false unless the network has exactly 8 and
  // the node exactly 12 digits.
  bool Read(char* out, size_t size) const;
  void Clear();
  void Enable(bool enable);

 private:
  HWND m_hDialog = nullptr;
  int m_nNetworkId = 0;
  char m_aszLast[2][32] = {};
};

// The community edit: at most 32 characters, always shown as "*" (the name
// is a password of the printer's SNMP agent, so it is never shown in the
// clear, not even once the edit was emptied and a new name is typed).
class CCommunityEdit {
 public:
  static constexpr int kLimit = 32;

  // Limits the edit, sets the password character and shows `text`, which is
  // remembered as the text the page opened with.
  void Attach(HWND edit, const char* text);
  // The edit's text when every character is one a community may hold (32
  // to 126 or 161 to 223, no lead byte of a double-byte character).
  bool Read(char* out /* kLimit + 1 */) const;
  // Puts the text the page opened with back.
  void Restore();

 private:
  HWND m_hEdit = nullptr;
  char m_szOpening[kLimit + 1] = "";
};

}  // namespace devattr
