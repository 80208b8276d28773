// The fax destination lines of a fax job's header.
#include "pjl-internal.h"

namespace pjl {

int WriteFaxLines(HeaderBuild& build) {
  const FaxDestinationRange* range = build.context->faxRange;
  if (!range) return 0;
  const LONGLONG count = Effective(build, 380);
  if (count < 0 || range->first > range->last || range->last >= count) return PJL_ERROR_JOB_DATA;
  if (!range->record) return PJL_ERROR_JOB_DATA;
  // The destination lines are made by the fax data of the core library.
  return PJL_ERROR_JOB_DATA;
}

}  // namespace pjl
