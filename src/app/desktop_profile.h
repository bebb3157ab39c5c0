// What the desktop program keeps between starts beside the preference file:
// the recent songs and folders, the window's place, the folder the file
// dialogs last showed, where the outputs go and whether File, Watch is on.
// One text file of the settings directory, a "key=value" line each.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vormel::app {

inline constexpr const char* kProfileName = "vormel-gui.ini";
inline constexpr std::size_t kRecentCount = 10;

struct DesktopProfile {
    std::vector<std::string> recent;  // songs and folders, the newest first
    std::string geometry;             // the main window's, as Qt saves it, in base64
    std::string lastFolder;           // empty: the current folder
    // The outputs go to each song's folder, not to the preference record's
    // output folder: the choice a new user starts with.
    bool outputBesideSong = true;
    bool watch = false;

    bool operator==(const DesktopProfile&) const = default;
};

// A missing or unreadable file gives the defaults; unknown lines are skipped.
DesktopProfile readProfile(const std::string& path);
// Replaces the file whole (CR LF lines); false when it cannot be written.
bool writeProfile(const DesktopProfile& profile, const std::string& path);

// Puts path first, once, and keeps the newest kRecentCount. A path that a
// line cannot hold (one with a line break) is not kept.
void addRecent(DesktopProfile& profile, const std::string& path);
void removeRecent(DesktopProfile& profile, const std::string& path);

}  // namespace vormel::app
