// A stand-in for kemarodm that misbehaves on purpose: it exports only
// dma_GetValue (no dma_SetValue), throws a C++ exception for one id and
// answers a text outside its buffer for another. Every other id reads as a
// 16-bit number equal to the id.
#include <windows.h>

#include <cstring>
#include <stdexcept>

#include "kemaro/devdata.h"

// Ids the fake treats specially.
constexpr WORD kThrowingId = 0x0BAD;
constexpr WORD kOutOfBufferId = 0x0B0B;

KEMARO_API WORD dma_GetValue(WORD wFuncID, PDEVMODEW, LPVOID, PWORD pwType, PDWORD pdwLength, LPVOID pValue,
                             PSHORT psPlace) {
  if (!pwType || !pdwLength || !pValue || !psPlace) return 16;
  if (wFuncID == kThrowingId) throw std::runtime_error("fault inside the device data manager");
  ULONGLONG value = wFuncID;
  *pwType = 3;
  *pdwLength = 2;
  *psPlace = 0;
  if (wFuncID == kOutOfBufferId) {
    // A 12-byte text starting 4 bytes before the end of the DEVMODE.
    value = kemaro::devdata::kDevmodeBytes - 4;
    *pwType = 6;
    *pdwLength = 12;
  }
  std::memcpy(pValue, &value, sizeof value);
  return 0;
}
