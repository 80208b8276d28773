// The settings model's view of the model's colour kind, answered by the
// model handle's table 5 query.
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/setting-values.h"

WORD GetModelColorKind(ModelHandle* handle) { return ModelColorKind(handle); }
