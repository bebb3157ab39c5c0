/*
 * Turns command arguments into a list of songs with output folders, and a refused song header into
 * a finding. An argument that is a folder is walked recursively, the paths found are sorted, and
 * the part of each path below that folder is added to the output folder; any other argument is
 * listed untouched. Folders that fail to read go into the listing's problems without stopping the
 * walk. The header part stands apart: it works from the result of a finished load and opens no
 * file.
 */
#include "run/song_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vormel::run {

namespace fs = std::filesystem;

bool isSongName(std::string_view name) {
    // Only the text after the last dot counts: "a.mid.bak" gives "bak" and is refused, while
    // ".mid" alone passes.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; });
    return extension == "mid" || extension == "midi" || extension == "kar" || extension == "rmi";
}

bool isFolder(const std::string& path) {
    // The error code form does not throw: a path that is missing or cannot be examined gives
    // false, so addSongs lists it as a song.
    std::error_code ec;
    return fs::is_directory(path, ec);
}

namespace {

// The songs at any depth below dir. A folder that cannot be read is told and
// passed over; folder links are not followed, since one that points back up
// would never end.
void collectSongs(const fs::path& dir, std::vector<std::string>& found,
                  std::vector<std::string>& problems) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    // A failed open or increment sets ec and ends the loop, and the songs found until then stay
    // listed. Each recursive call has its own ec, so an unreadable subfolder does not end its
    // parent's walk.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        // Kept apart from ec, so that an entry whose type cannot be read does not end the loop.
        std::error_code typeError;
        if (entry.is_directory(typeError)) {
            // is_directory follows links, so a link to a folder lands here and is dropped, even
            // when its name ends in .mid.
            if (!entry.is_symlink(typeError))
                collectSongs(entry.path(), found, problems);
        } else if ((entry.is_regular_file(typeError) || entry.is_symlink(typeError)) &&
                   isSongName(entry.path().filename().string())) {
            // A link that leads nowhere is a song that cannot be opened, and
            // is told as one rather than passed over without a word.
            found.push_back(entry.path().string());
        }
    }
    if (ec)
        problems.push_back(dir.string() + ": cannot read the folder: " + ec.message());
}

}  // namespace

void addSongs(SongListing& listing, const std::string& argument, const std::string& outputFolder) {
    if (isFolder(argument))
        addFolderSongs(listing, argument, outputFolder);
    else
        listing.songs.push_back({argument, outputFolder});
}

void addFolderSongs(SongListing& listing, const std::string& folder,
                    const std::string& outputFolder) {
    std::string root = folder;
    if (root.back() != '/')
        root.push_back('/');
    std::vector<std::string> found;
    collectSongs(root, found, listing.problems);
    // Directory iteration has no defined order; sorting the full paths makes the listing
    // repeatable.
    std::sort(found.begin(), found.end());
    for (std::string& song : found) {
        // With root "in/", output folder "out/" and song "in/a/b/x.mid", relative is "a/b/x.mid",
        // its last slash is at 3 and the song's folder becomes "out/a/b/". Both folders need their
        // closing slash for this.
        const std::string relative = song.substr(root.size());
        const std::size_t slash = relative.rfind('/');
        std::string songFolder = outputFolder;
        if (slash != std::string::npos)
            songFolder += relative.substr(0, slash + 1);
        listing.songs.push_back({std::move(song), std::move(songFolder), true});
    }
}

std::optional<HeaderFault> headerFault(const core::SongLoad& song) {
    using core::HeaderStatus;
    if (song.load != core::LoadStatus::Ok)
        return std::nullopt;
    const std::uint32_t at = song.headerOffset;
    switch (song.header) {
        case HeaderStatus::Valid:
            return std::nullopt;
        // With 9 bytes held, tag and length are whole but format ends at 10, so the fault is at +
        // 8 with length 1. A cut exactly between two fields gives length 0.
        case HeaderStatus::TooShort: {
            // The first field that the file's end cuts.
            struct Field {
                std::uint32_t end;
                std::string_view name;
                std::uint32_t offset;
            };
            constexpr Field kFields[] = {{4, "tag", 0},
                                         {8, "length", 4},
                                         {10, "format", 8},
                                         {12, "tracks", 10},
                                         {14, "division", 12}};
            for (const Field& f : kFields)
                if (song.headerBytes < f.end)
                    return HeaderFault{f.name, at + f.offset, song.headerBytes - f.offset,
                                       "<ERROR>  The file ends inside the header, in its " +
                                           std::string(f.name) + " field."};
            break;
        }
        case HeaderStatus::BadTag:
            return HeaderFault{"tag", at, 4, "<ERROR>  The file holds no \"MThd\" header chunk."};
        case HeaderStatus::BadLength:
            return HeaderFault{"length", at + 4, 4, "<ERROR>  The header chunk's length is not 6."};
        case HeaderStatus::BadFormat:
            return HeaderFault{"format", at + 8, 2, "<ERROR>  The header's format is not 0 or 1."};
        case HeaderStatus::Format2:
            return HeaderFault{"format", at + 8, 2,
                               "<ERROR>  The header's format is 2, which is not checked."};
        case HeaderStatus::SmpteDivision:
            return HeaderFault{"division", at + 12, 2,
                               "<ERROR>  The header's division counts SMPTE frames, which is not "
                               "checked."};
        case HeaderStatus::ZeroDivision:
            return HeaderFault{"division", at + 12, 2, "<ERROR>  The header's division is 0."};
    }
    // Reached when TooShort comes with 14 or more header bytes, or when the status matches no
    // case.
    return HeaderFault{"tag", at, 0, "<ERROR>  The header cannot be read."};
}

}  // namespace vormel::run
