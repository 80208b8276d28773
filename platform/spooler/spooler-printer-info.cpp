/*
 * Turns a stored printer into the PRINTER_INFO structure of a requested level, wide or ANSI.
 * view_of first adds what depends on the moment or the user: the attributes, the job count and the
 * user's DEVMODE. A fill function then writes that view into one record of the Packer, which also
 * takes the strings and DEVMODEs the record points to. Both character sets share one template, and
 * a form type supplies the structures and conversions.
 */
#include "spooler/spooler-printer-info.h"

#include "files/name-case.h"
#include "spooler/spooler-job-store.h"
#include "spooler/spooler-text.h"
#include "win/spooler.h"

namespace kemaro::platform::spooler {
namespace {

// Holds what differs between the character sets. AnsiForm must offer the same names, because fill
// is compiled against both.
struct WideForm {
  using Info1 = PRINTER_INFO_1W;
  using Info2 = PRINTER_INFO_2W;
  using Info4 = PRINTER_INFO_4W;
  using Info5 = PRINTER_INFO_5W;
  using Info8 = PRINTER_INFO_8W;
  using Info9 = PRINTER_INFO_9W;
  using DevMode = DEVMODEW;
  static LPWSTR text(Packer& packer, std::u16string_view value) { return packer.text(value); }
  static DevMode* devmode(Packer& packer, const std::vector<BYTE>& devmode) {
    // An empty vector means that no DEVMODE is set, which callers see as a null pointer.
    if (devmode.empty()) return nullptr;
    return reinterpret_cast<DevMode*>(packer.bytes(devmode));
  }
};

// Records are stored wide, so text and DEVMODEs are converted as they are packed. An ANSI DEVMODE
// is shorter than the wide one, so its size must come from the converted bytes.
struct AnsiForm {
  using Info1 = PRINTER_INFO_1A;
  using Info2 = PRINTER_INFO_2A;
  using Info4 = PRINTER_INFO_4A;
  using Info5 = PRINTER_INFO_5A;
  using Info8 = PRINTER_INFO_8A;
  using Info9 = PRINTER_INFO_9A;
  using DevMode = DEVMODEA;
  static LPSTR text(Packer& packer, std::u16string_view value) { return packer.ansi(to_ansi(value)); }
  static DevMode* devmode(Packer& packer, const std::vector<BYTE>& devmode) {
    if (devmode.empty()) return nullptr;
    return reinterpret_cast<DevMode*>(packer.bytes(devmode_to_ansi(devmode)));
  }
};

// `index` selects the record within the packed array, so a list of printers is filled by one call
// for each.
template <typename Form>
void fill(Packer& packer, size_t index, DWORD level, const PrinterView& view) {
  const PrinterRecord& p = view.record;
  switch (level) {
    case 1: {
      auto* info = packer.record<typename Form::Info1>(index);
      info->Flags = PRINTER_ENUM_ICON8;
      // Joins three fields with commas: "Office", "PS" and "Room 2" give "Office,PS,Room 2". An
      // empty location leaves the last comma in place.
      info->pDescription = Form::text(packer, p.name + u"," + p.driver + u"," + p.location);
      info->pName = Form::text(packer, p.name);
      info->pComment = Form::text(packer, p.comment);
      break;
    }
    case 2: {
      auto* info = packer.record<typename Form::Info2>(index);
      info->pServerName = nullptr;  // a local printer
      info->pPrinterName = Form::text(packer, p.name);
      info->pShareName = Form::text(packer, p.share_name);
      info->pPortName = Form::text(packer, p.port);
      info->pDriverName = Form::text(packer, p.driver);
      info->pComment = Form::text(packer, p.comment);
      info->pLocation = Form::text(packer, p.location);
      info->pDevMode = Form::devmode(packer, p.devmode);
      info->pSepFile = Form::text(packer, p.separator_file);
      info->pPrintProcessor = Form::text(packer, p.print_processor);
      info->pDatatype = Form::text(packer, p.datatype);
      info->pParameters = Form::text(packer, p.parameters);
      info->pSecurityDescriptor = nullptr;
      // Taken from the view, since the record's own attributes lack the bits view_of works out.
      info->Attributes = view.attributes;
      info->Priority = p.priority;
      info->DefaultPriority = p.default_priority;
      info->StartTime = p.start_time;
      info->UntilTime = p.until_time;
      info->Status = p.status;
      info->cJobs = view.jobs;
      info->AveragePPM = 0;
      break;
    }
    case 4: {
      auto* info = packer.record<typename Form::Info4>(index);
      info->pPrinterName = Form::text(packer, p.name);
      info->pServerName = nullptr;
      info->Attributes = view.attributes;
      break;
    }
    case 5: {
      auto* info = packer.record<typename Form::Info5>(index);
      info->pPrinterName = Form::text(packer, p.name);
      info->pPortName = Form::text(packer, p.port);
      info->Attributes = view.attributes;
      info->DeviceNotSelectedTimeout = p.not_selected_timeout;
      info->TransmissionRetryTimeout = p.retry_timeout;
      break;
    }
    case 8: {
      // The global default: what every user starts from.
      auto* info = packer.record<typename Form::Info8>(index);
      info->pDevMode = Form::devmode(packer, p.devmode);
      break;
    }
    case 9: {
      // The user's own default; none (a null DEVMODE) when the user has not
      // set one.
      auto* info = packer.record<typename Form::Info9>(index);
      info->pDevMode = Form::devmode(packer, view.user_devmode);
      break;
    }
    // Writes nothing. printer_info_size gives 0 for the same levels, so a caller can refuse them
    // before it gets here.
    default:
      break;
  }
}

}  // namespace

PrinterView view_of(PrinterRecord record) {
  PrinterView view;
  view.attributes = record.attributes | PRINTER_ATTRIBUTE_LOCAL;
  // The stored bits for these two are dropped, because the default differs by user and these
  // printers are local. A stored 0x14 becomes 0x54 with LOCAL and 0x40 here, then 0x44 if the
  // printer is the current default.
  view.attributes &= ~(PRINTER_ATTRIBUTE_DEFAULT | PRINTER_ATTRIBUTE_NETWORK);
  // default_printer returns an empty string when there is none, which matches no named printer.
  if (equal_nocase(default_printer(), record.name)) view.attributes |= PRINTER_ATTRIBUTE_DEFAULT;
  view.jobs = static_cast<DWORD>(jobs_of(record.name).size());
  // An empty DEVMODE is left empty, so that the fill step still reports it as null.
  if (!record.devmode.empty()) record.devmode = devmode_for_printer(record.devmode, record.name);
  view.user_devmode = load_user_devmode(record.name);
  if (!view.user_devmode.empty()) view.user_devmode = devmode_for_printer(view.user_devmode, record.name);
  // Must stay last: the lines above still use the record's name, which is unspecified after the
  // move.
  view.record = std::move(record);
  return view;
}

// The wide sizes serve ANSI too: the two versions differ only in what their pointers point to, not
// in layout.
size_t printer_info_size(DWORD level) {
  switch (level) {
    case 1:
      return sizeof(PRINTER_INFO_1W);
    case 2:
      return sizeof(PRINTER_INFO_2W);
    case 4:
      return sizeof(PRINTER_INFO_4W);
    case 5:
      return sizeof(PRINTER_INFO_5W);
    case 8:
      return sizeof(PRINTER_INFO_8W);
    case 9:
      return sizeof(PRINTER_INFO_9W);
    default:
      return 0;
  }
}

void fill_printer_info_wide(Packer& packer, size_t index, DWORD level, const PrinterView& printer) {
  fill<WideForm>(packer, index, level, printer);
}

void fill_printer_info_ansi(Packer& packer, size_t index, DWORD level, const PrinterView& printer) {
  fill<AnsiForm>(packer, index, level, printer);
}

}  // namespace kemaro::platform::spooler
