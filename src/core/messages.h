// The numbered message texts that checks and the run driver load by number,
// and the message boxes through which a run tells the user of a failure.
#pragma once

#include <string_view>

#include "core/run_observer.h"

namespace vormel::core {

// The text of message number n; empty for a number the table does not hold.
std::string_view messageText(int number);

// Title "ERROR", stop icon, text: the message, two spaces, the extra text.
void showMessageBox(RunObserver& observer, int number, std::string_view extra);

// Title "Memory Error", exclamation icon, "Not Enough Memory!".
void showMemoryError(RunObserver& observer);

}  // namespace vormel::core
