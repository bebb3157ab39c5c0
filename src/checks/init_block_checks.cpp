#include "checks/init_block_checks.h"

namespace vormel::checks {

using core::CheckRun;

void checkInitBlockEvent(CheckRun&) {}

void checkFirstNoteSpacing(CheckRun&, const reports::EventText&) {}

void checkInitBlockEnd(CheckRun&) {}

}  // namespace vormel::checks
