// A point of the song as the findings quote it: the text " M:B:T", and the
// measure, tick and beat length it is made from. The walk keeps the numbers
// and makes the text only where one is read: it passes a new tick at nearly
// every event, and most positions are never quoted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vormel::core {

// A song position text: at most 14 characters and a NUL.
using PositionSlot = std::array<char, 15>;

struct PositionMark {
    std::uint32_t measure = 0;  // 0: no position (measures count from 1), the empty text
    std::uint32_t measureTick = 0;
    std::uint16_t perBeat = 0;  // the beat's ticks; 0 leaves the whole measure in beat 1
};

// Writes " M:B:T" of mark padded with spaces to 11 characters (no tab) and
// returns the number of characters written; out holds at least
// kPositionTextMax bytes.
constexpr std::size_t kPositionTextMax = 40;
std::size_t writePosition(const PositionMark& mark, char* out);

// The text of mark cut to the slot, or the empty text when mark holds none.
PositionSlot positionSlotOf(const PositionMark& mark);

// The same followed by a tab, cut to the slot.
PositionSlot positionSlotWithTabOf(const PositionMark& mark);

}  // namespace vormel::core
