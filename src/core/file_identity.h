// Whether two paths name one file, and where an output lands: no output may
// be written over a song, nor in the place of another output of the same command.
#pragma once

#include <sys/types.h>

#include <compare>
#include <string>

namespace vormel::core {

// What a path names: the file itself (device and inode) when it exists, else
// the resolved absolute path at which it would be created. Two paths name
// one file exactly when their identities are equal.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;  // only when the file does not exist

    auto operator<=>(const FileIdentity&) const = default;
};

FileIdentity fileIdentity(const std::string& path);

// True when both paths name one file, through links or spelling.
bool isSameFile(const std::string& a, const std::string& b);

// Where a file written to path and renamed into place ends up: the folder
// resolved (links, "." and "..") and the file's own name as it is. A rename
// replaces a link or one name of a hard-linked file and leaves the file it
// shared, so two outputs land on one file exactly when these are equal.
std::string outputPlace(const std::string& path);

}  // namespace vormel::core
