#include "core/file_identity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace vormel::core {

FileIdentity fileIdentity(const std::string& path) {
    FileIdentity id;
    // Followed through links: an output that is a link to the song counts as the song.
    struct stat file {};
    if (::stat(path.c_str(), &file) == 0) {
        id.exists = true;
        id.device = file.st_dev;
        id.inode = file.st_ino;
        return id;
    }
    // Absolute first: a relative name with no existing part would stay relative.
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::absolute(path, ec);
    if (!ec)
        resolved = std::filesystem::weakly_canonical(resolved, ec);
    id.path = ec ? path : resolved.string();
    return id;
}

std::string outputPlace(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::absolute(folder, ec);
    if (!ec)
        resolved = std::filesystem::weakly_canonical(resolved, ec);
    std::string place = ec ? folder : resolved.string();
    if (place.empty() || place.back() != '/')
        place += '/';
    return place + path.substr(slash == std::string::npos ? 0 : slash + 1);
}

bool isSameFile(const std::string& a, const std::string& b) {
    return fileIdentity(a) == fileIdentity(b);
}

}  // namespace vormel::core
