// The device-status functions: no function of this library creates a
// device-status object, so each checks its arguments and answers -8.
#include "qtn-handle.h"

using namespace NPmcResult;

namespace {

// Answers the device-status calls by checking arguments alone, without contacting a device or
// writing to the caller's memory. Each public function passes its handle and one condition to
// status_answer, which tells bad arguments apart from the missing status object.
int32_t status_answer(const CQTNHandle* handle, bool arguments_ok) {
  if (!handle || !arguments_ok) return eInvalidArgument;
  return eEmptyObjectId;
}

}  // namespace

// The pointer converts to bool, so a null count is a bad argument. A valid one is left unwritten,
// and callers must not read it.
int32_t QTNGetNumberOfStorageInfo(CQTNHandle* h, int32_t* count) { return status_answer(h, count); }
int32_t QTNGetNumberOfDeviceInfo(CQTNHandle* h, int32_t* count) { return status_answer(h, count); }
int32_t QTNGetNumberOfInputTrayInfo(CQTNHandle* h, int32_t* count) { return status_answer(h, count); }
int32_t QTNGetNumberOfOutputTrayInfo(CQTNHandle* h, int32_t* count) { return status_answer(h, count); }
int32_t QTNGetNumberOfTonerInfo(CQTNHandle* h, int32_t* count) { return status_answer(h, count); }
int32_t QTNGetNumberOfAlertInfo(CQTNHandle* h, int32_t* count) { return status_answer(h, count); }
// The record number has no name because it is not checked: any value gives the same answer.
int32_t QTNGetStorageInfo(CQTNHandle* h, uint16_t, void* record) { return status_answer(h, record); }
int32_t QTNGetDeviceInfo(CQTNHandle* h, uint16_t, void* record) { return status_answer(h, record); }
int32_t QTNGetInputTrayInfo(CQTNHandle* h, uint16_t, void* record) { return status_answer(h, record); }
int32_t QTNGetOutputTrayInfo(CQTNHandle* h, uint16_t, void* record) { return status_answer(h, record); }
int32_t QTNGetTonerInfo(CQTNHandle* h, uint16_t, void* record) { return status_answer(h, record); }
int32_t QTNGetAlertInfo(CQTNHandle* h, uint16_t, void* record) { return status_answer(h, record); }
int32_t QTNGetJobInfo(CQTNHandle* h, uint16_t, void* record) { return status_answer(h, record); }
int32_t QTNGetPrinterInfo(CQTNHandle* h, void* record) { return status_answer(h, record); }
int32_t QTNGetNumberOfJobInfo(CQTNHandle* h, uint32_t filter, int32_t* count) {
  // Filters 0 to 2 are accepted; 3 gives eInvalidArgument even with valid pointers.
  return status_answer(h, count && filter <= 2);
}
// Only kinds 0 and 1 pass the check.
int32_t QTNGetCharSet(CQTNHandle* h, uint32_t kind, void* value) { return status_answer(h, value && kind <= 1); }
