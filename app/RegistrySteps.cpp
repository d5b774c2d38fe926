// The registry-key and registry-recovery steps.
#include "RemoveApp.h"

namespace purgex {}  // namespace purgex
