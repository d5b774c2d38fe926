#include <gtest/gtest.h>

#include <vector>

#include "core/CreditSequence.h"

namespace purgex {
namespace {

// Virtual-key codes as the window hands them over.
constexpr std::uint16_t kShiftKey = 0x10, kCtrlKey = 0x11, kAltKey = 0x12, kF2 = 0x71, kNumpad1 = 0x61;

constexpr TShiftState kNone{}, kShift{true, false, false}, kCtrl{false, true, false}, kAlt{false, false, true},
    kCtrlAlt{false, true, true}, kCtrlAltShift{true, true, true}, kShiftCtrl{true, true, false},
    kShiftAlt{true, false, true};

TEST(CreditSequence, EachKeyDownFollowsTheStateTable) {
    struct Case {
        int Pos;
        std::uint16_t Key;
        TShiftState Shift;
        int NextPos;
        bool Show;
    };
    const Case cases[] = {
        // The expected letter with exactly Ctrl and Alt advances; the last one shows the credit.
        {1, 'Q', kCtrlAlt, 2, false},
        {2, 'Z', kCtrlAlt, 3, false},
        {4, 'U', kCtrlAlt, 5, false},
        {5, 'T', kCtrlAlt, 1, true},
        // Any other set of modifiers leaves the position as it is, whatever the key.
        {1, 'Q', kNone, 1, false},
        {3, 'M', kNone, 3, false},
        {3, 'X', kNone, 3, false},
        {3, 'M', kCtrl, 3, false},
        {3, 'M', kAlt, 3, false},
        {3, 'M', kShift, 3, false},
        {3, 'M', kCtrlAltShift, 3, false},
        {5, 'T', kCtrlAltShift, 5, false},
        {4, 'X', kShiftCtrl, 4, false},
        {4, 'X', kShiftAlt, 4, false},
        {2, kShiftKey, kCtrlAltShift, 2, false},  // Shift pressed while Ctrl and Alt are held
        {2, kCtrlKey, kCtrl, 2, false},           // Ctrl pressed alone
        // With exactly Ctrl and Alt, anything but the expected letter starts again.
        {3, 'X', kCtrlAlt, 1, false},
        {3, 'Q', kCtrlAlt, 1, false},  // the first letter is not counted as a new start
        {2, 'Q', kCtrlAlt, 1, false},
        {1, 'Z', kCtrlAlt, 1, false},
        {5, 'Q', kCtrlAlt, 1, false},
        {4, kAltKey, kCtrlAlt, 1, false},   // Alt pressed while Ctrl is held
        {4, kCtrlKey, kCtrlAlt, 1, false},  // Ctrl pressed while Alt is held
        {2, 'z', kCtrlAlt, 1, false},       // only the capital letter's code is the letter
        {1, kF2, kCtrlAlt, 1, false},       // 0x71 is 'q' as a character but F2 as a key
        {1, kNumpad1, kCtrlAlt, 1, false},  // 0x61 is 'a' as a character
        {1, 'Q' | 0x100, kCtrlAlt, 1, false},
        // A position outside the sequence never matches.
        {0, 'Q', kCtrlAlt, 1, false},
        {6, 'T', kCtrlAlt, 1, false},
    };
    for (const Case& c : cases) {
        TCreditStep step = CreditKeyDown(kCreditSequence, c.Pos, c.Key, c.Shift);
        SCOPED_TRACE(testing::Message() << "pos " << c.Pos << " key 0x" << std::hex << c.Key << std::dec << " shift "
                                        << c.Shift.Shift << c.Shift.Ctrl << c.Shift.Alt);
        EXPECT_EQ(step.NextPos, c.NextPos);
        EXPECT_EQ(step.ShowCredit, c.Show);
    }
}

// Whole runs of key-downs as a keyboard produces them, modifier keys included:
// how many times the credit shows and where the run stands at the end.
TEST(CreditSequence, TypedRunsShowTheCreditOnlyAfterTheFullSequence) {
    struct Key {
        std::uint16_t Code;
        TShiftState Shift;
    };
    const std::vector<Key> ctrlThenAlt = {{kCtrlKey, kCtrl}, {kAltKey, kCtrlAlt}};
    auto letters = [](const char* text, TShiftState shift) {
        std::vector<Key> keys;
        for (const char* c = text; *c; ++c) keys.push_back({static_cast<std::uint16_t>(*c), shift});
        return keys;
    };
    auto join = [](std::initializer_list<std::vector<Key>> parts) {
        std::vector<Key> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    struct Case {
        const char* Name;
        std::vector<Key> Keys;
        int Shown;
        int EndPos;
    };
    const Case cases[] = {
        {"held Ctrl and Alt", join({ctrlThenAlt, letters("QZMUT", kCtrlAlt)}), 1, 1},
        {"twice in a row", join({ctrlThenAlt, letters("QZMUTQZMUT", kCtrlAlt)}), 2, 1},
        {"without modifiers", letters("QZMUT", kNone), 0, 1},
        {"Ctrl alone", join({{{kCtrlKey, kCtrl}}, letters("QZMUT", kCtrl)}), 0, 1},
        {"Alt alone", join({{{kAltKey, kAlt}}, letters("QZMUT", kAlt)}), 0, 1},
        {"Shift as well", join({ctrlThenAlt, {{kShiftKey, kCtrlAltShift}}, letters("QZMUT", kCtrlAltShift)}), 0, 1},
        // Shift pressed and typed with in the middle neither counts nor resets.
        {"Shift in the middle",
         join({ctrlThenAlt, letters("QZ", kCtrlAlt), {{kShiftKey, kCtrlAltShift}}, letters("MX", kCtrlAltShift),
               letters("MUT", kCtrlAlt)}),
         1, 1},
        // Letters typed with the wrong modifiers between two of the sequence do not disturb it.
        {"plain letters in the middle",
         join({ctrlThenAlt, letters("QZ", kCtrlAlt), letters("XQ", kNone), letters("A", kCtrl),
               letters("MUT", kCtrlAlt)}),
         1, 1},
        {"wrong letter in the middle", join({ctrlThenAlt, letters("QZXMUT", kCtrlAlt)}), 0, 1},
        {"wrong letter, then from the start", join({ctrlThenAlt, letters("QZXQZMUT", kCtrlAlt)}), 1, 1},
        // The first letter typed out of turn resets; it is not the start of a new run.
        {"first letter out of turn", join({ctrlThenAlt, letters("QZQZMUT", kCtrlAlt)}), 0, 1},
        // Pressing Alt again while Ctrl stays held starts again.
        {"Alt pressed again",
         join({ctrlThenAlt, letters("QZM", kCtrlAlt), {{kAltKey, kCtrlAlt}}, letters("UT", kCtrlAlt)}), 0, 1},
        {"stopped part way", join({ctrlThenAlt, letters("QZMU", kCtrlAlt)}), 0, 5},
    };
    for (const Case& c : cases) {
        int pos = 1, shown = 0;
        for (const Key& key : c.Keys) {
            TCreditStep step = CreditKeyDown(kCreditSequence, pos, key.Code, key.Shift);
            shown += step.ShowCredit;
            pos = step.NextPos;
            ASSERT_GE(pos, 1) << c.Name;
            ASSERT_LE(pos, 5) << c.Name;
        }
        EXPECT_EQ(shown, c.Shown) << c.Name;
        EXPECT_EQ(pos, c.EndPos) << c.Name;
    }
}

}  // namespace
}  // namespace purgex
