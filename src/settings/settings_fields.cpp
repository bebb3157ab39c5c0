/*
 * Applies one assignment text to a PreferenceRecord, or returns a message saying why it cannot. A
 * constant table pairs each field name with a function that views the field as a span of 16-bit
 * words, so single words and arrays share one path; the folder text takes its own.
 * setPreferenceField splits the text, looks up the name, then checks index, values, dialog range
 * and value count in that order, and writes through the span last.
 */
#include "settings/settings_fields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace vormel::settings {

namespace {

using WordsOf = std::span<std::int16_t> (*)(PreferenceRecord&);

// The function receives the record at call time, so the constant table serves any record and holds
// no pointer into one.
struct WordField {
    std::string_view name;
    WordsOf words;  // null for outputFolder, the one text field
};

// The span points into the record itself: writing through it changes the record, and it must not
// outlive it. An array member gives all its elements, a plain word a span of length 1, and
// setPreferenceField tells them apart by that length.
template <auto member>
std::span<std::int16_t> wordsOf(PreferenceRecord& r) {
    // decltype of r.*member is a reference type, for which is_array_v is false; the reference has
    // to be stripped for array members to take the first branch.
    if constexpr (std::is_array_v<std::remove_reference_t<decltype(r.*member)>>)
        return std::span<std::int16_t>(r.*member);
    else
        return std::span<std::int16_t>(&(r.*member), 1);
}

// A field can be set and listed by name only through a row here. Nothing ties the text to the
// member beside it, so a mismatched pair would compile and write the wrong field.
constexpr WordField kFields[] = {
    {"eventMode", wordsOf<&PreferenceRecord::eventMode>},
    {"checkSwitches", wordsOf<&PreferenceRecord::checkSwitches>},
    {"allMeasures", wordsOf<&PreferenceRecord::allMeasures>},
    {"measureFrom", wordsOf<&PreferenceRecord::measureFrom>},
    {"measureTo", wordsOf<&PreferenceRecord::measureTo>},
    {"allTracks", wordsOf<&PreferenceRecord::allTracks>},
    {"trackSwitches", wordsOf<&PreferenceRecord::trackSwitches>},
    {"onDisplay", wordsOf<&PreferenceRecord::onDisplay>},
    {"outputMidiText", wordsOf<&PreferenceRecord::outputMidiText>},
    {"outputErrorFile", wordsOf<&PreferenceRecord::outputErrorFile>},
    {"outputInfoFile", wordsOf<&PreferenceRecord::outputInfoFile>},
    {"outputFolder", nullptr},
    {"adjustMultipleNotes", wordsOf<&PreferenceRecord::adjustMultipleNotes>},
    {"adjustControlSameTick", wordsOf<&PreferenceRecord::adjustControlSameTick>},
    {"adjustControlNoteOn", wordsOf<&PreferenceRecord::adjustControlNoteOn>},
    {"validSustainOn", wordsOf<&PreferenceRecord::validSustainOn>},
    {"dataTrafficPercent", wordsOf<&PreferenceRecord::dataTrafficPercent>},
    {"polyphonyLimit", wordsOf<&PreferenceRecord::polyphonyLimit>},
    {"lowVelocity", wordsOf<&PreferenceRecord::lowVelocity>},
    {"errorLimit", wordsOf<&PreferenceRecord::errorLimit>},
    {"noAbortion", wordsOf<&PreferenceRecord::noAbortion>},
    {"shortDuration", wordsOf<&PreferenceRecord::shortDuration>},
    {"shortDurationTracks", wordsOf<&PreferenceRecord::shortDurationTracks>},
    {"adjustSysExDevice", wordsOf<&PreferenceRecord::adjustSysExDevice>},
    {"adjustMasterVolume", wordsOf<&PreferenceRecord::adjustMasterVolume>},
    {"adjustEndOfExclusive", wordsOf<&PreferenceRecord::adjustEndOfExclusive>},
    {"dispChannelNumber", wordsOf<&PreferenceRecord::dispChannelNumber>},
    {"tempoLow", wordsOf<&PreferenceRecord::tempoLow>},
    {"tempoHigh", wordsOf<&PreferenceRecord::tempoHigh>},
    {"extParameter", wordsOf<&PreferenceRecord::extParameter>},
    {"reportInAllCases", wordsOf<&PreferenceRecord::reportInAllCases>},
};

// Derived from kFields at compile time, so the two cannot drift apart; its static storage keeps
// the span from preferenceFieldNames valid for the whole run.
constexpr auto kFieldNames = [] {
    std::array<std::string_view, std::size(kFields)> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = kFields[i].name;
    return names;
}();

struct NamedRange {
    std::string_view name;
    DialogRange range;
};

// The ranges the option dialogs accept. The command line keeps to them so
// that it cannot make a run the desktop program could not; a preference
// file is still read as it stands.
constexpr NamedRange kDialogRanges[] = {
    {"dataTrafficPercent", {0, 100}}, {"errorLimit", {1, 99}},     {"polyphonyLimit", {0, 256}},
    {"lowVelocity", {1, 127}},        {"shortDuration", {1, 480}}, {"tempoLow", {32, 240}},
    {"tempoHigh", {32, 240}},
};

const WordField* findField(std::string_view name);
std::optional<std::int16_t> parseWord(std::string_view text);
std::optional<std::string> setOutputFolderField(PreferenceRecord& record, std::string_view lhs,
                                                std::string_view value);
std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

}  // namespace

// A misspelt name gives the same empty result as a field without a range.
std::optional<DialogRange> dialogRangeOf(std::string_view fieldName) {
    for (const NamedRange& r : kDialogRanges)
        if (r.name == fieldName)
            return r.range;
    return std::nullopt;
}

std::span<const std::string_view> preferenceFieldNames() {
    return kFieldNames;
}

std::optional<std::string> setPreferenceField(PreferenceRecord& record,
                                              std::string_view assignment) {
    // The first '=' divides, so a folder may contain one: outputFolder=a=b has the value "a=b".
    const std::size_t eq = assignment.find('=');
    if (eq == std::string_view::npos)
        return "expected FIELD=VALUE: " + quoted(assignment);
    const std::string_view lhs = assignment.substr(0, eq);
    const std::string_view value = assignment.substr(eq + 1);

    const std::size_t open = lhs.find('[');
    const std::string_view name = lhs.substr(0, open);
    const WordField* field = findField(name);
    if (!field)
        return "unknown field " + quoted(name);

    std::optional<std::size_t> index;
    if (open != std::string_view::npos) {
        const std::string_view digits = lhs.substr(open + 1);
        std::size_t i = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), i);
        // For a left side ending in "[3]" the view holds "3]": from_chars stops at the ']', which
        // must be the last character. If the bracket is missing, end is already the view's end,
        // the length test refuses it first and *end is not read.
        if (ec != std::errc() || end == digits.data() || end + 1 != digits.data() + digits.size() ||
            *end != ']')
            return "bad index in " + quoted(lhs);
        index = i;
    }

    // The folder text has no words: an empty span, not an array either.
    const std::span<std::int16_t> words =
        field->words ? field->words(record) : std::span<std::int16_t>();
    if (index) {
        // A single word refuses even [0]. The folder's empty span is caught here too, so this
        // check has to precede the folder branch.
        if (words.size() <= 1)
            return "bad index in " + quoted(lhs) + ": " + quoted(name) + " is not an array";
        if (*index >= words.size())
            return "bad index in " + quoted(lhs) + ": 0.." + std::to_string(words.size() - 1);
    }
    // Branching off before the split at commas keeps a comma in a folder name ordinary text.
    if (!field->words)
        return setOutputFolderField(record, lhs, value);

    // Parse every value before storing any, so a failed assignment changes nothing.
    std::vector<std::int16_t> parsed;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = value.find(',', start);
        // For the last item comma is npos, and substr cuts the oversized count to the end of the
        // text. An empty value, "1,,2" and a trailing comma each yield an empty item, which
        // parseWord rejects.
        const std::string_view item = value.substr(start, comma - start);
        const std::optional<std::int16_t> word = parseWord(item);
        if (!word)
            return "value " + quoted(item) + " does not fit " + quoted(name) +
                   " (a whole number -32768..32767)";
        parsed.push_back(*word);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }

    // Both ends are included: tempoLow=32 passes, tempoLow=20 is refused with "(32..240)".
    if (const std::optional<DialogRange> range = dialogRangeOf(name)) {
        for (std::size_t i = 0; i < parsed.size(); ++i)
            if (parsed[i] < range->low || parsed[i] > range->high)
                return "value " + std::to_string(parsed[i]) + " is outside the range of " +
                       quoted(name) + " (" + std::to_string(range->low) + ".." +
                       std::to_string(range->high) + ")";
    }

    // The index was checked against the span above; without one, the single word is element 0.
    if (index || words.size() == 1) {
        if (parsed.size() != 1)
            return quoted(lhs) + " takes one value";
        words[index.value_or(0)] = parsed.front();
        return std::nullopt;
    }
    // An array is set whole: a shorter list does not fill its front, and the equal sizes keep the
    // copy below inside the span.
    if (parsed.size() != words.size())
        return quoted(name) + " takes " + std::to_string(words.size()) + " values, got " +
               std::to_string(parsed.size());
    std::copy(parsed.begin(), parsed.end(), words.begin());
    return std::nullopt;
}

namespace {

const WordField* findField(std::string_view name) {
    for (const WordField& f : kFields)
        if (f.name == name)
            return &f;
    return nullptr;
}

// The entire text must be one decimal number: from_chars skips no white space and takes no '+',
// and the end test rejects "12x". 40000 parses as an int and fails the range test; a number too
// large for int fails through ec.
std::optional<std::int16_t> parseWord(std::string_view text) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || text.empty() || end != text.data() + text.size())
        return std::nullopt;
    if (v < -32768 || v > 32767)
        return std::nullopt;
    return static_cast<std::int16_t>(v);
}

// Output paths are the folder text followed by a file name, so a folder
// given without its trailing '/' gets one; an empty folder stays empty and
// means the current directory.
std::optional<std::string> setOutputFolderField(PreferenceRecord& record, std::string_view lhs,
                                                std::string_view value) {
    std::string folder(value);
    if (folder.find('\0') != std::string::npos)
        return "value of " + quoted(lhs) + " holds a NUL byte";
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // Measured after the '/' is added: 255 characters without a trailing slash become 256 and are
    // refused, 254 fit.
    if (folder.size() > kOutputFolderSize - 1)
        return "value of " + quoted(lhs) + " is longer than 255 characters";
    setOutputFolder(record, folder);
    return std::nullopt;
}

}  // namespace

}  // namespace vormel::settings
