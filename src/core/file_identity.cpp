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

bool isSameFile(const std::string& a, const std::string& b) {
    return fileIdentity(a) == fileIdentity(b);
}

}  // namespace vormel::core
