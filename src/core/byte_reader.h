// A bounded view of song bytes. Every read of a song goes through one, so
// nothing ever reads outside the loaded image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace vormel::core {

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const std::uint8_t* begin, const std::uint8_t* end)
        : begin_(begin), pos_(begin), end_(end) {}

    std::size_t remaining() const { return static_cast<std::size_t>(end_ - pos_); }
    std::size_t offset() const { return static_cast<std::size_t>(pos_ - begin_); }
    bool atEnd() const { return pos_ == end_; }
    const std::uint8_t* position() const { return pos_; }

    bool peek(std::uint8_t& out) const {
        if (pos_ == end_)
            return false;
        out = *pos_;
        return true;
    }
    bool peekAt(std::size_t ahead, std::uint8_t& out) const {
        if (ahead >= remaining())
            return false;
        out = pos_[ahead];
        return true;
    }
    // Whether the bytes ahead begin with pattern; a view that ends first does not match.
    bool startsWith(std::span<const std::uint8_t> pattern) const {
        return pattern.size() <= remaining() &&
               std::memcmp(pos_, pattern.data(), pattern.size()) == 0;
    }
    bool readByte(std::uint8_t& out) {
        if (pos_ == end_)
            return false;
        out = *pos_++;
        return true;
    }
    bool readBytes(std::uint8_t* out, std::size_t count) {
        if (count > remaining())
            return false;
        std::memcpy(out, pos_, count);
        pos_ += count;
        return true;
    }
    bool skip(std::size_t count) {
        if (count > remaining())
            return false;
        pos_ += count;
        return true;
    }
    bool readBigEndian32(std::uint32_t& out) {
        if (remaining() < 4)
            return false;
        out = static_cast<std::uint32_t>(pos_[0]) << 24 |
              static_cast<std::uint32_t>(pos_[1]) << 16 | static_cast<std::uint32_t>(pos_[2]) << 8 |
              pos_[3];
        pos_ += 4;
        return true;
    }
    // A variable-length quantity of at most 4 bytes; a fifth continuation
    // byte or the end of the view fails and leaves the position unchanged.
    bool readVarLen(std::uint32_t& out) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            if (i >= remaining())
                return false;
            const std::uint8_t b = pos_[i];
            value = (value << 7) | (b & 0x7Fu);
            if ((b & 0x80) == 0) {
                pos_ += i + 1;
                out = value;
                return true;
            }
        }
        return false;
    }

private:
    const std::uint8_t* begin_ = nullptr;
    const std::uint8_t* pos_ = nullptr;
    const std::uint8_t* end_ = nullptr;
};

}  // namespace vormel::core
