// What the job-owner block's files share.
#pragma once

#include <windows.h>

#include "kemaro/drvcore/job-owner-block.h"

namespace job_owner {

// A number setting of the job as 32 bits; false when it cannot be read.
bool ReadNumber(const JobOwnerContext* context, WORD settingId, LONG* value);
// A text setting of the job (pointing into the caller's buffers); null when
// it cannot be read.
LPCWSTR ReadText(const JobOwnerContext* context, WORD settingId);
// `text` in the ANSI code page into `size` bytes, whole characters only,
// terminated; an empty text for null.
void ToAnsi(LPCWSTR text, LPSTR out, int size);

// The string ids of the two libraries' resource modules.
struct FaxStringIds {
  UINT longRecipientSuffix;
  UINT shortRecipientSuffix;
  UINT longNumberSuffix;
  UINT numberSuffix;
  UINT quotedNumberPrefix;
  UINT boxSeparator;
};
const FaxStringIds& StringIds(WORD stringSet);

}  // namespace job_owner
