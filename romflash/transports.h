// The three ways a firmware file reaches a printer (parallel port, USB
// through the USB update library, raw TCP to port 9100), behind one table of
// open, write, cancel and close with one set of result codes.
#pragma once

#include <cstdint>

#include "romflash-usb.h"
#include "config.h"
#include "windows.h"

namespace romflash {

// TransferResult codes.
constexpr int kTransferOk = 0;
constexpr int kTransferCancelled = 2;
constexpr int kTransferInvalidArgument = 3;
constexpr int kTransferFailed = 4;  // device not found, or a communication error
constexpr int kTransferNoMemory = 5;

// Transport indexes.
constexpr int kTransportParallel = 0;
constexpr int kTransportUsb = 1;
constexpr int kTransportNetwork = 2;

constexpr uint16_t kRawPrintPort = 9100;

// What an open is given: the printer name, then the USB serial number or
// the IPv4 text (the parallel port ignores both).
struct SendTargetPair {
  const char* printerName;
  const char* second;
};

// Every handle begins with its transport index.
typedef void* TransportHandlePtr;

// Decides which of the requested methods can be used and fills their rows.
uint32_t InitTransports(uint32_t requestedMethods);

int TransportOpen(int index, const SendTargetPair* target, TransportHandlePtr* handle);
int TransportWrite(TransportHandlePtr handle, const BYTE* data, DWORD length, DWORD* written);
int TransportCancel(TransportHandlePtr handle);
int TransportClose(TransportHandlePtr handle);

// The bound USB library's list and its free function.
int UsbEnumPrinters(int kind, int printersOnly, const ModelNameNode* models, PrinterInfoRecord** records, int* count);
int UsbFreePrinters(PrinterInfoRecord* records, int count);

// The pause every close makes, so a printer can settle before the next one.
constexpr DWORD kClosePauseMs = 300;

// For tests: forget the rows and the bound USB library, as at start.
void ResetTransportsForTesting();

}  // namespace romflash
