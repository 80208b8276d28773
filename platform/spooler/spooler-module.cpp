// The spooler's functions as the system module winspool.drv, for code that
// loads it by name and binds its exports with GetProcAddress.
#include "modules/system-modules.h"
#include "win/spooler.h"

namespace {

using kemaro::platform::system_proc;

// Each row pairs the exact, case-sensitive name a caller passes to GetProcAddress with the
// function behind it; system_proc lets functions of different signatures share one table. Taking
// the address needs a declaration in win/spooler.h, so a new export means a declaration there and
// a row here. The A and W forms are separate rows, and a form without a row, such as EnumJobsA, is
// not offered by this table. The rows are not strictly sorted (PrinterPropertiesW stands before
// EndDocPrinter), so a lookup may not rely on their order.
const kemaro::platform::SystemExport kWinspoolExports[] = {
    {"AbortPrinter", system_proc(&AbortPrinter)},
    {"AddFormW", system_proc(&AddFormW)},
    {"AddPrinterDriverW", system_proc(&AddPrinterDriverW)},
    {"AddPrinterW", system_proc(&AddPrinterW)},
    {"AdvancedDocumentPropertiesW", system_proc(&AdvancedDocumentPropertiesW)},
    {"ClosePrinter", system_proc(&ClosePrinter)},
    {"DeleteFormW", system_proc(&DeleteFormW)},
    {"DeletePrinter", system_proc(&DeletePrinter)},
    {"DeletePrinterDataExW", system_proc(&DeletePrinterDataExW)},
    {"DeletePrinterDataW", system_proc(&DeletePrinterDataW)},
    {"DeletePrinterDriverW", system_proc(&DeletePrinterDriverW)},
    {"DeviceCapabilitiesA", system_proc(&DeviceCapabilitiesA)},
    {"DeviceCapabilitiesW", system_proc(&DeviceCapabilitiesW)},
    {"DocumentPropertiesA", system_proc(&DocumentPropertiesA)},
    {"DocumentPropertiesW", system_proc(&DocumentPropertiesW)},
    {"PrinterPropertiesW", system_proc(&PrinterPropertiesW)},
    {"EndDocPrinter", system_proc(&EndDocPrinter)},
    {"EndPagePrinter", system_proc(&EndPagePrinter)},
    {"EnumFormsW", system_proc(&EnumFormsW)},
    {"EnumJobsW", system_proc(&EnumJobsW)},
    {"EnumPortsW", system_proc(&EnumPortsW)},
    {"EnumPrinterDataExW", system_proc(&EnumPrinterDataExW)},
    {"EnumPrinterDataW", system_proc(&EnumPrinterDataW)},
    {"EnumPrinterDriversW", system_proc(&EnumPrinterDriversW)},
    {"EnumPrintersA", system_proc(&EnumPrintersA)},
    {"EnumPrintersW", system_proc(&EnumPrintersW)},
    {"GetDefaultPrinterW", system_proc(&GetDefaultPrinterW)},
    {"GetFormW", system_proc(&GetFormW)},
    {"GetJobW", system_proc(&GetJobW)},
    {"GetPrinterA", system_proc(&GetPrinterA)},
    {"GetPrinterDataExW", system_proc(&GetPrinterDataExW)},
    {"GetPrinterDataW", system_proc(&GetPrinterDataW)},
    {"GetPrinterDriverDirectoryW", system_proc(&GetPrinterDriverDirectoryW)},
    {"GetPrinterDriverW", system_proc(&GetPrinterDriverW)},
    {"GetPrinterW", system_proc(&GetPrinterW)},
    {"OpenPrinterA", system_proc(&OpenPrinterA)},
    {"OpenPrinterW", system_proc(&OpenPrinterW)},
    {"SetDefaultPrinterW", system_proc(&SetDefaultPrinterW)},
    {"SetFormW", system_proc(&SetFormW)},
    {"SetJobW", system_proc(&SetJobW)},
    {"SetPrinterA", system_proc(&SetPrinterA)},
    {"SetPrinterDataExW", system_proc(&SetPrinterDataExW)},
    {"SetPrinterDataW", system_proc(&SetPrinterDataW)},
    {"SetPrinterW", system_proc(&SetPrinterW)},
    {"StartDocPrinterA", system_proc(&StartDocPrinterA)},
    {"StartDocPrinterW", system_proc(&StartDocPrinterW)},
    {"StartPagePrinter", system_proc(&StartPagePrinter)},
    {"WritePrinter", system_proc(&WritePrinter)},
    {"XcvDataW", system_proc(&XcvDataW)},
};

// Nothing else here refers to this object: it exists for what its constructor does with the module
// name and the table. It has to stay below kWinspoolExports, which it takes as an argument. If
// this code is linked from a static library, the linker takes in the object file only when
// something needs it, and without it the constructor would not run.
const kemaro::platform::SystemModuleRegistration kWinspool({"winspool.drv"}, kWinspoolExports);

}  // namespace
