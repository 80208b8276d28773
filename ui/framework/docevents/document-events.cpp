// DrvDocumentEvent: GDI calls it in the application's process around each
// printer DC and job of the driver. The events hand the rendering library
// what only the application's side knows (the converted DEVMODE, the
// document and user names, the printer data block, the annotation texts and
// the ready job headers) and draw the stamp and the annotation on the DC.
#include "docevents-internal.h"

#include <windows.h>
#include <win/gdi-print.h>
#include <win/spooler.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/fax-data.h"
#include "kemaro/drvcore/fax-temp-files.h"
#include "kemaro/drvcore/locale-region.h"
#include "kemaro/drvcore/margin-store.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/paper-forms.h"
#include "kemaro/drvcore/pjl-header.h"
#include "kemaro/drvcore/record-store.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/settings-buffers.h"
#include "kemaro/drvcore/trace-log.h"
#include "kemaro/drvcore/user-settings-store.h"
#include "exports/exports-internal.h"
#include "session/session-internal.h"
#include "print-time-auth.h"

namespace {

// These numbers are keys for GetEffectiveSetting, GetSettingAs and SetSettingAs. The code below
// treats a negative answer to a paper, tail, extra-size or destination-count query as unreadable
// and gives up on that step.
constexpr WORD kPaperSize = 8, kDriverExtra = 5, kFaxTempFile = 374, kStoreKindSwitch = 439, kMarginTail = 387,
               kMarginMode = 463, kFaxCountSingle = 379, kFaxCount = 380, kJobType = 336, kPjlHeaders = 1333, kDeviceName = 1,
               kIdMode = 5163, kAskMode0 = 5164, kAskMode1 = 5165, kFaxIdAllowed = 381;
constexpr DWORD kPaperRegionCapability = 0x400000;
// Five SHORTs of 2 bytes: the paper size and four margins. ConvertDevmodeForDc copies exactly this
// many bytes out of a SHORT[5], so the array and this constant must change together.
constexpr DWORD kMarginTailBytes = 10;

// The job data of a started document.
struct JobData {
  // Two parts in one buffer: the DEVMODE in the first DRIVER_DEVMODE_BYTES, then the settings
  // extension that LoadJobExtension fills. The escapes that read and write the settings transfer
  // the whole buffer by its sizeof.
  BYTE settings[FULL_SETTINGS_BUFFER_BYTES];
  BYTE printerData[PRINTER_DATA_BLOCK_BYTES];
  // Sent to the renderer with its full size of 261 characters, not just the used part, so the
  // array length is part of the exchange.
  WCHAR documentName[261];
  WCHAR userName[257];
  AnnotationBlock annotation;
};

// One per printer handle that has a DC.
struct DocEventState {
  // The lookup key: every event after CREATEDCPRE finds its state by this handle.
  HANDLE printer = nullptr;
  DocEventState* next = nullptr;
  HMODULE module = nullptr;  // this library once more, kept while the DC lives
  // Set to 1 by STARTDOCPRE. While it is 0, SendJobDataToRenderer returns success without sending
  // anything, so a DC reset before the first document does no work.
  DWORD jobStarted = 0;
  DWORD faxDriver = 0;
  DWORD documentRunning = 0;
  // Set once the shared-printer warning has been shown; its value is then the input of
  // KESC_STORE_TO_FILE.
  DWORD sharedConfirmed = 0;
  JobData job{};
  // Owned by this state and allocated with GlobalAlloc; only BuildJobHeaderTable fills it, and
  // FreeJobTables releases it.
  BYTE* headerTable = nullptr;
  DWORD headerTableBytes = 0;
  // Fetched from the rendering library at STARTDOCPRE and handed back unchanged with the job data;
  // nothing here looks inside the 12 bytes.
  BYTE overrides[12] = {};
  // Fax destinations for the renderer: this library leaves them empty.
  DWORD faxBlockBytes = 0;
  BYTE* faxBlock = nullptr;
};

// Guards the links of g_states, not the contents of the states.
std::mutex g_listLock;
DocEventState* g_states = nullptr;

template <class... Args>
void Trace(LPCWSTR format, Args... args) {
  // Tracing may change the thread's last error, so it is saved and put back; a caller can still
  // read the error of the call being traced.
  const DWORD error = GetLastError();
  TracePrintf(format, args...);
  SetLastError(error);
}

bool Escape(HDC dc, DWORD code, DWORD inSize, const void* in, DWORD outSize = 0, void* out = nullptr) {
  return SendPrivateEscape(dc, code, inSize, in, outSize, out);
}

PDEVMODEW Settings(DocEventState* state) { return reinterpret_cast<PDEVMODEW>(state->job.settings); }

// Can be called repeatedly: the pointer and the size are cleared together, so a second call finds
// nothing to free and no stale size is left beside a null table.
void FreeJobTables(DocEventState* state) {
  if (state->headerTable) GlobalFree(state->headerTable);
  state->headerTable = nullptr;
  state->headerTableBytes = 0;
}

DocEventState* FindDocEventState(HANDLE printer) {
  // The lock covers the walk alone. The returned pointer is used after it is released, so the code
  // relies on DELETEDC for a printer handle not overlapping other events of that handle.
  std::lock_guard<std::mutex> lock(g_listLock);
  for (DocEventState* s = g_states; s; s = s->next)
    if (s->printer == printer) return s;
  return nullptr;
}

// Adds a state without looking for an existing one, so the caller must first check with
// FindDocEventState. A duplicate would go to the head of the list and hide the older state.
DocEventState* CreateDocEventState(HANDLE printer) {
  auto* state = new (std::nothrow) DocEventState;
  if (!state) return nullptr;
  state->printer = printer;
  WCHAR path[261] = {};
  // Loading the library by its own path raises its reference count. If this fails, module stays
  // null and the state is still usable; DeleteDocEventState then skips the release.
  if (GetModuleFileNameW(GetModuleInstance(), path, 261)) state->module = LoadLibraryW(path);
  std::lock_guard<std::mutex> lock(g_listLock);
  state->next = g_states;
  g_states = state;
  return state;
}

void DeleteDocEventState(HANDLE printer) {
  DocEventState* found = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_listLock);
    // The walk holds a pointer to the link instead of the node, so removing the head (g_states
    // itself) and removing a later node are the same assignment.
    for (DocEventState** link = &g_states; *link; link = &(*link)->next) {
      if ((*link)->printer == printer) {
        found = *link;
        *link = found->next;
        break;
      }
    }
  }
  if (!found) return;
  FreeJobTables(found);
  // Copied out because the state is deleted before the library reference is given back.
  // FreeLibrary comes last, when nothing of the state is needed any more.
  HMODULE module = found->module;
  delete found;
  if (module) FreeLibrary(module);
}

// The paper's form index and its four margins; false when the paper does
// not resolve to a spooler form. The margins are the paper's stored ones
// (the user's own when setting 463 says so), else the defaults.
bool PaperMargins(HANDLE printer, PDEVMODEW settings, LPVOID printerData, SHORT out[5]) {
  const LONGLONG paper = GetEffectiveSetting(settings, printerData, kPaperSize);
  DWORD form = 0;
  // A negative paper must be caught before the cast to DWORD, which would turn it into a huge
  // paper number.
  if (paper < 0 || ResolveFormIndex(printer, static_cast<DWORD>(paper), &form) != 1) return false;
  out[0] = static_cast<SHORT>(form);
  // The defaults go in first and are replaced only when GetPaperMargins answers 0. On its failure
  // the function still returns true, with the right form and default margins.
  for (int i = 1; i < 5; ++i) out[i] = DEFAULT_PAPER_MARGIN;
  const LONGLONG perUser = GetEffectiveSetting(settings, printerData, kMarginMode);
  LONG margins[4];
  if (GetPaperMargins(printer, static_cast<WORD>(form), perUser > 0, margins) == 0)
    for (int i = 0; i < 4; ++i) out[i + 1] = static_cast<SHORT>(margins[i]);
  return true;
}

// The DEVMODE the DC gets: the printer's, with the application's merged,
// and with setting 387 on the paper and its margins after it.
PDEVMODEW ConvertDevmodeForDc(HANDLE printer, PDEVMODEW merged) {
  const LONGLONG tail = GetEffectiveSetting(merged, nullptr, kMarginTail);
  if (tail < 0) return nullptr;
  // Without the tail the DC gets a plain copy. In both cases the block comes from GlobalAlloc,
  // because the CREATEDCPOST and RESETDCPOST events release it with GlobalFree.
  if (tail == 0) {
    auto* out = static_cast<PDEVMODEW>(GlobalAlloc(GPTR, DRIVER_DEVMODE_BYTES));
    if (out) std::memcpy(out, merged, DRIVER_DEVMODE_BYTES);
    return out;
  }
  SHORT margins[5];
  if (!PaperMargins(printer, merged, nullptr, margins)) return nullptr;
  auto* out = static_cast<BYTE*>(GlobalAlloc(GPTR, DRIVER_DEVMODE_BYTES + kMarginTailBytes));
  if (!out) return nullptr;
  std::memcpy(out, merged, DRIVER_DEVMODE_BYTES);
  auto* dm = reinterpret_cast<PDEVMODEW>(out);
  // The recorded extra size must grow by the same 10 bytes that were allocated past the DEVMODE,
  // so that readers of the copy count the tail as part of it. The change is made in the copy;
  // `merged` keeps its old size.
  const LONGLONG extra = GetEffectiveSetting(dm, nullptr, kDriverExtra);
  if (extra < 0 || SetSettingAs(dm, nullptr, kDriverExtra, SETTING_TYPE_WORD, static_cast<int>(extra + 10)) != 0) {
    GlobalFree(out);
    return nullptr;
  }
  // PaperMargins left the form index in slot 0, which is not what the tail carries, so it is
  // overwritten before the copy.
  margins[0] = static_cast<SHORT>(GetEffectiveSetting(merged, nullptr, kPaperSize));
  // The tail carries the paper size itself, then the margins.
  std::memcpy(out + DRIVER_DEVMODE_BYTES, margins, kMarginTailBytes);
  return dm;
}

// CREATEDCPRE and RESETDCPRE: the converted DEVMODE through `out`.
int DocEventCreateDcPre(HANDLE printer, PDEVMODEW application, ULONG outSize, PVOID out) {
  // Works on a zeroed private copy; the application's own DEVMODE is only read.
  std::vector<BYTE> merged(DRIVER_DEVMODE_BYTES);
  // Only an exact total size skips the merge. A DEVMODE of another size is merged over the
  // printer's settings, and without one the printer's settings are fetched alone.
  if (application && application->dmSize + application->dmDriverExtra == DRIVER_DEVMODE_BYTES) {
    // This driver's own DEVMODE: taken as it is, so that every private
    // setting the application chose reaches the DC.
    std::memcpy(merged.data(), application, DRIVER_DEVMODE_BYTES);
  } else {
    const LONG answer = DocumentPropertiesCore(nullptr, printer, nullptr, reinterpret_cast<PDEVMODEW>(merged.data()),
                                               application, application ? DM_IN_BUFFER | DM_OUT_BUFFER : DM_OUT_BUFFER);
    if (answer < 0) return DOCUMENTEVENT_FAILURE;
  }
  PDEVMODEW converted = ConvertDevmodeForDc(printer, reinterpret_cast<PDEVMODEW>(merged.data()));
  // On success the block's ownership passes through `out` to the caller and returns with the
  // matching POST event. When `out` cannot hold a pointer nobody else could free the block, so it
  // is freed here.
  if (out && outSize >= sizeof(PDEVMODEW))
    *static_cast<PDEVMODEW*>(out) = converted;
  else if (converted)
    GlobalFree(converted);
  return DOCUMENTEVENT_SUCCESS;
}

// The settings extension of the job: from the fax temporary file this
// library made, else from the printer's stored records, else the defaults.
void LoadJobExtension(DocEventState* state) {
  // Writes straight into the second part of the job's settings buffer, so the DEVMODE part must
  // already be there: the lookups below read it.
  BYTE* extension = state->job.settings + DRIVER_DEVMODE_BYTES;
  ClearFaxTempFiles();
  auto file = reinterpret_cast<LPCWSTR>(GetSettingAs(Settings(state), state->job.printerData, kFaxTempFile,
                                                     SETTING_TYPE_TEXT));
  // A pipe or any file the library did not register itself is never opened
  // from the DEVMODE an application handed over.
  if (file && *file && IsOwnFaxTempFile(file) &&
      ReadExtensionRecords(state->printer, file, 0, nullptr, extension, nullptr, nullptr))
    return;
  // Setting 439 equal to 1 selects record kind 3, any other value kind 2. If those records cannot
  // be read either, the defaults fill the extension, so the job does not fail here.
  const int kind = GetEffectiveSetting(Settings(state), state->job.printerData, kStoreKindSwitch) == 1 ? 3 : 2;
  if (ReadExtensionRecords(state->printer, nullptr, kind, nullptr, extension, nullptr, nullptr)) return;
  GetDefaultExtension(state->printer, extension);
}

// The print-time identification: when the prompt switch of the current
// identification mode is on, the dialog runs on a copy of the job's
// settings and printer data block. OK takes the copy over and keeps the
// user's entries in the user setting record, without the passwords and the
// account, which belong to this job only. 1, or -1 when the user cancelled.
int RunPrintTimeAuthDialog(DocEventState* state, ModelHandle* model) {
  LPBYTE settings = state->job.settings, printerData = state->job.printerData;
  const LONGLONG mode = GetEffectiveSetting(Settings(state), printerData, kIdMode);
  // Each kind of mode has its own prompt switch: a mode above 0 asks setting 5165, mode 0 or an
  // unreadable mode asks 5164.
  const LONGLONG ask = GetEffectiveSetting(Settings(state), printerData, mode > 0 ? kAskMode1 : kAskMode0);
  if (ask != 1) return DOCUMENTEVENT_SUCCESS;
  // The dialog edits copies, so Cancel needs no undo: the job's buffers are written only in the OK
  // branch.
  std::vector<BYTE> settingsCopy(settings, settings + FULL_SETTINGS_BUFFER_BYTES);
  std::vector<BYTE> printerDataCopy(printerData, printerData + PRINTER_DATA_BLOCK_BYTES);
  PrintTimeAuthData data{};
  data.printer = state->printer;
  data.settings = settingsCopy.data();
  data.printerData = printerDataCopy.data();
  data.model = model;
  // The choice is locked only for a fax driver whose setting 381 is not 1. This needs
  // state->faxDriver, so KESC_FAX_DRIVER must be answered before this function runs.
  data.choiceLock = state->faxDriver && GetEffectiveSetting(Settings(state), printerData, kFaxIdAllowed) != 1;
  data.modeFlag = mode == 0 ? 1 : 0;
  const INT_PTR answer = ShowPrintTimeAuthDialog(GetActiveWindow(), &data);
  int result = DOCUMENTEVENT_FAILURE;
  if (answer == 1) {
    std::memcpy(settings, settingsCopy.data(), settingsCopy.size());
    std::memcpy(printerData, printerDataCopy.data(), printerDataCopy.size());
    BYTE record[USER_SETTING_RECORD_BYTES] = {};
    BuildUserSettingInfo(state->printer, printerData, record);
    // Must stand between building and writing the record: BuildUserSettingInfo takes the entries
    // from the job's printer data, which by now holds what the user typed.
    ClearJobOnlyAuthFields(record);
    WriteUserSettingInfo(state->printer, record, USER_SETTING_KIND_WHOLE);
    // The stack record is wiped as well, with SecureZeroMemory because an ordinary memset before
    // the end of a variable's life may be optimized away. Keep new early returns out of the
    // stretch between the copies and their wiping.
    SecureZeroMemory(record, sizeof record);
    result = DOCUMENTEVENT_SUCCESS;
  }
  // The copies held the passwords as typed into the dialog.
  SecureZeroMemory(settingsCopy.data(), settingsCopy.size());
  SecureZeroMemory(printerDataCopy.data(), printerDataCopy.size());
  return result;
}

int DocEventStartDocPre(HDC dc, DocEventState* state, const DOCINFOW* info) {
  if (!dc || !state) return DOCUMENTEVENT_FAILURE;
  // A DC can print several documents in turn, so everything of the previous job goes first: its
  // header table, its data and its flags.
  FreeJobTables(state);
  state->job = JobData{};
  state->faxDriver = state->documentRunning = state->sharedConfirmed = 0;
  state->jobStarted = 1;
  // The document start is announced before the settings are asked for; if the first escape fails,
  // the second is not sent.
  if (!Escape(dc, KESC_DOCUMENT_START, sizeof state->jobStarted, &state->jobStarted) ||
      !Escape(dc, KESC_GET_SETTINGS, 0, nullptr, sizeof state->job.settings, state->job.settings))
    return DOCUMENTEVENT_FAILURE;
  if (info && info->lpszDocName) {
    size_t n = 0;
    while (n < 260 && info->lpszDocName[n]) ++n;
    // At most 260 characters are copied into the zeroed 261, so the name is always terminated; a
    // longer one is cut.
    std::memcpy(state->job.documentName, info->lpszDocName, n * sizeof(WCHAR));
  }
  // The handle is closed on every return below, also the failing ones.
  std::unique_ptr<ModelHandle, decltype(&ModelClose)> model(ModelOpen(state->printer), &ModelClose);
  if (!model || !LoadPrinterDataBlock(state->printer, state->job.printerData, model.get()))
    return DOCUMENTEVENT_FAILURE;
  GetDocumentUserName(state->job.userName, 257);
  if (!Escape(dc, KESC_GET_OVERRIDES, 0, nullptr, sizeof state->overrides, state->overrides))
    return DOCUMENTEVENT_FAILURE;
  // Comes after both the settings and the printer data block are loaded, since it looks up
  // settings 374 and 439 in them, and before the dialog, whose copy must include the extension.
  LoadJobExtension(state);
  if (!Escape(dc, KESC_FAX_DRIVER, 0, nullptr, sizeof state->faxDriver, &state->faxDriver))
    return DOCUMENTEVENT_FAILURE;
  const int asked = RunPrintTimeAuthDialog(state, model.get());
  // The escape stands first in the condition, so the settings go back to the library even when the
  // user cancelled; the cancel then fails the event.
  if (!Escape(dc, KESC_SET_SETTINGS, sizeof state->job.settings, state->job.settings) ||
      asked != DOCUMENTEVENT_SUCCESS)
    return DOCUMENTEVENT_FAILURE;
  // Built last, so the texts come from the settings and printer data as the dialog left them.
  if (!FillAnnotationBlock(&state->job.annotation, state->printer, dc, Settings(state), state->job.printerData,
                           state->job.documentName, model.get()))
    return DOCUMENTEVENT_FAILURE;
  return DOCUMENTEVENT_SUCCESS;
}

int DocEventStartPage(HDC dc, DocEventState* state) {
  if (!dc || !state) return DOCUMENTEVENT_FAILURE;
  // The settings are read again for each page, so the margins follow what the library currently
  // holds, not what it held at the start of the document.
  if (!Escape(dc, KESC_GET_SETTINGS, 0, nullptr, sizeof state->job.settings, state->job.settings))
    return DOCUMENTEVENT_FAILURE;
  // Sent as it stands when the paper does not resolve to a form, so the renderer gets a margin
  // record for every page.
  SHORT payload[5] = {256, DEFAULT_PAPER_MARGIN, DEFAULT_PAPER_MARGIN, DEFAULT_PAPER_MARGIN, DEFAULT_PAPER_MARGIN};
  SHORT found[5];
  if (PaperMargins(state->printer, Settings(state), state->job.printerData, found))
    std::memcpy(payload, found, sizeof payload);
  return Escape(dc, KESC_PAGE_MARGINS, sizeof payload, payload) ? DOCUMENTEVENT_SUCCESS : DOCUMENTEVENT_FAILURE;
}

int DocEventEndPage(HDC dc, DocEventState* state, DWORD documentEnd) {
  StampPlacement placement{};
  // Passes in whether this is the document's end and gets back what to draw and where. A failure
  // here or when reading the settings answers success: the page goes on without stamp or
  // annotation.
  if (!Escape(dc, KESC_STAMP_PLACEMENT, sizeof documentEnd, &documentEnd, sizeof placement, &placement))
    return DOCUMENTEVENT_SUCCESS;
  if (!placement.stampAddedPage && !placement.stampThisPage && !placement.annotation) return DOCUMENTEVENT_SUCCESS;
  std::vector<BYTE> settings(FULL_SETTINGS_BUFFER_BYTES);
  if (!Escape(dc, KESC_GET_SETTINGS, 0, nullptr, static_cast<DWORD>(settings.size()), settings.data()))
    return DOCUMENTEVENT_SUCCESS;
  auto* dm = reinterpret_cast<PDEVMODEW>(settings.data());
  int result = DOCUMENTEVENT_SUCCESS;
  bool started = false;
  // Drawn on the page that is still open, so it must come before the StartPage calls below.
  if (placement.stampThisPage) result = DrawStampOnPage(dc, dm, &placement);
  if (placement.stampAddedPage) {
    // At the document's end no page is open, so one is started for the drawing. The stamp and the
    // annotation share it: if the stamp started it, the annotation's test finds `started` set and
    // adds no second page.
    if (documentEnd && !started) started = StartPage(dc) > 0;
    result = DrawStampOnPage(dc, dm, &placement);
  }
  if (placement.annotation) {
    if (documentEnd && !started) started = StartPage(dc) > 0;
    result = DrawPageAnnotation(dc, dm, &placement);
  }
  // Closes only a page opened here; at an ordinary page end `started` is false and the
  // application's own page is left alone.
  if (started) EndPage(dc);
  return result;
}

int DocEventCheckJobStart(HDC dc, DocEventState* state) {
  if (!state || !state->jobStarted) return DOCUMENTEVENT_FAILURE;
  if (!Escape(dc, KESC_DOCUMENT_RUNNING, 0, nullptr, sizeof state->documentRunning, &state->documentRunning))
    return DOCUMENTEVENT_FAILURE;
  // The warning below concerns only a running document whose setting 336 is 1; for others the job
  // goes on at once.
  if (!state->documentRunning || GetEffectiveSetting(Settings(state), state->job.printerData, kJobType) != 1)
    return DOCUMENTEVENT_SUCCESS;
  DWORD needed = 0;
  // The first call has no buffer and is expected to fail; it only reports the size needed. If the
  // printer cannot be queried, the job continues without the question.
  GetPrinterW(state->printer, 2, nullptr, 0, &needed);
  if (!needed) return DOCUMENTEVENT_SUCCESS;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(state->printer, 2, buffer.data(), needed, &needed)) return DOCUMENTEVENT_SUCCESS;
  const DWORD attributes = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->Attributes;
  // Both attributes are required: a printer that is only shared or only a network printer raises
  // no question.
  if (!(attributes & PRINTER_ATTRIBUTE_SHARED) || !(attributes & PRINTER_ATTRIBUTE_NETWORK))
    return DOCUMENTEVENT_SUCCESS;
  WCHAR text[260] = {};
  LoadStringW(GetResourceModule(), 3, text, 260);
  auto caption = reinterpret_cast<LPCWSTR>(GetSettingAs(Settings(state), state->job.printerData, kDeviceName,
                                                        SETTING_TYPE_TEXT));
  const int answer = MessageBoxW(GetActiveWindow(), text, caption, MB_ICONWARNING | MB_OKCANCEL);
  state->sharedConfirmed = 1;
  return answer == IDOK ? DOCUMENTEVENT_SUCCESS : DOCUMENTEVENT_FAILURE;
}

// One ready PJL header per copy or fax destination.
int BuildJobHeaderTable(HDC dc, DocEventState* state) {
  if (!GetEffectiveSetting(Settings(state), state->job.printerData, kPjlHeaders)) return DOCUMENTEVENT_SUCCESS;
  DWORD fax = 0;
  if (!Escape(dc, KESC_FAX_DRIVER, 0, nullptr, sizeof fax, &fax)) return DOCUMENTEVENT_SUCCESS;
  std::unique_ptr<ModelHandle, decltype(&ModelClose)> model(ModelOpen(state->printer), &ModelClose);
  if (!model) return DOCUMENTEVENT_FAILURE;
  DWORD count = 1;
  bool single = true;
  LPBYTE faxRecord = nullptr;
  WORD faxCount = 0;
  if (fax) {
    // With 3 destinations, a nonzero setting 379 gives one header for the range 0 to 2; a zero
    // gives three headers with the ranges 0 to 0, 1 to 1 and 2 to 2.
    single = GetEffectiveSetting(Settings(state), state->job.printerData, kFaxCountSingle) != 0;
    const LONGLONG destinations = GetEffectiveSetting(Settings(state), state->job.printerData, kFaxCount);
    // The destination count sizes the table: it must lie within the fax
    // record's limit.
    if (destinations < 0 || destinations > MAX_FAX_DESTINATIONS) return DOCUMENTEVENT_FAILURE;
    // Without destinations the job gets one header of its own, with no
    // destination range.
    if (destinations == 0) fax = 0;
    else if (!single) count = static_cast<DWORD>(destinations);
    // From here on each exit has to release the fax record, the failing ones included.
    if (fax) faxRecord = ReadFaxRecord(state->printer, 0, nullptr, &faxCount);
  }
  const int bound = PjlHeaderLength(model->model, model->partner);
  // An entry is a LONG length, the header text up to its bound and one more byte. A bound of 0 or
  // less makes the size 0, which JobHeaderTableBytes rejects, so the function fails instead of
  // building empty entries.
  const DWORD entrySize = bound > 0 ? static_cast<DWORD>(bound) + 1 + sizeof(LONG) : 0;
  const DWORD bytes = JobHeaderTableBytes(count, entrySize);
  auto* table = bytes ? static_cast<BYTE*>(GlobalAlloc(GPTR, bytes)) : nullptr;
  if (!table) {
    FreeFaxBuffer(faxRecord);
    return DOCUMENTEVENT_FAILURE;
  }
  // For 2 entries of 100 bytes the entries start at 16 and the trailer at 216; its two DWORDs end
  // at 224, the size JobHeaderTableBytes gives.
  JobHeaderTableHead head{count, entrySize, DWORD{sizeof(JobHeaderTableHead)},
                          static_cast<DWORD>(sizeof(JobHeaderTableHead) + count * entrySize)};
  std::memcpy(table, &head, sizeof head);
  for (DWORD i = 0; i < count; ++i) {
    JobHeaderContext context{};
    context.settings = Settings(state);
    context.printerData = state->job.printerData;
    context.documentName = state->job.documentName;
    context.tjclOn = 1;
    context.printer = state->printer;
    FaxDestinationRange range{};
    if (fax) {
      const LONGLONG destinations = GetEffectiveSetting(Settings(state), state->job.printerData, kFaxCount);
      range.first = static_cast<WORD>(single ? 0 : i);
      range.last = static_cast<WORD>(single ? destinations - 1 : i);
      range.record = faxRecord;
      context.faxRange = &range;
    }
    BYTE* entry = table + head.entriesOffset + i * entrySize;
    // The text goes behind the space for its length, which is known only afterwards. The limit
    // leaves out those 4 bytes, so an entry cannot run into the next one.
    const int written = BuildPjlHeader(model->model, model->partner, &context, entry + sizeof(LONG),
                                       entrySize - sizeof(LONG));
    if (written < 0) {
      GlobalFree(table);
      FreeFaxBuffer(faxRecord);
      return DOCUMENTEVENT_FAILURE;
    }
    const LONG length = written;
    std::memcpy(entry, &length, sizeof length);
    // Read after BuildPjlHeader, since the context was zeroed at the top of the loop. The offsets
    // are gathered behind all entries, in the same order.
    const DWORD booklet = context.bookletOffset;
    std::memcpy(table + head.trailerOffset + i * sizeof(DWORD), &booklet, sizeof booklet);
  }
  FreeFaxBuffer(faxRecord);
  // The old table is replaced only when the new one is complete, so a failure above never leaves a
  // half-built table in the state.
  FreeJobTables(state);
  state->headerTable = table;
  state->headerTableBytes = bytes;
  return DOCUMENTEVENT_SUCCESS;
}

int SendJobDataToRenderer(HDC dc, DocEventState* state) {
  if (!state) return DOCUMENTEVENT_FAILURE;
  if (!state->jobStarted) return DOCUMENTEVENT_SUCCESS;
  // Refreshed first because the headers are built from these settings, and the same buffer is sent
  // back below.
  bool ok = Escape(dc, KESC_GET_SETTINGS, 0, nullptr, sizeof state->job.settings, state->job.settings);
  const int built = BuildJobHeaderTable(dc, state);
  const WORD lock = 0, unlock = 1;
  // In this chain the escape stands before `&& ok`, so an earlier failure does not stop the later
  // ones; `ok` only remembers it. Turning the operands round would skip the remaining escapes,
  // including the unlock at the end.
  ok = Escape(dc, KESC_SETTINGS_LOCK, sizeof lock, &lock) && ok;
  {
    std::unique_ptr<ModelHandle, decltype(&ModelClose)> model(ModelOpen(state->printer), &ModelClose);
    const WORD region = model ? GetPaperRegion(kPaperRegionCapability) : 0;
    // The exception in the chain: without a model there is no region to send, so the escape is
    // skipped and the result is a failure.
    ok = model && Escape(dc, KESC_PAPER_REGION, sizeof region, &region) && ok;
  }
  ok = Escape(dc, KESC_DOCUMENT_NAME, sizeof state->job.documentName, state->job.documentName) && ok;
  ok = Escape(dc, KESC_SET_SETTINGS, sizeof state->job.settings, state->job.settings) && ok;
  ok = Escape(dc, KESC_SET_PRINTER_DATA, sizeof state->job.printerData, state->job.printerData) && ok;
  ok = Escape(dc, KESC_SET_ANNOTATION, sizeof state->job.annotation, &state->job.annotation) && ok;
  ok = Escape(dc, KESC_SET_OVERRIDES, sizeof state->overrides, state->overrides) && ok;
  if (state->sharedConfirmed)
    ok = Escape(dc, KESC_STORE_TO_FILE, sizeof state->sharedConfirmed, &state->sharedConfirmed) && ok;
  // The destinations go only when there are any: the renderer refuses an
  // empty block, and this library keeps none of its own, so a job on a
  // direct-fax model would otherwise never start.
  if (state->faxDriver && state->faxBlockBytes)
    ok = Escape(dc, KESC_FAX_DESTINATIONS, state->faxBlockBytes, state->faxBlock) && ok;
  if (state->headerTable) ok = Escape(dc, KESC_JOB_HEADERS, state->headerTableBytes, state->headerTable) && ok;
  ok = Escape(dc, KESC_SETTINGS_LOCK, sizeof unlock, &unlock) && ok;
  // A failure to build the headers does not keep the other data from being sent; it becomes the
  // answer only here.
  return ok ? built : DOCUMENTEVENT_FAILURE;
}

int DispatchDocumentEvent(HANDLE printer, HDC dc, int event, PVOID in, ULONG outSize, PVOID out) {
  switch (event) {
    case DOCUMENTEVENT_CREATEDCPRE: {
      auto* pre = static_cast<DOCEVENT_CREATEDCPRE*>(in);
      // The input differs by event: CREATEDCPRE passes a structure with the DEVMODE pointer in it,
      // the reset and POST events a pointer to a DEVMODE pointer.
      const int result = DocEventCreateDcPre(printer, pre ? pre->pdm : nullptr, outSize, out);
      if (result != DOCUMENTEVENT_SUCCESS) return result;
      // The state is made here, when the DC is created, and lives until DELETEDC. A handle that
      // already has one keeps it.
      if (!FindDocEventState(printer) && !CreateDocEventState(printer)) return DOCUMENTEVENT_FAILURE;
      return result;
    }
    case DOCUMENTEVENT_RESETDCPRE:
      return DocEventCreateDcPre(printer, in ? *static_cast<PDEVMODEW*>(in) : nullptr, outSize, out);
    case DOCUMENTEVENT_CREATEDCPOST:
    case DOCUMENTEVENT_RESETDCPOST: {
      PDEVMODEW given = in ? *static_cast<PDEVMODEW*>(in) : nullptr;
      // Takes back the block that the matching PRE event handed out through `out`.
      if (given) GlobalFree(given);
      if (event == DOCUMENTEVENT_CREATEDCPOST) return DOCUMENTEVENT_SUCCESS;
      // A reset in the middle of a document may change the settings, so the whole job data is sent
      // again with newly built headers.
      return SendJobDataToRenderer(dc, FindDocEventState(printer));
    }
    case DOCUMENTEVENT_STARTDOCPRE:
      return DocEventStartDocPre(dc, FindDocEventState(printer), in ? *static_cast<DOCINFOW**>(in) : nullptr);
    case DOCUMENTEVENT_STARTPAGE:
      return DocEventStartPage(dc, FindDocEventState(printer));
    case DOCUMENTEVENT_ENDPAGE:
    case DOCUMENTEVENT_ENDDOCPRE:
      if (!dc) return DOCUMENTEVENT_FAILURE;
      return DocEventEndPage(dc, FindDocEventState(printer), event == DOCUMENTEVENT_ENDDOCPRE ? 1 : 0);
    case DOCUMENTEVENT_DELETEDC:
      DeleteDocEventState(printer);
      return DOCUMENTEVENT_SUCCESS;
    case DOCUMENTEVENT_STARTDOCPOST: {
      if (!dc) return DOCUMENTEVENT_FAILURE;
      DocEventState* state = FindDocEventState(printer);
      // The check may ask the user, so it precedes the sending: on Cancel the event fails and the
      // renderer gets no job data from it.
      const int checked = DocEventCheckJobStart(dc, state);
      if (checked != DOCUMENTEVENT_SUCCESS) return checked;
      return SendJobDataToRenderer(dc, state);
    }
    default:
      return DOCUMENTEVENT_UNSUPPORTED;
  }
}

}  // namespace

bool SendPrivateEscape(HDC dc, DWORD code, DWORD inSize, const void* in, DWORD outSize, void* out) {
  // Sizes and codes are DWORDs here but ints for ExtEscape.
  const int result = ExtEscape(dc, static_cast<int>(code), static_cast<int>(inSize), static_cast<LPCSTR>(in),
                               static_cast<int>(outSize), static_cast<LPSTR>(out));
  // The line shows the value of a small input (both of an offset).
  LONG value[2] = {0, 0};
  // The value is read by its size, so a 2-byte input such as the lock flag is not read past its
  // end.
  if (in && inSize == 2) value[0] = *static_cast<const WORD*>(in);
  if (in && (inSize == 4 || inSize == 8)) std::memcpy(&value[0], in, 4);
  if (in && inSize == 8) std::memcpy(&value[1], static_cast<const BYTE*>(in) + 4, 4);
  if (in && code == KESC_PAGE_MARGINS && inSize == 10) {
    // The page's paper and margins, so that the job's log shows them.
    SHORT m[5];
    std::memcpy(m, in, sizeof m);
    Trace(u"DocumentEvent escape 0x%X(%d,%d,%d,%d,%d) = %d", code, m[0], m[1], m[2], m[3], m[4], result);
  } else if (inSize == 8)
    Trace(u"DocumentEvent escape 0x%X(%d,%d) = %d", code, value[0], value[1], result);
  else if (in && inSize <= 4)
    Trace(u"DocumentEvent escape 0x%X(%d) = %d", code, value[0], result);
  else
    Trace(u"DocumentEvent escape 0x%X() = %d", code, result);
  // ExtEscape gives 0 for an escape that is not supported and a negative number for an error; both
  // count as failure.
  return result > 0;
}

DWORD JobHeaderTableBytes(DWORD count, DWORD entrySize) {
  if (count == 0 || count > MAX_FAX_DESTINATIONS || entrySize < sizeof(LONG)) return 0;
  // Calculated in 64 bits: 86 entries of nearly 4 GB would wrap in 32 bits and pass as a small
  // size. Each entry also needs a DWORD for its booklet offset.
  const ULONGLONG bytes = (static_cast<ULONGLONG>(entrySize) + sizeof(DWORD)) * count + sizeof(JobHeaderTableHead);
  return bytes > 0xFFFFFFFFull ? 0 : static_cast<DWORD>(bytes);
}

BOOL GetDocumentUserName(LPWSTR name, DWORD capacity) {
  if (!name || capacity == 0) return FALSE;
  name[0] = 0;
  DWORD size = capacity;
  // The SYSTEM account says nothing about who is printing, so it is treated like a failed call and
  // the registry is asked instead.
  BOOL usable = GetUserNameW(name, &size) && std::u16string_view(name) != u"SYSTEM";
  BOOL ok = usable;
  if (!usable) {
    name[0] = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0,
                      KEY_READ, &key) == ERROR_SUCCESS) {
      // One character is held back so that a terminator always fits: for a capacity of 257 at most
      // 512 bytes are read.
      DWORD type = 0, bytes = (capacity - 1) * sizeof(WCHAR);
      if (RegQueryValueExW(key, u"DefaultUserName", nullptr, &type, reinterpret_cast<BYTE*>(name), &bytes) ==
              ERROR_SUCCESS &&
          type == REG_SZ) {
        // A registry string need not be stored with a terminator. Five characters stored in 10
        // bytes get theirs at name[5]; a full 512 bytes put it at name[256], the last place.
        name[bytes / sizeof(WCHAR) < capacity ? bytes / sizeof(WCHAR) : capacity - 1] = 0;
        ok = TRUE;
      } else {
        name[0] = 0;
      }
      RegCloseKey(key);
    }
  }
  // An empty name or one made only of ordinary and ideographic spaces counts as blank and is
  // replaced. The return value is not touched, so an empty registry name still gives TRUE.
  bool blank = true;
  for (LPCWSTR p = name; *p; ++p)
    if (*p != u' ' && *p != u'\u3000') blank = false;
  if (blank) {
    static constexpr char16_t kUnknown[] = u"UnknownUser";
    // The replacement has 11 characters and is cut to fit a small buffer: a capacity of 5 leaves
    // room for 4 and the terminator.
    const DWORD n = capacity - 1 < 11 ? capacity - 1 : 11;
    std::memcpy(name, kUnknown, n * sizeof(WCHAR));
    name[n] = 0;
  }
  return ok;
}

KEMARO_API int WINAPI DrvDocumentEvent(HANDLE printer, HDC dc, int event, ULONG inSize, PVOID in, ULONG outSize,
                                       PVOID out) {
  (void)inSize;
  TraceEnter(u"DrvDocumentEvent");
  // The printer handle is the key of all state, so a null one fails before any event is looked at.
  const int result = printer ? DispatchDocumentEvent(printer, dc, event, in, outSize, out) : DOCUMENTEVENT_FAILURE;
  TraceMessage(u"DrvDocumentEvent RetValue = %d", result);
  return result;
}
