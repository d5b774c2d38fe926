// The process and service steps.
#include "RemoveApp.h"

namespace purgex {}  // namespace purgex
