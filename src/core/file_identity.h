// Whether two paths name one file: no output may be written over the song
// it is made from.
#pragma once

#include <string>

namespace vormel::core {

// True when both paths name one file, through links or spelling; compared by
// file identity when both exist, else by their resolved absolute paths.
bool isSameFile(const std::string& a, const std::string& b);

}  // namespace vormel::core
