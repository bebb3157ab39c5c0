// The data files installed with the programs (the sample voice list, the demo
// song), found from the running program's own path: a tree installed under
// any prefix, or staged below a DESTDIR, finds its own, and a program run from
// its build folder finds none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vormel::run {

// PREFIX/share/vormel/ for the program PREFIX/bin/vormel, with its closing
// '/'; empty when that folder is not there.
std::optional<std::string> installedDataDirectory();

// That folder's file of this name, when it is there.
std::optional<std::string> installedDataFile(std::string_view name);

}  // namespace vormel::run
