#include "run/settings_directory.h"

#include <cstdlib>

namespace vormel::run {

std::string defaultSettingsDirectory() {
    // An empty variable counts as unset, as the XDG rules ask.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0')
        return std::string(xdg) + "/vormel";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::string(home) + "/.config/vormel";
    return ".config/vormel";
}

std::string withTrailingSlash(std::string dir) {
    if (dir.empty())
        return "./";
    if (dir.back() != '/')
        dir.push_back('/');
    return dir;
}

}  // namespace vormel::run
