// The device password: the check dialog of the password-protected switch
// (template 538) and the store of the password itself.
//
// The password is never kept in a form that gives it back: the printer data
// value "DevicePasswordHash" holds a random salt, an iteration count and the
// PBKDF2-HMAC-SHA256 hash of the password's UTF-16 code units. The 26-byte
// field of the printer data block that older drivers filled with the
// complemented password stays empty; a block that still holds one is
// converted once (ConvertDevicePasswordField).
#include <windows.h>
#include <win/controls.h>
#include <win/ui.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <string>

#include <kemaro/drvcore/devmode-convert.h>
#include <kemaro/drvcore/module-paths.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"
#include "device-pages.h"

namespace {

constexpr DWORD kHashVersion = 1;
constexpr DWORD kIterations = 100000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr LONG kPasswordEdit = 3501;
constexpr LONG kMessageCaption = 265;

// The stored record (REG_BINARY): version, iterations, salt, hash.
struct PasswordHashRecord {
  DWORD version;
  DWORD iterations;
  BYTE salt[kSaltBytes];
  BYTE hash[kHashBytes];
};
static_assert(sizeof(PasswordHashRecord) == 56, "the stored password record is 56 bytes");

// The password's code units, at most 12 of them.
std::u16string Units(LPCWSTR password) {
  std::u16string text = password ? std::u16string(password) : std::u16string();
  if (text.size() > DEVICE_PASSWORD_MAX_CHARS) text.resize(DEVICE_PASSWORD_MAX_CHARS);
  return text;
}

bool Derive(const std::u16string& password, const BYTE* salt, DWORD iterations, BYTE* out) {
  static const char16_t kNothing = 0;
  const char16_t* data = password.empty() ? &kNothing : password.data();
  return PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(data), static_cast<int>(password.size() * sizeof(char16_t)),
                           salt, kSaltBytes, static_cast<int>(iterations), EVP_sha256(), kHashBytes, out) == 1;
}

bool ReadRecord(HANDLE printer, PasswordHashRecord* record, bool* present) {
  *present = false;
  DWORD type = 0, needed = 0;
  const DWORD status = GetPrinterDataW(printer, const_cast<LPWSTR>(DEVICE_PASSWORD_VALUE), &type,
                                       reinterpret_cast<LPBYTE>(record), sizeof(*record), &needed);
  if (status == ERROR_FILE_NOT_FOUND) return true;
  if (status != ERROR_SUCCESS) return false;
  // A value of any other shape is not a password anybody could type: it
  // matches nothing (the switch stays locked) rather than opening it.
  *present = true;
  return type == REG_BINARY && needed == sizeof(*record) && record->version == kHashVersion &&
         record->iterations >= 1000 && record->iterations <= 10000000;
}

// The password a block of an older driver holds in its field: the 13 code
// units with every byte complemented. Empty when the field is all zeros or
// all ones (nothing stored).
std::u16string FieldPassword(const BYTE* printerData) {
  std::u16string text;
  if (!printerData) return text;
  const BYTE* field = printerData + DEVICE_PASSWORD_FIELD_OFFSET;
  for (int i = 0; i < DEVICE_PASSWORD_FIELD_UNITS; ++i) {
    const char16_t unit = static_cast<char16_t>(static_cast<BYTE>(~field[2 * i]) |
                                                (static_cast<BYTE>(~field[2 * i + 1]) << 8));
    if (unit == 0 || unit == 0xFFFF) break;
    text.push_back(unit);
  }
  return text;
}

bool SameUnits(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

void Wipe(std::u16string& text) {
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size() * sizeof(char16_t));
  text.clear();
}

// The check of the dialog: the printer's hash; a field of an older block
// that has not been converted (the sheet could not write the printer)
// still counts.
bool PasswordMatches(CallbackContext* context, const std::u16string& typed) {
  UiSession* ui = context ? GetUiSession(CtxGetWindow(context)) : nullptr;
  LPBYTE printerData = CtxGetPrinterDataBlock(context);
  std::u16string legacy = FieldPassword(printerData);
  bool match = false;
  if (!legacy.empty()) {
    match = SameUnits(legacy, Units(typed.c_str()));
  } else if (ui && ui->printer) {
    match = CheckDevicePassword(ui->printer, typed.c_str()) != FALSE;
  }
  Wipe(legacy);
  return match;
}

}  // namespace

BOOL StoreDevicePassword(HANDLE printer, LPCWSTR password) {
  if (!printer) return FALSE;
  std::u16string text = Units(password);
  if (text.empty()) {
    const DWORD status = DeletePrinterDataW(printer, const_cast<LPWSTR>(DEVICE_PASSWORD_VALUE));
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }
  PasswordHashRecord record{};
  record.version = kHashVersion;
  record.iterations = kIterations;
  bool ok = RAND_bytes(record.salt, kSaltBytes) == 1 && Derive(text, record.salt, record.iterations, record.hash);
  Wipe(text);
  ok = ok && SetPrinterDataW(printer, const_cast<LPWSTR>(DEVICE_PASSWORD_VALUE), REG_BINARY,
                             reinterpret_cast<LPBYTE>(&record), sizeof(record)) == ERROR_SUCCESS;
  OPENSSL_cleanse(&record, sizeof(record));
  return ok ? TRUE : FALSE;
}

BOOL CheckDevicePassword(HANDLE printer, LPCWSTR password) {
  if (!printer) return FALSE;
  PasswordHashRecord record{};
  bool present = false;
  if (!ReadRecord(printer, &record, &present)) return FALSE;
  std::u16string text = Units(password);
  bool match = false;
  if (!present) {
    match = text.empty();  // no password set: the empty one
  } else {
    BYTE hash[kHashBytes] = {};
    match = Derive(text, record.salt, record.iterations, hash) && CRYPTO_memcmp(hash, record.hash, kHashBytes) == 0;
    OPENSSL_cleanse(hash, sizeof(hash));
  }
  Wipe(text);
  return match ? TRUE : FALSE;
}

BOOL ConvertDevicePasswordField(HANDLE printer, LPBYTE printerData) {
  if (!printer || !printerData) return FALSE;
  std::u16string legacy = FieldPassword(printerData);
  BYTE* field = printerData + DEVICE_PASSWORD_FIELD_OFFSET;
  bool filled = false;
  for (int i = 0; i < 2 * DEVICE_PASSWORD_FIELD_UNITS; ++i) filled = filled || field[i] != 0;
  if (!filled) return FALSE;
  // A field of all ones is the complemented empty password: nothing to keep.
  if (!legacy.empty() && !StoreDevicePassword(printer, legacy.c_str())) {
    Wipe(legacy);
    return FALSE;
  }
  Wipe(legacy);
  std::memset(field, 0, 2 * DEVICE_PASSWORD_FIELD_UNITS);
  return TRUE;
}

INT_PTR CALLBACK DevicePasswordDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(window, DWLP_USER, lParam);
      SendDlgItemMessageW(window, kPasswordEdit, EM_LIMITTEXT, DEVICE_PASSWORD_MAX_CHARS, 0);
      return TRUE;
    case WM_COMMAND: {
      const WORD id = LOWORD(wParam);
      if (id == IDOK || id == UI_ID_OK_BUTTON) {
        auto* context = reinterpret_cast<CallbackContext*>(GetWindowLongPtrW(window, DWLP_USER));
        WCHAR typed[DEVICE_PASSWORD_MAX_CHARS + 1] = {};
        GetDlgItemTextW(window, kPasswordEdit, typed, DEVICE_PASSWORD_MAX_CHARS + 1);
        std::u16string text(typed);
        OPENSSL_cleanse(typed, sizeof(typed));
        const bool match = context && PasswordMatches(context, text);
        Wipe(text);
        if (match) {
          EndDialog(window, 1);
        } else {
          ShowStringMessageBox(window, kMessageCaption, nullptr, MB_OK | MB_ICONWARNING, IDS_DEVICE_PASSWORD_WRONG,
                               nullptr);
          HWND edit = GetDlgItem(window, kPasswordEdit);
          SetFocus(edit);
          SendMessageW(edit, EM_SETSEL, 0, -1);
        }
        return TRUE;
      }
      if (id == IDCANCEL || id == UI_ID_CANCEL_BUTTON) {
        EndDialog(window, 2);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}
