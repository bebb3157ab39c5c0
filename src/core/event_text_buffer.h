// The buffer in which an event's one-line text is built. It lives in the
// core because every run owns one; the formatters that fill it are reports'.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace vormel::core {

// A text buffer with a write index. Appends past the end are cut there, the
// text is always NUL-terminated and never holds a NUL of its own, so view()
// and c_str() agree.
class EventText {
public:
    // The line writer's limit. Kept at this size rather than grown: a text
    // meta may be longer than any buffer, so long song texts are cut here.
    static constexpr std::size_t kCapacity = 4096;

    EventText() { buffer_[0] = '\0'; }

    void clear() {
        size_ = 0;
        buffer_[0] = '\0';
    }
    // Appends up to the first NUL of s, as far as the buffer holds. Inline
    // and one pass: the walk appends a few characters at a time, millions of
    // times, and a library scan per piece would cost more than the copy.
    void append(std::string_view s) {
        const std::size_t n = std::min(s.size(), kCapacity - 1 - size_);
        char* const out = buffer_.data() + size_;
        std::size_t i = 0;
        while (i < n && s[i] != '\0') {
            out[i] = s[i];
            ++i;
        }
        size_ += i;
        buffer_[size_] = '\0';
    }
    void append(char c) {
        if (c == '\0' || size_ == kCapacity - 1)
            return;
        buffer_[size_++] = c;
        buffer_[size_] = '\0';
    }

    std::size_t size() const { return size_; }
    std::string_view view() const { return std::string_view(buffer_.data(), size_); }
    const char* c_str() const { return buffer_.data(); }

private:
    std::array<char, kCapacity> buffer_;
    std::size_t size_ = 0;
};

}  // namespace vormel::core
