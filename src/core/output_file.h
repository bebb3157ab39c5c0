// An output text file of a check run. Lines gather in a buffer of the file's
// own and reach the file in blocks: a run writes a line per event, and a
// library write per line costs more than the line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace vormel::core {

class OutputFile {
public:
    static constexpr std::size_t kBlockSize = 1 << 16;

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { close(); }

    // Creates (or empties) the file; false when it cannot be created.
    bool open(const std::string& path);
    bool isOpen() const { return handle_ != nullptr; }

    // Appends bytes. False once a block could not be written: the lines from
    // that block on are lost (a full disk, say).
    bool write(std::string_view bytes) {
        if (!isOpen())
            return false;
        if (used_ + bytes.size() > kBlockSize)
            return writeLong(bytes);
        std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
        return !failed_;
    }

    // Writes the rest and closes; false when any write or the close failed.
    // A file that is not open answers true.
    bool close();

private:
    bool writeLong(std::string_view bytes);
    void flush();

    std::FILE* handle_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

}  // namespace vormel::core
