// Today's date for the information file, through a source that a run is
// handed: the program reads the local calendar, tests fix the day.
#pragma once

namespace vormel::core {

struct CalendarDate {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;    // 1-31
};

using DateSource = CalendarDate (*)();

// The local date now; 1970/1/1 should the clock be unreadable.
CalendarDate localDate();

}  // namespace vormel::core
