// The command-line front end as a callable, so that tests run it in process.
#pragma once

#include <iosfwd>

namespace vormel::cli {

int runCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace vormel::cli
