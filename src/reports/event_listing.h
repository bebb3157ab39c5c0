// The plain event listing of the merged walk: one line per event with its
// absolute tick, its track (from 0) and its bytes in hex, status first.
#pragma once

#include <cstdio>

#include "core/check_run.h"

namespace vormel::reports {

enum class ListingResult { Ok, DataError, WriteError };

// Walks the loaded, header-checked image of run and writes the listing to out.
ListingResult listEvents(core::CheckRun& run, std::FILE* out);

}  // namespace vormel::reports
