#include "core/name_characters.h"

namespace vormel::core {

namespace {

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Length of the well-formed sequence that starts at text[i], 0 when it is not.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char b = at(0);
    if (b < 0x80)
        return 1;
    std::size_t length = 0;
    // The second byte's range is what rules out overlong forms, surrogates
    // (ED A0..BF) and code points past U+10FFFF (F4 90.., F5..FF).
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() - i < length || at(1) < low || at(1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!isContinuation(at(k)))
            return 0;
    return length;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

NameUnit nameUnit(std::string_view name) {
    return isValidUtf8(name) ? NameUnit::CodePoint : NameUnit::Byte;
}

// The counts below rely on text being valid when the unit is CodePoint: every
// byte that is not a continuation byte then starts one character.
std::size_t characterCount(std::string_view text, NameUnit unit) {
    if (unit == NameUnit::Byte)
        return text.size();
    std::size_t count = 0;
    for (const char c : text)
        count += isContinuation(static_cast<unsigned char>(c)) ? 0 : 1;
    return count;
}

std::size_t leadingCharactersSize(std::string_view text, std::size_t count, NameUnit unit) {
    if (unit == NameUnit::Byte)
        return count < text.size() ? count : text.size();
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        if (!isContinuation(static_cast<unsigned char>(text[i]))) {
            if (count == 0)
                break;
            --count;
        }
    }
    return i;
}

std::size_t sizeWithoutLastCharacters(std::string_view text, std::size_t count, NameUnit unit) {
    if (unit == NameUnit::Byte)
        return text.size() - (count < text.size() ? count : text.size());
    std::size_t i = text.size();
    while (count > 0 && i > 0) {
        --i;
        if (!isContinuation(static_cast<unsigned char>(text[i])))
            --count;
    }
    return i;
}

std::size_t leadingSizeWithin(std::string_view text, std::size_t maxBytes, NameUnit unit) {
    if (maxBytes >= text.size())
        return text.size();
    std::size_t i = maxBytes;
    // The byte after the cut must start a character of its own.
    if (unit == NameUnit::CodePoint)
        while (i > 0 && isContinuation(static_cast<unsigned char>(text[i])))
            --i;
    return i;
}

}  // namespace vormel::core
