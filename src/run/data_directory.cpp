#include "run/data_directory.h"

#include <filesystem>
#include <system_error>

#include "run/settings_directory.h"

// The data folder seen from the programs' folder; the build sets it from the
// install directories it was configured with.
#ifndef VORMEL_DATA_FROM_BIN
#define VORMEL_DATA_FROM_BIN "../share/vormel"
#endif

namespace vormel::run {

namespace fs = std::filesystem;

std::optional<std::string> installedDataDirectory() {
    std::error_code error;
    // The program with its links resolved, so that a link to it elsewhere on
    // the PATH still leads to the prefix it was installed in.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    const fs::path dir = (program.parent_path() / VORMEL_DATA_FROM_BIN).lexically_normal();
    if (!fs::is_directory(dir, error))
        return std::nullopt;
    return withTrailingSlash(dir.string());
}

std::optional<std::string> installedDataFile(std::string_view name) {
    const std::optional<std::string> dir = installedDataDirectory();
    if (!dir)
        return std::nullopt;
    std::string path = *dir + std::string(name);
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return std::nullopt;
    return path;
}

}  // namespace vormel::run
