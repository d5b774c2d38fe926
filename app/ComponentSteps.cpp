// The component, startup-entry and uninstall-entry steps.
#include "RemoveApp.h"

namespace purgex {}  // namespace purgex
