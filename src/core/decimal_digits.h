// Decimal digits of unsigned numbers, written two at a time: the walk and
// the event listing write numbers at every tick and every event.
#pragma once

#include <cstdint>

namespace vormel::core {

struct DigitPairs {
    char pair[100][2];
    constexpr DigitPairs() : pair() {
        for (int i = 0; i < 100; ++i) {
            pair[i][0] = static_cast<char>('0' + i / 10);
            pair[i][1] = static_cast<char>('0' + i % 10);
        }
    }
};
inline constexpr DigitPairs kDigitPairs;

// Writes the decimal digits of v at p (at most 10) and returns the end:
// counted first, then written from the last.
inline char* writeDecimal(char* p, std::uint32_t v) {
    int n = 1;
    for (std::uint32_t bound = 10; n < 10 && v >= bound; bound *= 10)
        ++n;
    char* const end = p + n;
    char* q = end;
    while (v >= 100) {
        const std::uint32_t r = v % 100;
        v /= 100;
        q -= 2;
        q[0] = kDigitPairs.pair[r][0];
        q[1] = kDigitPairs.pair[r][1];
    }
    if (v >= 10) {
        q[-2] = kDigitPairs.pair[v][0];
        q[-1] = kDigitPairs.pair[v][1];
    } else {
        q[-1] = static_cast<char>('0' + v);
    }
    return end;
}

}  // namespace vormel::core
