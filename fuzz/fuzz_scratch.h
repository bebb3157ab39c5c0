// What the fuzz targets share: a scratch folder of one fuzz process, removed
// at exit, and the writing of an input into it (the readers under test take
// paths).
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vormel::fuzz {

class ScratchFolder {
public:
    explicit ScratchFolder(const char* tag) {
        std::string name = std::string("/tmp/vormel_fuzz_") + tag + "_XXXXXX";
        if (mkdtemp(name.data()) == nullptr)
            std::abort();
        path_ = name;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A failure here is the harness's own, not a finding: it aborts.
inline void writeInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        std::abort();
}

}  // namespace vormel::fuzz
