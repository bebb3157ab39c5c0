// An output file of a check run or an adjust run. The bytes go to a temporary
// file beside the output, which takes the output's name only once it is whole:
// a run that fails or is killed leaves the earlier file of that name as it was.
// Lines gather in a buffer of the file's own and reach the file in blocks: a
// run writes a line per event, and a library write per line costs more than the line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace vormel::core {

// "Cannot ACTION PATH: REASON", the detail a message box adds to its text.
std::string fileFailureText(std::string_view action, std::string_view path, int error);

class OutputFile {
public:
    static constexpr std::size_t kBlockSize = 1 << 16;

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Creates a new temporary file beside path; path itself stays as it was
    // until commit. False when it cannot be created, when path is a folder,
    // or when its name is longer than its folder takes.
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
        return error_ == 0;
    }
    // The pieces of a line (up to three) and then CR LF, as write takes
    // them one by one, with one test of the room for the whole line: a run
    // writes a line or two for every event.
    bool writeLine(std::string_view text) {
        if (!isOpen())
            return false;
        if (used_ + text.size() + 2 > kBlockSize) {
            write(text);
            return write("\r\n");
        }
        char* out = buffer_.get() + used_;
        put(out, text);
        out[text.size()] = '\r';
        out[text.size() + 1] = '\n';
        used_ += text.size() + 2;
        return error_ == 0;
    }
    bool writeLine(std::string_view a, std::string_view b, std::string_view c) {
        if (!isOpen())
            return false;
        const std::size_t total = a.size() + b.size() + c.size() + 2;
        if (used_ + total > kBlockSize) {
            write(a);
            write(b);
            write(c);
            return write("\r\n");
        }
        char* out = buffer_.get() + used_;
        out = put(out, a);
        out = put(out, b);
        out = put(out, c);
        out[0] = '\r';
        out[1] = '\n';
        used_ += total;
        return error_ == 0;
    }

    // Writes the rest and closes the temporary, which then waits for commit
    // or discard; false when any write or the close failed. A file that is
    // not open answers true.
    bool finish();
    // Finishes the file and gives the temporary the output's name; false,
    // leaving the output as it was, when a write failed or the rename did.
    // Without a temporary (never opened, or discarded) there is nothing to do.
    bool commit();
    // Closes and removes the temporary: the output stays as it was.
    void discard();

    // The output's name, and where its bytes are until commit.
    const std::string& path() const { return path_; }
    const std::string& temporaryPath() const { return temporary_; }

    // errno of the first failure since open (0 when none), and its detail text.
    int error() const { return error_; }
    std::string failureText() const;

private:
    // An empty piece may have no bytes at all to copy from, which memcpy
    // must not be handed.
    static char* put(char* out, std::string_view piece) {
        if (!piece.empty())
            std::memcpy(out, piece.data(), piece.size());
        return out + piece.size();
    }
    bool writeLong(std::string_view bytes);
    void flush();
    void fail(bool creating);

    std::FILE* handle_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    std::string path_;
    std::string temporary_;  // empty when no temporary exists
    int error_ = 0;
    bool creationFailed_ = false;  // the first failure was in giving the file its place
};

}  // namespace vormel::core
