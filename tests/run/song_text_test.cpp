#include "run/song_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vormel::run {
namespace {

TEST(SongText, EachTextComesOutAsValidUtf8) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string want;
    };
    const Case cases[] = {
        {"ASCII", "Piano 1", "Piano 1"},
        {"UTF-8 stays as it is", "Caf\xC3\xA9 \xE3\x81\x82", "Caf\xC3\xA9 \xE3\x81\x82"},
        // "あア" and half-width "ｱ" in Shift-JIS.
        {"Shift-JIS", "\x82\xA0\x83\x41\xB1", "\xE3\x81\x82\xE3\x82\xA2\xEF\xBD\xB1"},
        // Code page 932 keeps the backslash and the tilde of ASCII.
        {"Shift-JIS with ASCII", "C:\\ ~\x82\xA0", "C:\\ ~\xE3\x81\x82"},
        {"Latin-1: a lead byte at the end", "caf\xE9", "caf\xEF\xBF\xBD"},
        {"a byte that starts nothing",
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"a lead byte before a byte it cannot lead", "\x81\x20x", "\xEF\xBF\xBD x"},
        // Not UTF-8 (an overlong form, a surrogate), so read as code page 932:
        // two half-width katakana; a kanji of the extension rows and a byte
        // that starts no character.
        {"an overlong UTF-8 form", "\xC0\xAF", "\xEF\xBE\x80\xEF\xBD\xAF"},
        {"a UTF-8 surrogate", "\xED\xA0\x80", "\xE6\x81\x9D\xEF\xBF\xBD"},
    };
    SongTextDecoder decoder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = decoder.toUtf8(c.bytes);
        EXPECT_EQ(got, c.want);
        EXPECT_TRUE(isValidUtf8(got));
    }
}

TEST(SongText, ValidUtf8TellsTheForms) {
    EXPECT_TRUE(isValidUtf8("\xF0\x9F\x8E\xB5"));   // U+1F3B5
    EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
    EXPECT_FALSE(isValidUtf8("\xE3\x81"));          // cut off
    EXPECT_FALSE(isValidUtf8("\x80"));              // a lone continuation byte
}

}  // namespace
}  // namespace vormel::run
