// Documents, pages and escapes on a printer DC. GDI opens the spooler job
// (StartDocPrinterW on the DC's printer handle, which the driver got as
// hDriver and writes to with WritePrinter) and calls the driver and the
// interface DLL's document events in this order:
//
//   StartDocW  STARTDOCPRE, StartDocPrinterW, DrvStartDoc, STARTDOCPOST
//   StartPage  STARTPAGE, StartPagePrinter, DrvStartPage
//   EndPage    ENDPAGE, DrvSendPage, EndPagePrinter
//   EndDoc     ENDDOCPRE, DrvEndDoc(0), EndDocPrinter, ENDDOCPOST
//   AbortDoc   ABORTDOC, DrvEndDoc(ED_ABORTDOC), AbortPrinter
//   ExtEscape  ESCAPE, DrvEscape(QUERYESCSUPPORT), DrvEscape
//
// An event answered DOCUMENTEVENT_FAILURE fails its call; one that fails
// after the job was opened aborts the job.
#include <cstring>
#include <string>

#include "gdi/printer-dc.h"
#include "win/errors.h"
#include "win/spooler.h"
#include "win/text.h"

using namespace kemaro::platform::gdi;

namespace kemaro::platform::gdi {

void abort_document(HDC hdc, PrinterDc& dc) {
  dc.event(hdc, DOCUMENTEVENT_ABORTDOC, 0, nullptr, 0, nullptr);
  if (auto end = dc.ddi<BOOL (*)(SURFOBJ*, FLONG)>(INDEX_DrvEndDoc)) end(dc.surface_object, ED_ABORTDOC);
  AbortPrinter(dc.printer);
  dc.state = PrinterDc::State::idle;
  dc.job = 0;
  dc.job_failed = false;
}

}  // namespace kemaro::platform::gdi

namespace {

// Runs `f` on the printer DC behind `hdc` under its lock; `failure` (with
// ERROR_INVALID_HANDLE) for anything else.
template <typename F>
int with_printer(HDC hdc, int failure, F&& f) {
  auto dc = find_printer_dc(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return failure;
  }
  std::lock_guard lock(dc->lock);
  if (dc->closed) {
    SetLastError(ERROR_INVALID_HANDLE);
    return failure;
  }
  return f(*dc);
}

// A document call on a DC that cannot take it.
int refuse(DWORD error) {
  SetLastError(error);
  return SP_ERROR;
}

}  // namespace

int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi) {
  return with_printer(hdc, SP_ERROR, [&](PrinterDc& dc) {
    if (!lpdi) return refuse(ERROR_INVALID_PARAMETER);
    if (dc.information_only) return refuse(ERROR_INVALID_HANDLE);
    if (dc.state != PrinterDc::State::idle) return refuse(ERROR_BUSY);
    // STARTDOCPRE gets a pointer to the caller's DOCINFOW pointer.
    auto* info = const_cast<DOCINFOW*>(lpdi);
    if (dc.event(hdc, DOCUMENTEVENT_STARTDOCPRE, sizeof info, &info, 0, nullptr) == DOCUMENTEVENT_FAILURE)
      return refuse(ERROR_CANCELLED);

    std::u16string name = lpdi->lpszDocName ? lpdi->lpszDocName : u"";
    std::u16string output = lpdi->lpszOutput ? lpdi->lpszOutput : u"";
    std::u16string datatype = u"RAW";
    DOC_INFO_1W job_info{name.data(), lpdi->lpszOutput ? output.data() : nullptr, datatype.data()};
    DWORD job = StartDocPrinterW(dc.printer, 1, reinterpret_cast<LPBYTE>(&job_info));
    if (job == 0) return SP_ERROR;

    auto start = dc.ddi<BOOL (*)(SURFOBJ*, LPWSTR, DWORD)>(INDEX_DrvStartDoc);
    SetLastError(ERROR_SUCCESS);
    if (start && !start(dc.surface_object, lpdi->lpszDocName ? name.data() : nullptr, job)) {
      DWORD error = GetLastError();
      AbortPrinter(dc.printer);
      return refuse(error == ERROR_SUCCESS ? ERROR_INVALID_PARAMETER : error);
    }
    dc.state = PrinterDc::State::document;
    dc.job = job;
    dc.job_failed = false;

    // STARTDOCPOST gets a pointer to the job id.
    DWORD job_id = job;
    if (dc.event(hdc, DOCUMENTEVENT_STARTDOCPOST, sizeof job_id, &job_id, 0, nullptr) == DOCUMENTEVENT_FAILURE) {
      abort_document(hdc, dc);
      return refuse(ERROR_CANCELLED);
    }
    return static_cast<int>(job);
  });
}

int WINAPI StartPage(HDC hdc) {
  return with_printer(hdc, SP_ERROR, [&](PrinterDc& dc) {
    if (dc.state != PrinterDc::State::document) return refuse(ERROR_INVALID_PARAMETER);
    if (dc.event(hdc, DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr) == DOCUMENTEVENT_FAILURE)
      return refuse(ERROR_CANCELLED);
    StartPagePrinter(dc.printer);
    auto start = dc.ddi<BOOL (*)(SURFOBJ*)>(INDEX_DrvStartPage);
    if (start && !start(dc.surface_object)) {
      EndPagePrinter(dc.printer);
      dc.job_failed = true;
      return SP_ERROR;
    }
    dc.state = PrinterDc::State::page;
    return 1;
  });
}

int WINAPI EndPage(HDC hdc) {
  return with_printer(hdc, SP_ERROR, [&](PrinterDc& dc) {
    if (dc.state != PrinterDc::State::page) return refuse(ERROR_INVALID_PARAMETER);
    if (dc.event(hdc, DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0, nullptr) == DOCUMENTEVENT_FAILURE)
      return refuse(ERROR_CANCELLED);
    auto send = dc.ddi<BOOL (*)(SURFOBJ*)>(INDEX_DrvSendPage);
    const bool sent = !send || send(dc.surface_object);
    EndPagePrinter(dc.printer);
    dc.state = PrinterDc::State::document;
    if (!sent) {
      dc.job_failed = true;
      return SP_ERROR;
    }
    return 1;
  });
}

int WINAPI EndDoc(HDC hdc) {
  return with_printer(hdc, SP_ERROR, [&](PrinterDc& dc) {
    if (dc.state == PrinterDc::State::idle) return refuse(ERROR_INVALID_PARAMETER);
    // The interface DLL may add pages from inside ENDDOCPRE (StartPage and
    // EndPage on this DC, on this thread: the DC's lock is recursive).
    if (dc.event(hdc, DOCUMENTEVENT_ENDDOCPRE, 0, nullptr, 0, nullptr) == DOCUMENTEVENT_FAILURE) {
      abort_document(hdc, dc);
      return refuse(ERROR_CANCELLED);
    }
    if (dc.state == PrinterDc::State::page) {
      // A page left open is sent, so that the driver ends it in order.
      if (auto send = dc.ddi<BOOL (*)(SURFOBJ*)>(INDEX_DrvSendPage)) send(dc.surface_object);
      EndPagePrinter(dc.printer);
      dc.state = PrinterDc::State::document;
    }
    auto end = dc.ddi<BOOL (*)(SURFOBJ*, FLONG)>(INDEX_DrvEndDoc);
    SetLastError(ERROR_SUCCESS);
    if (end && !end(dc.surface_object, 0)) {
      DWORD error = GetLastError();
      AbortPrinter(dc.printer);
      dc.state = PrinterDc::State::idle;
      dc.job = 0;
      return refuse(error == ERROR_SUCCESS ? ERROR_INVALID_PARAMETER : error);
    }
    const BOOL delivered = EndDocPrinter(dc.printer);
    const DWORD error = GetLastError();
    dc.state = PrinterDc::State::idle;
    dc.job = 0;
    // The job is ended either way: ENDDOCPOST's answer changes nothing.
    dc.event(hdc, DOCUMENTEVENT_ENDDOCPOST, 0, nullptr, 0, nullptr);
    if (!delivered) return refuse(error);
    return 1;
  });
}

int WINAPI AbortDoc(HDC hdc) {
  return with_printer(hdc, SP_ERROR, [&](PrinterDc& dc) {
    if (dc.state == PrinterDc::State::idle) return refuse(ERROR_INVALID_PARAMETER);
    abort_document(hdc, dc);
    return 1;
  });
}

int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData) {
  auto dc_object = find_printer_dc(hdc);
  if (!dc_object) {
    // The display and memory DCs support no escape.
    GdiLock lock(gdi_mutex());
    if (lookup_object(hdc)) return 0;
    SetLastError(ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  return with_printer(hdc, SP_ERROR, [&](PrinterDc& dc) {
    if (cjInput < 0 || cjOutput < 0 || (cjInput > 0 && !lpInData) || (cjOutput > 0 && !lpOutData))
      return refuse(ERROR_INVALID_PARAMETER);
    auto* in = const_cast<LPSTR>(lpInData);
    DOCEVENT_ESCAPE escape{iEscape, cjInput, in};
    if (dc.event(hdc, DOCUMENTEVENT_ESCAPE, sizeof escape, &escape, static_cast<ULONG>(cjOutput), lpOutData) ==
        DOCUMENTEVENT_FAILURE)
      return refuse(ERROR_CANCELLED);
    auto driver_escape = dc.ddi<ULONG (*)(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID)>(INDEX_DrvEscape);
    if (iEscape == QUERYESCSUPPORT) {
      if (cjInput < static_cast<int>(sizeof(DWORD))) return refuse(ERROR_INVALID_PARAMETER);
      DWORD asked = 0;
      std::memcpy(&asked, lpInData, sizeof asked);
      if (asked == QUERYESCSUPPORT) return 1;
      if (!driver_escape) return 0;
      return static_cast<int>(driver_escape(dc.surface_object, QUERYESCSUPPORT, sizeof asked, &asked, 0, nullptr));
    }
    if (!driver_escape) return 0;
    // GDI asks the driver first, and passes only an escape it supports.
    DWORD asked = static_cast<DWORD>(iEscape);
    if (!driver_escape(dc.surface_object, QUERYESCSUPPORT, sizeof asked, &asked, 0, nullptr)) return 0;
    return static_cast<int>(driver_escape(dc.surface_object, static_cast<ULONG>(iEscape),
                                          static_cast<ULONG>(cjInput), in, static_cast<ULONG>(cjOutput),
                                          lpOutData));
  });
}

int WINAPI Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut) {
  switch (iEscape) {
    case STARTDOC: {
      // The input is the document name in the ANSI code page.
      std::u16string name;
      if (pvIn && cjIn > 0) {
        int length = MultiByteToWideChar(CP_ACP, 0, pvIn, cjIn, nullptr, 0);
        name.resize(static_cast<size_t>(length > 0 ? length : 0));
        if (length > 0) MultiByteToWideChar(CP_ACP, 0, pvIn, cjIn, name.data(), length);
        if (auto nul = name.find(u'\0'); nul != std::u16string::npos) name.resize(nul);
      }
      DOCINFOW info{sizeof(DOCINFOW), name.c_str(), nullptr, nullptr, 0};
      return StartDocW(hdc, &info);
    }
    case ENDDOC:
      return EndDoc(hdc);
    case ABORTDOC:
      return AbortDoc(hdc);
    case NEWFRAME: {
      // The end of one page and the start of the next.
      int ended = EndPage(hdc);
      if (ended <= 0) return ended;
      return StartPage(hdc);
    }
    case SETABORTPROC:
      // Abort procedures are not called: nothing waits on the spooler.
      return 1;
    case QUERYESCSUPPORT:
      if (pvIn && cjIn >= static_cast<int>(sizeof(DWORD))) {
        DWORD asked = 0;
        std::memcpy(&asked, pvIn, sizeof asked);
        switch (asked) {
          case STARTDOC:
          case ENDDOC:
          case ABORTDOC:
          case NEWFRAME:
          case SETABORTPROC:
            return find_printer_dc(hdc) ? 1 : 0;
          default:
            break;
        }
      }
      return ExtEscape(hdc, iEscape, cjIn, pvIn, 0, nullptr);
    default:
      // The output's size is not known here: the driver gets the buffer
      // with a size of 0, as from Windows' Escape.
      return ExtEscape(hdc, iEscape, cjIn, pvIn, 0, static_cast<LPSTR>(pvOut));
  }
}
