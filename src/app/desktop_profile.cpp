/*
 * Stores the program's settings as "key=value" lines and maintains the list of recent paths.
 * readProfile starts from the defaults and overrides them line by line, so a key that is absent
 * keeps its default. writeProfile builds the whole text in memory before it opens the output file.
 * The recent list is written as one line per path, in order, which is how the newest entry comes
 * back first.
 */
#include "app/desktop_profile.h"

#include <algorithm>
#include <fstream>
#include <string_view>

#include "core/output_file.h"

namespace vormel::app {

namespace {

constexpr std::string_view kRecentKey = "recent";
constexpr std::string_view kGeometryKey = "geometry";
constexpr std::string_view kLastFolderKey = "lastFolder";
constexpr std::string_view kBesideSongKey = "outputBesideSong";
constexpr std::string_view kWatchKey = "watch";

bool holdsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

DesktopProfile readProfile(const std::string& path) {
    DesktopProfile profile;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::vector<std::string> recent;
    while (std::getline(in, line)) {
        if (line.ends_with('\r'))
            line.pop_back();
        // The first equals sign ends the key, so a value may hold more of them, as a path or
        // base64 padding can.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string_view key = std::string_view(line).substr(0, equals);
        std::string value = line.substr(equals + 1);
        // A recent entry that is empty, repeated or beyond the tenth fails this test and matches
        // no later branch, so it is dropped. The two flags read unexpected text differently:
        // outputBesideSong is off only for "0", watch is on only for "1".
        if (key == kRecentKey && !value.empty() && recent.size() < kRecentCount &&
            std::find(recent.begin(), recent.end(), value) == recent.end())
            recent.push_back(std::move(value));
        else if (key == kGeometryKey)
            profile.geometry = std::move(value);
        else if (key == kLastFolderKey)
            profile.lastFolder = std::move(value);
        else if (key == kBesideSongKey)
            profile.outputBesideSong = value != "0";
        else if (key == kWatchKey)
            profile.watch = value == "1";
    }
    profile.recent = std::move(recent);
    return profile;
}

bool writeProfile(const DesktopProfile& profile, const std::string& path) {
    std::string text;
    const auto add = [&text](std::string_view key, std::string_view value) {
        // A line break inside a value would split it into two lines on reading, so the entry is
        // left out and the rest is still written.
        if (holdsLineBreak(value))
            return;
        text.append(key).append("=").append(value).append("\r\n");
    };
    for (const std::string& r : profile.recent)
        add(kRecentKey, r);
    add(kGeometryKey, profile.geometry);
    add(kLastFolderKey, profile.lastFolder);
    add(kBesideSongKey, profile.outputBesideSong ? "1" : "0");
    add(kWatchKey, profile.watch ? "1" : "0");
    core::OutputFile file;
    return file.open(path) && file.write(text) && file.commit();
}

void addRecent(DesktopProfile& profile, const std::string& path) {
    if (path.empty() || holdsLineBreak(path))
        return;
    // Removing the path first makes this a move to the front: with a, b, c stored, adding c gives
    // c, a, b.
    removeRecent(profile, path);
    profile.recent.insert(profile.recent.begin(), path);
    if (profile.recent.size() > kRecentCount)
        profile.recent.resize(kRecentCount);
}

void removeRecent(DesktopProfile& profile, const std::string& path) {
    std::erase(profile.recent, path);
}

}  // namespace vormel::app
