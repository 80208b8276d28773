// The device sheet's pages: the configuration page (dialog index 5,
// template 501), its variant for models with capability 0x2000000 (index
// 46, template 3580) with the identification dialog (47, template 3520), the
// options page (6, template 503) and the device password check (template
// 538). The pages are tables of the framework; this header names the
// procedures, the item handlers and the helpers other pages and dialogs call.
#pragma once

#include <windows.h>

#include "kemaro/ui/callback-context.h"

struct ControlDescriptor;

// Dialog indexes and templates.
#define DEVICE_CONFIG_PAGE 5
#define DEVICE_CONFIG_TEMPLATE 501
#define DEVICE_EXTRA_PAGE 46
#define DEVICE_EXTRA_TEMPLATE 3580
#define DEVICE_ID_DIALOG 47
#define DEVICE_ID_TEMPLATE 3520
#define DEVICE_OPTIONS_PAGE 6
#define DEVICE_OPTIONS_TEMPLATE 503
#define DEVICE_PASSWORD_TEMPLATE 538

// Settings of the identification (printer data block).
#define SETTING_ID_MODE 5163
#define SETTING_ID_SOURCE_0 5127
#define SETTING_ID_SOURCE_1 5178
#define SETTING_ID_TEXT_0 5121
#define SETTING_ID_TEXT_1 5150
#define SETTING_ID_PROMPT_0 5164
#define SETTING_ID_PROMPT_1 5165
#define SETTING_PASSWORD_SWITCH 5186
#define SETTING_SELECTED_TRAY 8208
#define SETTING_DEVICE_ADDRESS 8209

// Capabilities that change the pages.
#define DEVICE_CAP_ID_DIALOG 0x2000000   // the identification moves into dialog 47; the ID is the user name
#define DEVICE_CAP_USER_HOST_ID 0x1000000  // ID source 0 (user and host names) is offered

// Strings.
#define IDS_DEVICE_ID_MISSING 5191    // OK in dialog 47 with no ID and no prompt
#define IDS_DEVICE_PASSWORD_WRONG 9500

// The procedures of the four table-driven dialogs.
INT_PTR CALLBACK ConfigurationPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ExtraDevicePageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK IdentificationDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK OptionsPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The device password check (template 538, its own procedure; lParam of
// WM_INITDIALOG is the page's CallbackContext). Ends with 1 (right
// password) or 2 (cancelled).
INT_PTR CALLBACK DevicePasswordDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The text setting of an ID source: 36887 (the user and host names made at
// run time), 5121 / 5150, or 36905 (none). `userHostOffered` is capability
// 0x1000000 of the model.
WORD SelectIdTextSetting(LONG mode, LONG source, BOOL userHostOffered);
// The ID made of the job's user name and the computer name ("user\host", or
// the user name alone with `userOnly`), each replaced by "UnknownUser" /
// "UnknownHost" when it fails the character classes (null classes: every
// character passes), cut to `byteLimit` ANSI bytes. `out` holds 260
// characters.
BOOL BuildUserHostText(LPWSTR out, LONG byteLimit, const LONG* allowedSingle, const LONG* allowedDouble,
                       BOOL userOnly);

// ---- the device password ------------------------------------------------------------
//
// The device password is kept only as a salted PBKDF2-HMAC-SHA256 hash in
// the printer data value "DevicePasswordHash" (REG_BINARY); the 26-byte
// password field of the printer data block (offset 4440) stays empty. A
// printer without the value has the empty password.

#define DEVICE_PASSWORD_VALUE u"DevicePasswordHash"
#define DEVICE_PASSWORD_FIELD_OFFSET 4440
#define DEVICE_PASSWORD_FIELD_UNITS 13
#define DEVICE_PASSWORD_MAX_CHARS 12

// Stores the hash of `password` (at most 12 characters; empty removes the
// value) for the printer; the handle must be allowed to write its data.
BOOL StoreDevicePassword(HANDLE printer, LPCWSTR password);
// 1 when `password` is the printer's device password.
BOOL CheckDevicePassword(HANDLE printer, LPCWSTR password);
// A printer data block written by an older driver may hold the password in
// the field (complemented UTF-16): stores it as the hash and clears the
// field. 1 when a password was converted (the caller then stores the
// block), 0 when the field held none or the hash could not be stored (the
// field is left as it was then).
BOOL ConvertDevicePasswordField(HANDLE printer, LPBYTE printerData);

// ---- item handlers -------------------------------------------------------------------

#define DEVICE_ITEM_HANDLER(name)                                                                       \
  LONG name(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam, ControlDescriptor* control, \
            LPVOID params)
DEVICE_ITEM_HANDLER(IdSourceComboItemHandler);
DEVICE_ITEM_HANDLER(IdSourceDialogComboItemHandler);
DEVICE_ITEM_HANDLER(IdTextItemHandler);
DEVICE_ITEM_HANDLER(DeviceDefaultsButtonItemHandler);
DEVICE_ITEM_HANDLER(PasswordSwitchItemHandler);
DEVICE_ITEM_HANDLER(IdentificationDialogActivation);
DEVICE_ITEM_HANDLER(TrayListItemHandler);
DEVICE_ITEM_HANDLER(TrayPaperComboItemHandler);
DEVICE_ITEM_HANDLER(UserTypeNameItemHandler);
DEVICE_ITEM_HANDLER(OptionValueComboItemHandler);
DEVICE_ITEM_HANDLER(GetDeviceInformationItemHandler);
DEVICE_ITEM_HANDLER(DeviceAddressItemHandler);
#undef DEVICE_ITEM_HANDLER
