#include "core/output_file.h"

namespace vormel::core {

bool OutputFile::open(const std::string& path) {
    close();
    handle_ = std::fopen(path.c_str(), "wb");
    if (handle_ == nullptr)
        return false;
    // The library's own buffer would only copy the blocks a second time.
    std::setvbuf(handle_, nullptr, _IONBF, 0);
    buffer_ = std::make_unique<char[]>(kBlockSize);
    used_ = 0;
    failed_ = false;
    return true;
}

void OutputFile::flush() {
    // Unlocked: a run's files belong to that run alone.
    if (used_ != 0 && fwrite_unlocked(buffer_.get(), 1, used_, handle_) != used_)
        failed_ = true;
    used_ = 0;
}

bool OutputFile::writeLong(std::string_view bytes) {
    flush();
    if (bytes.size() > kBlockSize) {
        if (fwrite_unlocked(bytes.data(), 1, bytes.size(), handle_) != bytes.size())
            failed_ = true;
    } else {
        std::memcpy(buffer_.get(), bytes.data(), bytes.size());
        used_ = bytes.size();
    }
    return !failed_;
}

bool OutputFile::close() {
    if (!isOpen())
        return true;
    flush();
    bool ok = !failed_;
    if (std::fclose(handle_) != 0)
        ok = false;
    handle_ = nullptr;
    buffer_.reset();
    failed_ = false;
    return ok;
}

}  // namespace vormel::core
