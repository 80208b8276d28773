// The firmware update tool's own minimal SNMP version 1 client: one
// GetRequest for sysDescr.0 by broadcast and/or to given addresses, the
// replies collected for a fixed time, the printers whose description holds
// one of the configured model names kept, each description split into a
// printer name and the version of one firmware component.
#pragma once

#include <cstdint>
#include <string>

#include "romflash-usb.h"
#include "windows.h"

namespace romflash {

// Destination flags.
constexpr int kSnmpBroadcast = 1;
constexpr int kSnmpAddresses = 2;

// Results.
constexpr int kSnmpOk = 0;
constexpr int kSnmpWaitFailed = 4;
constexpr int kSnmpNoMemory = 5;

constexpr int kSnmpReceiveBuffer = 1280;
constexpr size_t kSnmpMaxCommunity = 32;

// The GetRequest datagram for sysDescr.0 with `requestId` (a null community
// is "public"; longer ones are cut to 32 bytes).
std::string BuildSnmpGetRequest(const char* community, int32_t requestId);

// Reads a GetResponse: its request id and, when the error status is 0 and
// every length stays inside the datagram, the first binding's value as a
// new terminated text of the process heap (else none). 0, or 5 when memory
// runs out.
int ParseSnmpResponse(const BYTE* datagram, int length, int32_t* requestId, char** text);

// The description with its component names spelt the way the version
// report is read ("NIC" -> "Net", "ESS" -> "Controller", "IOT" -> "Engine").
std::string NormalizeSysDescr(const std::string& sysDescr);
// Printer name and the version of the module row's component.
void ParsePrinterInfo(const std::string& sysDescr, int moduleIndex, std::string* name, std::string* version);

// Finds the printers (see above). `addresses` holds `addressCount` dotted
// IPv4 texts. The records and their strings come from the process heap.
int SnmpDiscover(int unused1, int unused2, const ModelNameNode* models, const char* community, int destinations,
                 const char* const* addresses, int addressCount, int moduleIndex, DWORD timeLimitMs,
                 PrinterInfoRecord** records, int* count);
int SnmpDiscoverPrinters(const ModelNameNode* models, const char* community, int destinations,
                         const char* const* addresses, int addressCount, int moduleIndex, DWORD timeLimitMs,
                         PrinterInfoRecord** records, int* count);
// 3 for a null array or a count of 0, else 0.
int FreePrinterInfoArray(PrinterInfoRecord* records, int count);

// The model names of an MDL value (comma-separated; blanks around names
// dropped, empty names left out), as a list of the process heap.
ModelNameNode* BuildModelNameList(const char* mdlText);
void FreeModelNameList(ModelNameNode* list);

}  // namespace romflash
