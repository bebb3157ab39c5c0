/*
 * Converts song bytes to valid UTF-8. A text that passes the strict check is copied unchanged;
 * otherwise the whole text goes through an iconv converter that is opened on first need, kept for
 * later texts and closed by the destructor. Because that converter and its shift state are shared
 * between calls, each conversion resets it first.
 */
#include "run/song_text.h"

#include <cerrno>

namespace vormel::run {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        // C0 and C1 could only start overlong forms, so they fall to the last branch with stray
        // continuation bytes and F5 to FF.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;  // no overlong forms
            if (c == 0xED)
                high = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            if (c == 0xF4)
                high = 0x8F;  // nothing past U+10FFFF
        } else {
            return false;
        }
        // The length test must come first, as it keeps p[1] and p[2] inside the text: E3 81 at the
        // end has 2 bytes left of 3 and fails here.
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i)
            if (!isContinuation(p[i]))
                return false;
        p += length;
    }
    return true;
}

SongTextDecoder::~SongTextDecoder() {
    // -1 stands both for a converter not yet opened and for one that could not be opened; neither
    // may be closed.
    if (fromCp932_ != reinterpret_cast<iconv_t>(-1))
        ::iconv_close(fromCp932_);
}

std::string SongTextDecoder::toUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes))
        return std::string(bytes);
    if (!opened_) {
        fromCp932_ = ::iconv_open("UTF-8", "CP932");
        // Set even when opening failed, so a missing converter is looked for only once.
        opened_ = true;
    }
    std::string out;
    out.reserve(bytes.size() * 3);
    if (fromCp932_ == reinterpret_cast<iconv_t>(-1)) {
        // Without the converter only ASCII survives; nothing invalid goes out.
        for (const char c : bytes)
            out.append(static_cast<unsigned char>(c) < 0x80 ? std::string_view(&c, 1)
                                                            : kReplacement);
        return out;
    }
    ::iconv(fromCp932_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());  // iconv's signature; it only reads
    std::size_t inLeft = bytes.size();
    char buffer[256];
    while (inLeft > 0) {
        char* to = buffer;
        std::size_t toLeft = sizeof buffer;
        // iconv moves in and to even when it stops early, so what it wrote is kept before the
        // result is judged. E2BIG only means that the buffer is full, and the next pass goes on
        // with an empty one.
        const std::size_t done = ::iconv(fromCp932_, &in, &inLeft, &to, &toLeft);
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        if (done != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        // A byte that starts no character (or a lead byte cut off at the end).
        out.append(kReplacement);
        // Skips one byte, not two: in 81 20 the lead byte becomes U+FFFD and the space after it
        // survives.
        ++in;
        --inLeft;
        ::iconv(fromCp932_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace vormel::run
