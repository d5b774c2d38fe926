// The file and folder step.
#include "RemoveApp.h"

namespace purgex {}  // namespace purgex
