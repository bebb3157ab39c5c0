// The buffer in which an event's one-line text is built. It lives in the
// core because every run owns one; the formatters that fill it are reports'.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace vormel::core {

// A text buffer with a write index. Appends past the end are cut there, and
// the text never holds a NUL of its own, so view() and c_str() agree. The
// closing NUL is written by c_str() alone: the walk appends a few characters
// at a time, millions of times, and a terminator per append costs more than
// the character.
class EventText {
public:
    // The line writer's limit. Kept at this size rather than grown: a text
    // meta may be longer than any buffer, so long song texts are cut here.
    static constexpr std::size_t kCapacity = 4096;

    EventText() = default;

    void clear() { size_ = 0; }
    // Appends up to the first NUL of s, as far as the buffer holds. Inline
    // and one pass: a library scan per piece would cost more than the copy.
    void append(std::string_view s) {
        const std::size_t n = std::min(s.size(), kCapacity - 1 - size_);
        char* const out = buffer_.data() + size_;
        std::size_t i = 0;
        while (i < n && s[i] != '\0') {
            out[i] = s[i];
            ++i;
        }
        size_ += i;
    }
    void append(char c) {
        if (c == '\0' || size_ == kCapacity - 1)
            return;
        buffer_[size_++] = c;
    }
    // n characters known to hold no NUL (digits, message texts), as far as
    // the buffer holds: one copy, no test per character.
    void appendPlain(const char* s, std::size_t n) {
        n = std::min(n, kCapacity - 1 - size_);
        std::memcpy(buffer_.data() + size_, s, n);
        size_ += n;
    }
    void appendPlain(std::string_view s) { appendPlain(s.data(), s.size()); }
    // The text becomes the first n characters of block, which holds no NUL
    // before them. The block is copied whole: one move of a known size.
    template <std::size_t N>
    void assignPrefix(const std::array<char, N>& block, std::size_t n) {
        static_assert(N < kCapacity);
        std::memcpy(buffer_.data(), block.data(), N);
        size_ = std::min(n, N);
    }

    std::size_t size() const { return size_; }
    std::string_view view() const { return std::string_view(buffer_.data(), size_); }
    const char* c_str() const {
        buffer_[size_] = '\0';
        return buffer_.data();
    }

private:
    mutable std::array<char, kCapacity> buffer_;
    std::size_t size_ = 0;
};

}  // namespace vormel::core
