// The numbered message texts that checks and the run driver load by number,
// and the message boxes through which a run tells the user of a failure.
#pragma once

#include <string>
#include <string_view>

#include "core/run_observer.h"

namespace vormel::core {

// The text of message number n; empty for a number the table does not hold.
std::string_view messageText(int number);

// Title "ERROR", stop icon, text: the message, two spaces, the extra text.
void showMessageBox(RunObserver& observer, int number, std::string_view extra);

// The texts of the file failures, shown with showErrorBox.
inline constexpr std::string_view kDiskFullText = "Disk Full!";
inline constexpr std::string_view kDiskErrorText = "Disk error!";

// Title "Error", stop icon: a file that cannot be created or written.
void showErrorBox(RunObserver& observer, std::string_view text);

// A file failure's box text: the box's own text, then a space and the detail
// that names the file and the system's reason, when there is one
// ("Disk error! Cannot create out/x.TXT: No such file or directory").
std::string fileFailureBoxText(std::string_view boxText, std::string_view detail);

// Title "Memory Error", exclamation icon, "Not Enough Memory!".
void showMemoryError(RunObserver& observer);

}  // namespace vormel::core
