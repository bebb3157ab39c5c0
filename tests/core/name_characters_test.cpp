/*
 * Checks the UTF-8 test that decides how a name is cut, and the functions that count and cut in
 * the chosen unit. The first table expects nameUnit to follow isValidUtf8: code points for valid
 * text, bytes for the rest. The second hands the unit in directly, so the same bytes can be cut
 * both ways.
 */
#include "core/name_characters.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace vormel::core;

namespace vormel {
namespace {

TEST(NameCharacters, AcceptsOnlyWellFormedUtf8) {
    struct Case {
        const char* name;
        std::string_view text;
        bool valid;
    };
    // The NUL row passes its length, since a string_view made from a bare literal ends at the
    // first NUL.
    const Case cases[] = {
        {"empty", "", true},
        {"ascii", "SONG.MID", true},
        {"2-byte", "\xC3\x84", true},
        {"3-byte", "\xE6\x9B\xB2", true},
        {"4-byte", "\xF0\x9F\x8E\xB9", true},
        {"lowest 3-byte", "\xE0\xA0\x80", true},
        {"last before surrogates", "\xED\x9F\xBF", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"NUL is a character", std::string_view("a\0b", 3), true},
        {"stray continuation", "\x80", false},
        {"lone lead byte at the end", "a\xC3", false},
        {"lead byte before ascii", "\xC3Z", false},
        {"cut 4-byte", "\xF0\x9F\x8E", false},
        {"overlong 2-byte", "\xC0\xAF", false},
        {"overlong C1", "\xC1\xBF", false},
        {"overlong 3-byte", "\xE0\x9F\xBF", false},
        {"overlong 4-byte", "\xF0\x8F\xBF\xBF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"F5 lead", "\xF5\x80\x80\x80", false},
        {"FF", "\xFF", false},
        {"Latin-1", "\xC4hnlich", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidUtf8(c.text), c.valid);
        EXPECT_EQ(nameUnit(c.text), c.valid ? NameUnit::CodePoint : NameUnit::Byte);
    }
}

TEST(NameCharacters, CutsBetweenCharactersOfTheChosenUnit) {
    struct Case {
        const char* name;
        std::string_view text;
        NameUnit unit;
        // Only count is in characters; the others are byte sizes of a prefix. For mixed by code
        // point, two characters take 1+2 = 3 bytes, and a limit of 5 also gives 3, because the
        // next character would end at byte 6.
        std::size_t count, firstOne, firstTwo, withoutLastTwo, withinThree, withinFive;
    };
    const std::string_view mixed = "a\xC3\x84\xE6\x9B\xB2\xF0\x9F\x8E\xB9";  // 1+2+3+4 bytes
    const Case cases[] = {
        {"empty", "", NameUnit::CodePoint, 0, 0, 0, 0, 0, 0},
        {"ascii", "abc", NameUnit::CodePoint, 3, 1, 2, 1, 3, 3},
        {"mixed sizes", mixed, NameUnit::CodePoint, 4, 1, 3, 3, 3, 3},
        {"4-byte first", "\xF0\x9F\x8E\xB9z", NameUnit::CodePoint, 2, 4, 5, 0, 0, 5},
        {"mixed sizes as bytes", mixed, NameUnit::Byte, 10, 1, 2, 8, 3, 5},
        {"one byte", "x", NameUnit::Byte, 1, 1, 1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(characterCount(c.text, c.unit), c.count);
        EXPECT_EQ(leadingCharactersSize(c.text, 1, c.unit), c.firstOne);
        // Asking for more than there is clamps: for "x", two leading units give 1 and dropping two
        // leaves 0.
        EXPECT_EQ(leadingCharactersSize(c.text, 2, c.unit), c.firstTwo);
        EXPECT_EQ(sizeWithoutLastCharacters(c.text, 2, c.unit), c.withoutLastTwo);
        EXPECT_EQ(leadingSizeWithin(c.text, 3, c.unit), c.withinThree);
        EXPECT_EQ(leadingSizeWithin(c.text, 5, c.unit), c.withinFive);
    }
}

}  // namespace
}  // namespace vormel
