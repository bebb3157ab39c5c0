// The buffer in which an event's one-line text is built. It lives in the
// core because every run owns one; the formatters that fill it are reports'.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/song_position.h"

namespace vormel::core {

// What a deferred event text is made from, taken when the text was asked
// for: the event's bytes and the position of its tick, so that the text reads
// the same whenever it is made.
struct DeferredEvent {
    std::uint8_t status = 0, data1 = 0, data2 = 0, data3 = 0;
    PositionMark position;
};

// A text buffer with a write index. Appends past the end are cut there, and
// the text never holds a NUL of its own, so view() and c_str() agree. The
// closing NUL is written by c_str() alone: the walk appends a few characters
// at a time, millions of times, and a terminator per append costs more than
// the character.
class EventText {
public:
    // Makes the text of event into text (which starts empty).
    using Maker = void (*)(EventText& text, const DeferredEvent& event);

    // The line writer's limit. Kept at this size rather than grown: a text
    // meta may be longer than any buffer, so long song texts are cut here.
    static constexpr std::size_t kCapacity = 4096;

    EventText() = default;

    void clear() {
        size_ = 0;
        maker_ = nullptr;
    }
    // The text of an event, made only once something reads it: the walk
    // gives every channel event a text, and with no MIDI text file and no
    // display left to fill, most are never read. Every read makes it first.
    // Nothing appends to a deferred text (a debug build checks): the appends
    // run millions of times, most of them on message texts, never deferred.
    // The caller fills the returned record in place: a record built on the
    // stack and copied whole would be read back in wide loads from the
    // narrow stores just made, which the processor cannot forward and waits on.
    DeferredEvent& defer(Maker maker) {
        size_ = 0;
        maker_ = maker;
        return event_;
    }
    // Whether the text is still to be made (and so is an event's text,
    // which starts with its position).
    bool deferred() const { return maker_ != nullptr; }
    // Appends up to the first NUL of s, as far as the buffer holds. Inline
    // and one pass: a library scan per piece would cost more than the copy.
    void append(std::string_view s) {
        assert(!deferred());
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
        assert(!deferred());
        if (c == '\0' || size_ == kCapacity - 1)
            return;
        buffer_[size_++] = c;
    }
    // n characters known to hold no NUL (digits, message texts), as far as
    // the buffer holds: one copy, no test per character.
    void appendPlain(const char* s, std::size_t n) {
        assert(!deferred());
        n = std::min(n, kCapacity - 1 - size_);
        std::memcpy(buffer_.data() + size_, s, n);
        size_ += n;
    }
    void appendPlain(std::string_view s) { appendPlain(s.data(), s.size()); }
    // The first n characters of block, which holds no NUL before them. The
    // block is copied whole where the buffer has room for it: one move of a
    // known size, where a copy of n characters would be a library call.
    template <std::size_t N>
    void appendPrefix(const std::array<char, N>& block, std::size_t n) {
        assert(!deferred() && n <= N);
        if (size_ + N <= kCapacity - 1) {
            std::memcpy(buffer_.data() + size_, block.data(), N);
            size_ += n;
        } else {
            appendPlain(block.data(), n);
        }
    }
    // The text becomes the first n characters of block, which holds no NUL
    // before them. The block is copied whole: one move of a known size.
    template <std::size_t N>
    void assignPrefix(const std::array<char, N>& block, std::size_t n) {
        static_assert(N < kCapacity);
        maker_ = nullptr;
        std::memcpy(buffer_.data(), block.data(), N);
        size_ = std::min(n, N);
    }

    std::size_t size() const {
        settle();
        return size_;
    }
    std::string_view view() const {
        settle();
        return std::string_view(buffer_.data(), size_);
    }
    const char* c_str() const {
        settle();
        buffer_[size_] = '\0';
        return buffer_.data();
    }

private:
    // Reading a deferred text makes it, so the reads are const but the
    // buffer and the deferral are not. (Only defer() makes a text deferred,
    // and it takes a text that is not const.) The test is inline and the
    // making is not, so that every read stays small enough to inline.
    void settle() const {
        if (maker_ != nullptr) [[unlikely]]
            make();
    }
    [[gnu::noinline]] void make() const {
        const Maker maker = maker_;
        maker_ = nullptr;
        maker(const_cast<EventText&>(*this), event_);
    }

    mutable std::array<char, kCapacity> buffer_;
    mutable std::size_t size_ = 0;
    mutable Maker maker_ = nullptr;
    DeferredEvent event_;
};

}  // namespace vormel::core
