// The device information query: the device context of one query, the
// reading of one attribute by name from the device or from the language
// monitor's printer data, and the query as a whole. The rules that turn the
// values into setting values are in device-rules.cpp.
#include "device-query.h"

#include <win/spooler.h>
#include <win/text.h>

#include <cstring>
#include <string>
#include <vector>

#include "devattr-binding.h"
#include "device-rules.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/paper-slots.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/spooler-info.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"
#include "lm-values.h"

namespace {

// The resource string with the language id devattr shows its texts in.
constexpr UINT kLanguageIdString = 5146;
// The longest language-monitor value read (a tray list is a few hundred
// bytes; the monitor is another program, so its size is not trusted).
constexpr DWORD kLmValueLimit = 1u << 20;

// Converts to the ANSI code page in two passes, first for the size and then for the bytes. Null
// and a failed conversion both give an empty string, so callers that must tell null apart test for
// it first.
std::string Narrow(LPCWSTR text) {
  if (!text) return {};
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), bytes, nullptr, nullptr);
  // With a length of -1 the terminator is counted too: "USB" needs 4 bytes, and cutting back to 3
  // keeps the zero out of the string. Otherwise joining a directory and a file name would leave a
  // zero in the middle.
  out.resize(static_cast<size_t>(bytes - 1));
  return out;
}

// The block belongs to the caller and is released with GlobalFree. An empty text still gets a one
// byte block, so null means that the allocation failed.
LPSTR NarrowBlock(const std::string& text) {
  auto* block = static_cast<LPSTR>(GlobalAlloc(GPTR, text.size() + 1));
  if (block) std::memcpy(block, text.c_str(), text.size() + 1);
  return block;
}

// Null stays null instead of becoming an empty block, which lets BuildDevAttrParams treat a name
// it did not get as a failure.
LPSTR NarrowBlock(LPCWSTR text) { return text ? NarrowBlock(Narrow(text)) : nullptr; }

// A printer data value read whole: its size asked first, then the read must
// give exactly that size.
bool ReadPrinterValue(HANDLE printer, const std::u16string& name, std::vector<BYTE>* data) {
  // GetPrinterDataW takes the value name as a writable pointer, so it is given a copy of the const
  // name.
  std::u16string valueName(name);
  DWORD type = 0, needed = 0;
  DWORD status = GetPrinterDataW(printer, valueName.data(), &type, nullptr, 0, &needed);
  // A call without a buffer normally answers ERROR_MORE_DATA along with the size; ERROR_SUCCESS is
  // accepted as well, for a value with no bytes.
  if (status != ERROR_MORE_DATA && status != ERROR_SUCCESS) return false;
  // Tested before the buffer is allocated, so a huge reported size costs no memory. 1048576 bytes
  // still pass, one more does not.
  if (needed > kLmValueLimit) return false;
  data->assign(needed, 0);
  DWORD got = 0;
  status = GetPrinterDataW(printer, valueName.data(), &type, data->empty() ? nullptr : data->data(), needed, &got);
  // The value can change between the two calls. If it grew the second call fails, and if it shrank
  // got differs from needed, so a half filled buffer is not handed to a parser.
  return status == ERROR_SUCCESS && got == needed;
}

// "LM_InputTray" read and checked (the count must not say "no data").
bool ReadLmInputTray(HANDLE printer, std::vector<BYTE>* data, LmInputTray* tray) {
  return ReadPrinterValue(printer, u"LM_InputTray", data) &&
         ParseLmInputTray(data->data(), static_cast<DWORD>(data->size()), tray);
}

// An exact comparison that respects letter case. The name must not be null, which
// DevAttrQueryValue has checked before either query function runs.
bool NameIs(LPCWSTR name, const char16_t* expected) { return std::u16string_view(name) == expected; }

// Answers from the language monitor in four steps: values computed from the tray list, plain tray
// fields, the media type as text, and last a printer data value of the attribute's own. The order
// matters, because a name handled earlier must not reach the generic read at the end.
BOOL QueryMonitorValue(int kind, HANDLE printer, LPCWSTR name, WORD index, LPVOID out) {
  // The same storage seen as a LONG; it may be written only where the result is a number, since
  // for the text kind out is a character buffer.
  auto* number = static_cast<LONG*>(out);
  std::vector<BYTE> data;
  LmInputTray tray{};
  if (NameIs(name, u"InputTrayMaxCapacityLevel")) {
    if (!ReadLmInputTray(printer, &data, &tray)) return FALSE;
    *number = LmCapacityLevel(&tray, index);
    return TRUE;
  }
  // Both names share one computation on the number of trays and differ only in the 1 or 2 passed
  // on. The index is not used.
  if (NameIs(name, u"InTrayEx1") || NameIs(name, u"InTrayEx2")) {
    if (!ReadLmInputTray(printer, &data, &tray)) return FALSE;
    *number = InTrayExtension(tray.count, NameIs(name, u"InTrayEx1") ? 1 : 2);
    return TRUE;
  }
  struct Field {
    const char16_t* name;
    int field;  // -1: the count
  };
  // Maps attribute names to columns of the tray list. A further plain number needs just a row
  // here, as long as LmTrayFieldAt knows its field.
  static constexpr Field kFields[] = {
      {u"NumberOfInputTray", -1},
      {u"InputTrayIndex", LM_FIELD_TRAY_NUMBER},
      {u"InputTrayMediaDirection", LM_FIELD_MEDIA_DIRECTION},
      {u"InputTrayMediaDimFeedDirChosen", LM_FIELD_FEED_DIMENSION},
      {u"InputTrayMediaDimXFeedDirChosen", LM_FIELD_CROSS_DIMENSION},
  };
  for (const Field& f : kFields) {
    if (!NameIs(name, f.name)) continue;
    // The fields in this table are given out as signed integers only; asking with another kind
    // fails before the printer is read.
    if (kind != DEVATTR_KIND_INTEGER || !ReadLmInputTray(printer, &data, &tray)) return FALSE;
    if (f.field < 0) {
      *number = static_cast<LONG>(tray.count);
      return TRUE;
    }
    // Read into a DWORD first, so out keeps its old content when LmTrayFieldAt finds no such tray
    // or field.
    DWORD value = 0;
    if (!LmTrayFieldAt(&tray, index, f.field, &value)) return FALSE;
    *number = static_cast<LONG>(value);
    return TRUE;
  }
  if (NameIs(name, u"InputTrayMediaType")) {
    DWORD code = 0;
    if (kind != DEVATTR_KIND_TEXT || !ReadLmInputTray(printer, &data, &tray) ||
        !LmTrayFieldAt(&tray, index, LM_FIELD_MEDIA_TYPE, &code))
      return FALSE;
    // The list holds a numeric code, which is turned into a name here. The copy is cut to 255
    // characters and a terminator if need be.
    lstrcpynW(static_cast<LPWSTR>(out), LmMediaTypeName(code), DEVATTR_TEXT_CHARS);
    return TRUE;
  }
  // Any other attribute: the monitor's value of its own, read by kind.
  if (!ReadPrinterValue(printer, u"LM_" + std::u16string(name), &data)) return FALSE;
  // Exactly one of the last two arguments is set, matching the kind: the text buffer for texts,
  // the number for the rest.
  if (kind == DEVATTR_KIND_TEXT)
    return ParseLmTypedValue(kind, data.data(), static_cast<DWORD>(data.size()), nullptr, static_cast<LPWSTR>(out));
  return ParseLmTypedValue(kind, data.data(), static_cast<DWORD>(data.size()), number, nullptr);
}

// The counterpart of QueryMonitorValue for an open device context. Computed names are handled
// first, through further queries, and any other name goes to the export that fits the kind.
BOOL QueryDeviceValue(int kind, LPVOID device, LPCWSTR name, WORD index, LPVOID out) {
  auto* number = static_cast<LONG*>(out);
  if (NameIs(name, u"InputTrayMaxCapacityLevel")) {
    LONG capacity = 0;
    WCHAR model[DEVATTR_TEXT_CHARS];
    // These calls come back into this function, since a null printer selects the device again. The
    // recursion ends after one level because neither inner name is a computed one.
    if (!DevAttrQueryValue(DEVATTR_KIND_INTEGER, nullptr, device, u"InputTrayMaxCapacityInSheets", index, &capacity) ||
        !DevAttrQueryValue(DEVATTR_KIND_TEXT, nullptr, device, u"InputTrayModelName", index, model))
      return FALSE;
    *number = DeviceCapacityLevel(capacity, model, index);
    return TRUE;
  }
  if (NameIs(name, u"InTrayEx1") || NameIs(name, u"InTrayEx2")) {
    LONG count = 0;
    // The tray count is a single value for the device, so it is read at index 0 whatever index the
    // caller gave.
    if (!DevAttrQueryValue(DEVATTR_KIND_INTEGER, nullptr, device, u"NumberOfInputTray", 0, &count)) return FALSE;
    *number = InTrayExtension(static_cast<DWORD>(count), NameIs(name, u"InTrayEx1") ? 1 : 2);
    return TRUE;
  }
  const std::string narrow = Narrow(name);
  switch (kind) {
    case DEVATTR_KIND_BOOLEAN: {
      DWORD value = 0;
      if (DevAttrGetValueBoolean(device, narrow.c_str(), index, &value) != 0) return FALSE;
      *number = static_cast<LONG>(value);
      return TRUE;
    }
    case DEVATTR_KIND_INTEGER:
      return DevAttrGetValueInteger(device, narrow.c_str(), index, number) == 0;
    // Callers receive every number as a LONG, so the upper half of the unsigned range turns
    // negative: 4294967295 arrives as -1.
    case DEVATTR_KIND_UINTEGER: {
      DWORD value = 0;
      if (DevAttrGetValueUInteger(device, narrow.c_str(), index, &value) != 0) return FALSE;
      *number = static_cast<LONG>(value);
      return TRUE;
    }
    case DEVATTR_KIND_TEXT: {
      char text[256] = {};
      if (DevAttrGetValueString(device, narrow.c_str(), index, text) != 0) return FALSE;
      // Ends the text even if the export filled all 256 bytes, because the conversion below reads
      // up to the terminator.
      text[sizeof text - 1] = 0;
      WCHAR wide[DEVATTR_TEXT_CHARS + 1] = {};
      // The result goes to a local buffer first, so a failed conversion leaves the caller's text
      // alone. The units returned include the terminator: "ABC" gives 4.
      const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, DEVATTR_TEXT_CHARS + 1);
      if (units <= 0 || units > DEVATTR_TEXT_CHARS) return FALSE;  // 255 characters and the terminator at most
      // Copies just the converted units, so whatever the caller had behind the terminator remains
      // there.
      std::memcpy(out, wide, static_cast<size_t>(units) * sizeof(WCHAR));
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Makes a list of one record holding the device's network address. The caller owns the record and
// its text and releases both through FreeTypedSettingValues with a kind that includes texts. Null
// means the read or an allocation failed.
TypedSettingValue* QueryDeviceAddressList(LPVOID device) {
  WCHAR address[DEVATTR_TEXT_CHARS] = {};
  if (!DevAttrQueryValue(DEVATTR_KIND_TEXT, nullptr, device, u"_QVZADC_NetworkAddress", 0, address)) return nullptr;
  auto* record = static_cast<TypedSettingValue*>(GlobalAlloc(GPTR, sizeof(TypedSettingValue)));
  if (!record) return nullptr;
  // The length is in bytes and includes the terminator: "ABC" gives (3 + 1) * 2 = 8. An empty
  // address still makes a record, with a length of 2.
  const DWORD bytes = static_cast<DWORD>((lstrlenW(address) + 1) * sizeof(WCHAR));
  record->value.text = static_cast<LPWSTR>(GlobalAlloc(GPTR, bytes));
  if (!record->value.text) {
    GlobalFree(record);
    return nullptr;
  }
  std::memcpy(record->value.text, address, bytes);
  record->settingId = 8209;
  record->valueType = DQ_TYPE_TEXT;
  record->length = bytes;
  return record;
}

// Compares without regard to ASCII case and independent of the locale. Only text is folded to
// upper case, so expected must be given in capitals. With prefix set "usb001" matches "USB";
// without it the text must end where expected ends.
bool EqualsAscii(LPCWSTR text, const char* expected, bool prefix) {
  size_t i = 0;
  for (; expected[i]; ++i) {
    WCHAR c = text[i];
    if (c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - u'a' + u'A');
    // This also stops a text that is too short: its terminator differs from the next expected
    // character, so nothing behind it is read.
    if (c != static_cast<WCHAR>(expected[i])) return false;
  }
  return prefix || text[i] == 0;
}

}  // namespace

// ---- Attributes -------------------------------------------------------------

BOOL DevAttrQueryValue(int kind, HANDLE printer, LPVOID device, LPCWSTR name, WORD index, LPVOID out) {
  // The query functions use both pointers without testing them again, so callers have to come
  // through here.
  if (!name || !out) return FALSE;
  // A printer handle takes precedence, and the device is then not looked at; it may be null, as it
  // is in QueryDeviceInformation on a local port.
  if (printer) return QueryMonitorValue(kind, printer, name, index, out);
  return QueryDeviceValue(kind, device, name, index, out);
}

// ---- Parameters and sessions ------------------------------------------------

void FreeDevAttrParams(DevAttrParams* params) {
  if (!params) return;
  // Members may be null, as the block starts zeroed and BuildDevAttrParams hands over half built
  // ones when it fails.
  for (LPSTR text : {params->portName, params->modelName, params->devattrPath, params->addressLibrary,
                     params->optionLibrary, params->oidFilter})
    if (text) GlobalFree(text);
  GlobalFree(params);
}

// Gives all six texts or nothing. After a failed step ok stays false, the later steps are skipped,
// and the clean-up near the end runs on both paths. The caller frees the result with
// FreeDevAttrParams.
DevAttrParams* BuildDevAttrParams(ModelHandle* model, LPCWSTR portName, LPCWSTR modelName) {
  if (!model || !model->model || !portName || !modelName) return nullptr;
  auto* params = static_cast<DevAttrParams*>(GlobalAlloc(GPTR, sizeof(DevAttrParams)));
  if (!params) return nullptr;
  bool ok = true;
  params->portName = NarrowBlock(portName);
  params->modelName = NarrowBlock(modelName);
  ok = params->portName && params->modelName;

  WCHAR directory[DRIVER_PATH_CHARS] = {};
  LPWSTR names[3] = {};
  // The order here fixes the meaning of names[0] to names[2] below, so the two must be changed
  // together.
  const WORD kinds[3] = {MODEL_FILE_DEVICE_ATTRIBUTES, MODEL_FILE_PORT_RESOLVER, MODEL_FILE_OPTION_QUERY};
  for (int i = 0; ok && i < 3; ++i) ok = DddReadFileName(model->model, kinds[i], &names[i]) == 0 && names[i];
  if (ok) ok = GetDriverDirectory(directory, sizeof directory) != FALSE;
  if (ok) {
    // Directory and file name are joined as they are, with no separator put between them. Only the
    // attribute library gets a full path; the other two stay as the model names them.
    params->devattrPath = NarrowBlock(Narrow(directory) + Narrow(names[0]));
    params->addressLibrary = NarrowBlock(names[1]);
    params->optionLibrary = NarrowBlock(names[2]);
    ok = params->devattrPath && params->addressLibrary && params->optionLibrary;
  }
  // Outside the ok test on purpose: when the second name fails, the first one is already allocated
  // and still has to go back. The texts kept in params are copies, so they do not depend on these
  // buffers.
  for (LPWSTR name : names)
    if (name) DddFreeBuffer(name);
  LPWSTR filter = nullptr;
  WORD filterBytes = 0;
  if (ok) ok = DddReadTableString(model->model, 37, 0, &filter, &filterBytes) == 0 && filter;
  if (ok) ok = (params->oidFilter = NarrowBlock(filter)) != nullptr;
  // Freed even if the read or the copy failed, as long as a buffer was handed out.
  if (filter) DddFreeBuffer(filter);
  if (!ok) {
    FreeDevAttrParams(params);
    return nullptr;
  }
  return params;
}

// The caller owns the context returned and must end it with DevAttrCloseDevice. Every failure
// after the open closes it first, so null leaves nothing to clean up.
LPVOID DevAttrOpenSession(HWND window, const DevAttrParams* params, WORD mode, LPCWSTR tryAddress) {
  // Must come before the first wrapper call, which fails while no path is kept. As the first path
  // holds for the process, a model with a different library path gets no session.
  if (!params || !SetDevAttrDllName(params->devattrPath)) return nullptr;
  LPVOID device = DevAttrOpenDevice(params->addressLibrary, params->optionLibrary);
  if (!device) return nullptr;
  // Room for four digits and the terminator; LoadStringW cuts a longer resource text to that.
  WCHAR language[5] = {};
  HMODULE resources = GetResourceModule();
  if (!resources || LoadStringW(resources, kLanguageIdString, language, 5) <= 0) {
    DevAttrCloseDevice(device);
    return nullptr;
  }
  WORD languageId = 0;
  // Builds the decimal value digit by digit, "1033" going through 1, 10, 103 and 1033, and stops
  // at the first other character. Four digits give at most 9999, which fits a WORD. A text that
  // starts with no digit leaves 0.
  for (const WCHAR* p = language; *p; ++p) {
    if (*p < u'0' || *p > u'9') break;
    languageId = static_cast<WORD>(languageId * 10 + (*p - u'0'));
  }
  // Both attributes are passed by address as WORD values, and both are set before the device is
  // selected. If the first is refused the second is not tried.
  if (DevAttrSetAttribute(device, "_QVZADC_LangId", &languageId) != 0 ||
      DevAttrSetAttribute(device, "_QVZADC_Mode", &mode) != 0) {
    DevAttrCloseDevice(device);
    return nullptr;
  }
  if (mode == DEVATTR_MODE_ADDRESS && tryAddress) {
    const std::string narrow = Narrow(tryAddress);
    // The status is not looked at, so the selection below goes ahead whether or not the address
    // was accepted.
    DevAttrSetAttribute(device, "_QVZADC_EWSTryAddress", narrow.c_str());
  }
  if (DevAttrSelectDevice(device, window, params->portName, params->modelName, params->oidFilter) != 0) {
    DevAttrCloseDevice(device);
    return nullptr;
  }
  return device;
}

// ---- Records ------------------------------------------------------------------

void FreeTypedSettingValues(LONG kind, DWORD count, TypedSettingValue* records) {
  // The records are one block, and their texts are blocks of their own. Kinds other than the two
  // tested here release the record block alone and leave the texts allocated.
  if (!records) return;
  if (kind == DQ_FREE_WITH_TEXTS || kind == DQ_FREE_TRAYS) {
    for (DWORD i = 0; i < count; ++i)
      if (records[i].valueType == DQ_TYPE_TEXT && records[i].value.text) GlobalFree(records[i].value.text);
  }
  GlobalFree(records);
}

void FreeDeviceQueryResult(DeviceQueryResult* result) {
  if (!result) return;
  // A query that failed midway can be passed in too: the result starts zeroed, so lists that were
  // not reached are null and skipped. The address has no count of its own, hence the 1 or 0.
  FreeTypedSettingValues(DQ_FREE_WITH_TEXTS, result->address ? 1 : 0, result->address);
  FreeTypedSettingValues(DQ_FREE_WITH_TEXTS, result->optionCount, result->options);
  FreeTypedSettingValues(DQ_FREE_TRAYS, result->trayCount, result->trays);
  FreeTypedSettingValues(DQ_FREE_WITH_TEXTS, result->directCount, result->directOptions);
  GlobalFree(result);
}

// Slots count from 1. Slot 0 asks for the number of slots instead, which is written back to slot,
// and is accepted only with all four outputs null. A value above DQ_USER_PAPER_SLOTS is refused.
BOOL GetUserPaperEntry(DWORD* slot, LPBYTE settings, LPBYTE printerData, WORD* code, LONG* width, LONG* height,
                       LPWSTR name) {
  if (!slot) return FALSE;
  if (*slot == 0) {
    if (code || width || height || name) return FALSE;
    *slot = DQ_USER_PAPER_SLOTS;
    return TRUE;
  }
  if (*slot > DQ_USER_PAPER_SLOTS || !settings) return FALSE;
  // The settings are numbered from 0, so slot 1 reads the width, length and name of index 0.
  const WORD index = static_cast<WORD>(*slot - 1);
  LONG w = 0, h = 0;
  if (!ReadSettingLong(settings, printerData, USER_PAPER_WIDTH_SETTING(index), &w) ||
      !ReadSettingLong(settings, printerData, USER_PAPER_LENGTH_SETTING(index), &h))
    return FALSE;
  auto text = reinterpret_cast<LPCWSTR>(GetSettingAs(reinterpret_cast<PDEVMODEW>(settings), printerData,
                                                     USER_PAPER_NAME_SETTING(index), SETTING_TYPE_TEXT));
  if (!text) return FALSE;
  // Outputs are written only after all three settings were read, so a failure changes none of
  // them. Each may be null when the caller does not need it.
  if (code) *code = static_cast<WORD>(UserPaperCode(index));
  if (width) *width = w;
  if (height) *height = h;
  if (name) lstrcpynW(name, text, DQ_USER_PAPER_NAME_CHARS);
  return TRUE;
}

BOOL GetPaperSourcePictureIds(LONG source, TrayPictureIds* ids) {
  // The position in this list, not the source number, picks the pictures. Source 3 stands at k = 2
  // and gets 6147, 6162, 6177, 6192 and 6207, so reordering the list would exchange pictures.
  static constexpr LONG kSources[5] = {1, 269, 3, 270, 271};
  for (WORD k = 0; k < 5; ++k) {
    if (kSources[k] != source) continue;
    // With ids null the function only tells whether the source has pictures.
    if (ids) *ids = {static_cast<WORD>(source), static_cast<WORD>(6145 + k), static_cast<WORD>(6160 + k),
                     static_cast<WORD>(6175 + k), static_cast<WORD>(6190 + k), static_cast<WORD>(6205 + k)};
    return TRUE;
  }
  return FALSE;
}

// ---- The query ------------------------------------------------------------------

BOOL IsLocalBidiPort(HANDLE printer) {
  if (!printer) return FALSE;
  // The block returned is owned here and freed below, after the port name inside it was last used.
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(GetPrinterInfo(printer, 2));
  if (!info) return FALSE;
  BOOL local = FALSE;
  if (LPCWSTR port = info->pPortName) {
    const bool named = EqualsAscii(port, "LPT1:", false) || EqualsAscii(port, "LPT2:", false) ||
                       EqualsAscii(port, "LPT3:", false) || EqualsAscii(port, "USB", true);
    // The port name alone is not enough: bidirectional support must also be enabled for the
    // printer, or the query goes to the device instead.
    local = named && (info->Attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI) != 0;
  }
  GlobalFree(info);
  return local;
}

DeviceQueryResult* QueryDeviceInformation(HWND window, ModelHandle* model, LPCWSTR portName, LPCWSTR modelName,
                                          DWORD userPaperCount, const UserPaperEntry* userPapers) {
  // Stays null unless the window's session has a printer on a local bidirectional port. From here
  // on exactly one source is used: the printer if set, otherwise a device context.
  HANDLE printer = nullptr;
  if (SheetSession* sheet = GetSheetSession(window))
    if (sheet->ui && sheet->ui->printer && IsLocalBidiPort(sheet->ui->printer)) printer = sheet->ui->printer;

  // Built in both cases, so a model without the needed names fails the query even where the
  // printer answers and no device is opened.
  DevAttrParams* params = BuildDevAttrParams(model, portName, modelName);
  if (!params) return nullptr;
  LPVOID device = nullptr;
  if (!printer) {
    device = DevAttrOpenSession(window, params, DEVATTR_MODE_OPTIONS, nullptr);
    // The texts are needed only while the session is opened, so they go at once, before the result
    // is tested.
    FreeDevAttrParams(params);
    if (!device) return nullptr;
  } else {
    FreeDevAttrParams(params);
  }

  auto* result = static_cast<DeviceQueryResult*>(GlobalAlloc(GPTR, sizeof(DeviceQueryResult)));
  bool ok = result != nullptr;
  // Only the device path asks for the address, and there it is required. With a printer
  // result->address stays null, which does not count as a failure.
  if (ok && device) ok = (result->address = QueryDeviceAddressList(device)) != nullptr;
  if (ok)
    ok = MapDeviceOptions(printer, device, model, &result->optionCount, &result->options, &result->directCount,
                          &result->directOptions) != FALSE;
  // Must follow MapDeviceOptions, because the options found there are an input to the tray
  // mapping.
  if (ok)
    ok = MapTrayMedia(printer, device, model, userPaperCount, userPapers, result->optionCount, result->options,
                      &result->trayCount, &result->trays) != FALSE;
  // Closed before the outcome is tested, so success and failure both release the context. No
  // attribute may be read after this.
  if (device) DevAttrCloseDevice(device);
  if (!ok) {
    FreeDeviceQueryResult(result);
    return nullptr;
  }
  return result;
}

// Asks the device even on a local port, unlike QueryDeviceInformation. The address buffer must
// hold DEVATTR_TEXT_CHARS units, as DevAttrQueryValue may fill that many, and is left alone on
// failure.
BOOL QueryDeviceNetworkAddress(HWND window, ModelHandle* model, LPCWSTR portName, LPCWSTR modelName,
                               LPCWSTR tryAddress, LPWSTR address) {
  if (!tryAddress || !address) return FALSE;
  DevAttrParams* params = BuildDevAttrParams(model, portName, modelName);
  if (!params) return FALSE;
  LPVOID device = DevAttrOpenSession(window, params, DEVATTR_MODE_ADDRESS, tryAddress);
  FreeDevAttrParams(params);
  if (!device) return FALSE;
  // The answer is kept in a variable so that the context can be closed before returning, whether
  // the read worked or not.
  const BOOL read = DevAttrQueryValue(DEVATTR_KIND_TEXT, nullptr, device, u"_QVZADC_NetworkAddress", 0, address);
  DevAttrCloseDevice(device);
  return read;
}
