#include "core/local_date.h"

#include <ctime>

namespace vormel::core {

CalendarDate localDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r: the re-entrant form, for runs on several threads.
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr)
        return {1970, 1, 1};
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace vormel::core
