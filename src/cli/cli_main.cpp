#include "cli/cli_main.h"

#include <ostream>

namespace vormel {

int runCommandLine(int, char**, std::ostream&, std::ostream&) { return 0; }

}  // namespace vormel
