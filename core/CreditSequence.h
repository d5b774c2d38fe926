// The About window's hidden developer credit: a fixed run of letter keys typed
// while exactly Ctrl and Alt are held.
#pragma once

#include <cstdint>
#include <string_view>

namespace purgex {

// The letters, in order. Letter keys arrive as the capital letter's code.
inline constexpr wchar_t kCreditSequence[] = L"QZMUT";
inline constexpr wchar_t kCreditMessage[] = L"개발자 : Orvanek";

// The modifier keys held with a key-down.
struct TShiftState {
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
};

struct TCreditStep {
    int NextPos;      // the 1-based position of the letter expected next
    bool ShowCredit;  // the last letter was typed: show the credit (NextPos is then 1)
};

// One key-down while the letter at the 1-based `pos` of `sequence` is expected.
// Only exactly Ctrl and Alt count: any other set leaves the position alone. With
// them, the expected letter advances (or completes) the run and any other key,
// Ctrl's and Alt's own key-downs included, starts it again without being counted
// itself. A position outside the sequence never matches.
TCreditStep CreditKeyDown(std::wstring_view sequence, int pos, std::uint16_t key, TShiftState shift);

}  // namespace purgex
