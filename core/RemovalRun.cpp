#include "RemovalRun.h"

namespace purgex {

void WalkEntries(const TEntryList& list, const TEntryAction& action) {
    const size_t count = list.Count();
    for (size_t i = 0; i < count; ++i) {
        const std::wstring& name = list.Names(i);
        const std::wstring& value = list.Values(name);
        if (value.empty() || !action(name, value)) return;
    }
}

}  // namespace purgex
