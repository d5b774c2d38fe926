/*
 * Matches a run of keys without keeping state: the caller feeds each returned position into the
 * next call.
 */
#include "core/CreditSequence.h"

namespace purgex {

TCreditStep CreditKeyDown(std::wstring_view sequence, int pos, std::uint16_t key, TShiftState shift) {
    if (shift.Shift || !shift.Ctrl || !shift.Alt) return {pos, false};
    const int length = static_cast<int>(sequence.size());
    const bool expected = pos >= 1 && pos <= length && key == static_cast<std::uint16_t>(sequence[pos - 1]);
    // With M expected at position 3, a Q gives 1, not 2.
    if (!expected) return {1, false};
    if (pos == length) return {1, true};
    return {pos + 1, false};
}

}  // namespace purgex
