// The layout of --help. Its readers are people and programs alike: the manual
// page and the shell completions are made from it at build time.
#pragma once

#include <memory>

namespace CLI {
class Formatter;
}

namespace vormel::cli {

// CLI11's layout with two changes: an option's names read "-s, --settings",
// and its text stands at least two spaces after them (CLI11 leaves one when
// the names fill the column but one character), which is where help2man and
// the completion generator split a line.
std::shared_ptr<CLI::Formatter> makeHelpFormatter();

}  // namespace vormel::cli
