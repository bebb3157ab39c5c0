// Where both front ends keep the default preference file and look for the
// voice information file: one settings directory per user.
#pragma once

#include <string>

namespace vormel::run {

// $XDG_CONFIG_HOME/vormel, else $HOME/.config/vormel, else .config/vormel
// below the current directory; without a closing '/'.
std::string defaultSettingsDirectory();

// The directory with its closing '/', so that a file name can follow it;
// "./" for an empty one.
std::string withTrailingSlash(std::string dir);

}  // namespace vormel::run
