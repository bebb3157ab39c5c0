// The songs of one command: FILE arguments as given, and every song found
// below a folder, each with the folder its outputs go to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/smf_image.h"

namespace vormel::run {

struct SongPlace {
    std::string song;          // the path as given, or as found below a folder
    std::string outputFolder;  // with its closing slash
    bool belowFolder = false;  // found below a folder: its output folder may need making
};

struct SongListing {
    std::vector<SongPlace> songs;
    std::vector<std::string> problems;  // folders that could not be read, with the reason
};

// Whether a file name ends in .mid, .midi, .kar or .rmi, in any case.
bool isSongName(std::string_view name);

// Appends a folder's songs (isSongName) below it at any depth, in byte order
// of their paths, each with the output folder at its path relative to the
// folder, so that two songs of one name in two folders never share an
// output name.
void addFolderSongs(SongListing& listing, const std::string& folder,
                    const std::string& outputFolder);

// Appends the songs of one argument: a file as it is, a folder's as above.
void addSongs(SongListing& listing, const std::string& argument, const std::string& outputFolder);

// Whether the argument names a folder.
bool isFolder(const std::string& path);

// A refused header as a finding of the file's structure: the field that
// failed ("tag", "length", "format", "tracks", "division"), the offset of its
// first byte in the file, its bytes that the file holds, and the message.
struct HeaderFault {
    std::string_view field;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::string message;
};
std::optional<HeaderFault> headerFault(const core::SongLoad& song);

}  // namespace vormel::run
