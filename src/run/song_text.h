// Song text as Unicode: songs carry their texts as bytes, most often
// Shift-JIS (the sound set's home encoding, as Windows code page 932 has it),
// sometimes UTF-8, sometimes anything. Outputs that must be valid UTF-8
// (JSON lines) take each text through here.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace vormel::run {

class SongTextDecoder {
public:
    SongTextDecoder() = default;
    ~SongTextDecoder();
    SongTextDecoder(const SongTextDecoder&) = delete;
    SongTextDecoder& operator=(const SongTextDecoder&) = delete;

    // The text as valid UTF-8: as it stands when it is valid UTF-8 already;
    // else decoded as code page 932, each byte that starts no character of it
    // becoming U+FFFD.
    std::string toUtf8(std::string_view bytes);

private:
    // Opened at the first text that is not UTF-8: most songs hold none, and
    // every song of a command has a decoder of its own.
    bool opened_ = false;
    iconv_t fromCp932_ = reinterpret_cast<iconv_t>(-1);  // -1: the system has no such converter
};

// Whether the bytes are valid UTF-8 (no overlong forms, no surrogates, no
// code points past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

}  // namespace vormel::run
