/*
 * Turns message numbers into fixed texts and passes failure texts to the run's observer as boxes.
 * A sparse table of number and text pairs is spread, during compilation, into an array indexed by
 * number, so a lookup at run time is a range test and one load. The numbered box takes its text
 * from that lookup, while the other boxes get theirs from the caller or hold it themselves. Some
 * entries are only pieces of a line, such as 22, " msec)", which closes the bracket that 8 opens.
 * Nothing here changes after compilation, so calls need no set-up and share no mutable state.
 */
#include "core/messages.h"

#include <array>
#include <string>

namespace vormel::core {

namespace {

// One row of the source table. The numbers may have gaps, but each should occur once: with a
// duplicate, the later row would silently replace the earlier one in the index.
struct Message {
    int number;
    const char* text;
};

// Inner and trailing spaces are part of the texts.
constexpr Message kMessages[] = {
    {3, "<ERROR>      undefined parameters"},
    {4, "<WARNING>  multiple note found.  ( "},
    {5, "<WARNING>  polyphony over "},
    {6, "."},
    {8, "<WARNING>  200ms is required after GM System ON is loaded (now "},
    {9, "<WARNING>  50ms is required after RQ System ON is loaded (now "},
    {10, "<ERROR>      tempo should be set to "},
    {11, "<WARNING>  200ms is required after initiation block (now "},
    {12, "<ERROR>      UJ header must be located at 1:1:0."},
    {13, "<WARNING>  crowded data traffiic."},
    {14, "<WARNING>  value must be 0 or 127"},
    {15, "<ERROR>      Polyphonic Pressure is prohibited"},
    {16, "<WARNING>  replaceable ControlChange ("},
    {17, " ) for RPN/NRPN"},
    {18, "<ERROR>      invalid UJ data"},
    {20, "<WARNING>  Effect Type LSB Data is not exist"},
    {21, "<WARNING>  low velocity"},
    {22, " msec)"},
    {23, "<INFO>        maximum polyphony (  "},
    {24, "  )"},
    {25, "<WARNING>  invalid Note#"},
    {26, "<ERROR>      do not use Part #17 or higher"},
    {27, "<WARNING>  replaceable SysEx for ControlChange"},
    {28, "<ERROR>      invalid Drum Setup(3/4)"},
    {29, "<WARNING>  No timbre."},
    {31, "<WARNING>  ControlChange/NoteOn are too close.(1/480 tick required)"},
    {32, "<WARNING>  BankSelect(MSB/LSB)/ProgramChange are too close(1/480 tick required)"},
    {33, "<WARNING>  PitchBend is too close to NoteOn. (1/480 tick required)"},
    {34,
     "<WARNING>  replace with ControlChange#11 expression except when adjasting volume balance"},
    {35, "<WARNING>  SustainON is too close to NoteOff(5/480 tick required) ("},
    {36, "<ERROR>      unknown data"},
    {37, "Note#"},
    {38, "<ERROR>      Option address is prohibited"},
    {40, "<ERROR>      Can't find BankSelect message"},
    {41, "<WARNING>  NRPN MSB/LSB are too close.(1/480 tick required)"},
    {42, "<WARNING>  RPN MSB/LSB are too close.(1/480 tick required)"},
    {43, "<ERROR>      prohibited ControlChange"},
    {44, "<ERROR>      do not use Channel Pressure"},
    {45, "<WARNING>  Initial TEMPO must be placed at 1:1:0"},
    {46, "<WARNING>  Initial TIME SIGNATURE must be placed at 1:1:0"},
    {47, "<WARNING>  COPYRIGHT must be placed at 1:1:0"},
    {48, "<WARNING>  SONG NAME must be placed at 1:1:0"},
    {49, "<WARNING>  Initial KEY SIGNATURE must be placed at 1:1:0"},
    {50, "Can't open the file."},
    {53, "File data error."},
    {57, "Too much errors. Aborted."},
    {62, "Set a voice info file."},
    {63, "<ERROR> ControlChange #"},
    {64, " exists at same tick."},
    {65, "<ERROR> PitchBend exists at the same tick."},
    {66, "<ERROR> 2 SysEx messages exist at the same tick."},
    {67, "<ERROR>      Device number must be 0."},
    {68, "<WARNING> short duration."},
    {69, "<WARNING> No program change found."},
    {70, "<WARNING> No Data Entry."},
    {71, "<WARNING> Empty Text."},
    {72, "<WARNING>  Uni. SysEx. Master Volume is too close to NoteOn. (1/480 tick required)"},
    {73, "<WARNING>  No GM System On found in the initiation block"},
    {74, "<ERROR>      No RQ System On found in the initiation block"},
    {75, "<WARNING> Unknown Parameter RPN"},
    {76, "<WARNING> Unknown Parameter NRPN"},
    {77, "<WARNING>  SostenutoON is too close to NoteOff(5/480 tick required) ("},
    {78, "<WARNING>  NRPN is same to CTRL #71-74"},
    {79, "<ERROR>      Format Error"},
    {80, "<WARNING>  NoteOff Velocity must be 64"},
    {81, "<ERROR>      Fade In by RQ Parameter Change"},
    {82, "<ERROR>      Fade Out by RQ Parameter Change"},
    {83, "<WARNING>  Replaceable RQ Master Vol. for Uni. SysEx. Master Volume"},
    {84, "<WARNING>  replaceable SysEx for ProgramChange"},
    {85, "<WARNING>  BankSelect order is MSB->LSB"},
    {86, "<ERROR>      No Time Signature found !!"},
    {87, "<ERROR>      Parameter change data size is wrong."},
};

// Must be at least the highest number in the table. A row beyond it would index outside the array
// while a constant is being evaluated, which stops the build, so raise this together with a new
// last row.
constexpr int kMaxMessageNumber = 87;

// By number, so that a finding's text costs one index: a song can draw
// millions of findings.
constexpr std::array<std::string_view, kMaxMessageNumber + 1> makeMessageIndex() {
    // Value-initialised, so the slots of unused numbers, such as 7, stay empty views.
    std::array<std::string_view, kMaxMessageNumber + 1> index{};
    for (const Message& m : kMessages)
        index[static_cast<std::size_t>(m.number)] = m.text;
    return index;
}

// Being constexpr, this forces the loop above to run in the compiler; the length of each text is
// also measured there, not at each lookup.
constexpr auto kMessageIndex = makeMessageIndex();

}  // namespace

// The view refers to a string literal, so it stays valid for the whole program and callers may
// keep it. An empty result has a null data pointer, so go by its size.
std::string_view messageText(int number) {
    // Tested before the cast below, which would turn -1 into a huge index. 87 is the last number
    // accepted; 88 gives an empty view, just as the gap at 7 does.
    if (number < 0 || number > kMaxMessageNumber)
        return {};
    return kMessageIndex[static_cast<std::size_t>(number)];
}

void showMessageBox(RunObserver& observer, int number, std::string_view extra) {
    observer.setBusyCursor(false);
    // Copied into a string because the shared text is read-only and the extra part is appended.
    // Number 50 with "a.mid" gives "Can't open the file.  a.mid"; an unknown number leaves only
    // the two spaces and the extra text.
    std::string text(messageText(number));
    text += "  ";
    text += extra;
    observer.messageBox("ERROR", text, MessageIcon::Stop);
}

void showErrorBox(RunObserver& observer, std::string_view text) {
    observer.setBusyCursor(false);
    observer.messageBox("Error", text, MessageIcon::Stop);
}

std::string fileFailureBoxText(std::string_view boxText, std::string_view detail) {
    std::string text(boxText);
    // Without a detail the box text is returned unchanged, with no trailing space.
    if (!detail.empty()) {
        text += ' ';
        text += detail;
    }
    return text;
}

void showMemoryError(RunObserver& observer) {
    observer.messageBox("Memory Error", "Not Enough Memory!", MessageIcon::Exclamation);
}

}  // namespace vormel::core
