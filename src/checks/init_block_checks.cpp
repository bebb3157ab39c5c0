#include "checks/init_block_checks.h"

namespace vormel {

void checkInitBlockEvent(CheckRun&) {}

void checkInitBlockEnd(CheckRun&) {}

}  // namespace vormel
