// One Preference-record field set by name, for the command line's
// "--set FIELD=VALUE": FIELD=V, FIELD[i]=V (0-based) or FIELD=v0,v1,...
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "settings/check_settings.h"

namespace vormel::settings {

// The field names in stored order.
std::span<const std::string_view> preferenceFieldNames();

// The range an option dialog keeps a field to (the command line's --set
// keeps to it too); empty for a field no option dialog edits.
struct DialogRange {
    std::int16_t low, high;
};
std::optional<DialogRange> dialogRangeOf(std::string_view fieldName);

// Empty on success. Otherwise the usage error (unknown field, bad index, a
// value that is no number or does not fit) and the record is left unchanged.
std::optional<std::string> setPreferenceField(PreferenceRecord& record,
                                              std::string_view assignment);

}  // namespace vormel::settings
