/*
 * Formats the settings of one run as text without changing them. writeSettingsSummary builds the
 * block in a fixed order and sends each line through addLine, which supplies the line end, with
 * switches worded by onOff. chosenChecks composes the list of check names from the mask and two
 * separate switches; the block includes that list for a custom run and leaves it out for the other
 * modes.
 */
#include "settings/settings_summary.h"

#include <string_view>

namespace vormel::settings {

namespace {

// Each name carries its own trailing "/", so the list grows by plain appending, in row order. A
// chosen CheckBit without a row is left out silently.
struct NamedCheck {
    CheckBit bit;
    std::string_view name;
};

// Running status and information gathering are never named: neither is a
// choice the user makes in the list.
constexpr NamedCheck kNamedChecks[] = {
    {CheckBit::Polyphony, "Polyphony/"},
    {CheckBit::MultipleNoteOn, "Multiple Note On/"},
    {CheckBit::RqInitialization, "RQ Initialization/"},
    {CheckBit::NoteRangeOn, "Note Range(Note On)/"},
    {CheckBit::Timbre, "Timbre/"},
    {CheckBit::ParameterChange, "Parameter Change/"},
    {CheckBit::DataTraffic, "Data Traffic/"},
    {CheckBit::ControlChange, "Control Change/"},
    {CheckBit::UjMessage, "UJ Message/"},
    {CheckBit::LowVelocity, "Low Velocity/"},
    {CheckBit::PitchBend, "Pitch Bend/"},
    {CheckBit::PressureData, "Pressure Data/"},
    {CheckBit::MultipleControlEvent, "Multiple Control Event/"},
    {CheckBit::NoteRangeOff, "Note Range(Note Off)/"},
    {CheckBit::ShortDuration, "Short Duration/"},
};

void addLine(std::string& out, std::string_view label, std::string_view value);
std::string_view onOff(int value);

}  // namespace

std::string writeSettingsSummary(const RunSettings& run) {
    std::string out;
    addLine(out, "<OPTION setting data>", "");
    switch (run.runMode) {
        case RunMode::Custom:
            addLine(out, "   Event:", "custom ");
            addLine(out, "     ", chosenChecks(run));
            break;
        case RunMode::AdjustOnly:
            addLine(out, "   Event:", "adjust only");
            break;
        case RunMode::All:
            addLine(out, "   Event:", "all");
            break;
    }

    // The strings built here are temporaries that live until the call ends, long enough for
    // addLine to copy from its view.
    addLine(out, "   Measures:",
            run.measureRangeOn == 0 ? std::string("all")
                                    : "from " + std::to_string(run.measureFrom) + " to " +
                                          std::to_string(run.measureTo));

    std::string tracks;
    if (run.trackSelectOn == 0) {
        tracks = "all";
    } else {
        // Bit 0 stands for channel 1, so a trackMask of 0x0005 gives "1 3 " with a trailing space.
        // If no channel bit is set, the line ends right after its label.
        for (int channel = 1; channel <= kChannelCount; ++channel)
            if (run.trackMask & (1u << (channel - 1)))
                tracks += std::to_string(channel) + " ";
    }
    addLine(out, "   Tracks:", tracks);

    addLine(out, "   Output Folder:", run.outputFolder);
    addLine(out, "   Output Midi Text File:", onOff(run.outputMidiText));
    addLine(out, "   Output Error File:", onOff(run.outputErrorFile));
    addLine(out, "   Output Information File:", onOff(run.outputInfoFile));
    addLine(out, "   Delete Multiple Notes:", onOff(run.adjustMultipleNotes));
    addLine(out, "   Adjust Control on same tick:", onOff(run.adjustControlSameTick));
    addLine(out, "   Adjust Control+NoteOn:", onOff(run.adjustControlNoteOn));
    addLine(out, "   Adjust SysEx Device Number:", onOff(run.adjustSysExDevice));
    addLine(out, "   Adjust Uni. SysEx. Master Volume:", onOff(run.adjustMasterVolume));
    addLine(out, "   Adjust End of Exclusive:", onOff(run.adjustEndOfExclusive));
    addLine(out, "   Valid sustain on( polyphony check ):", onOff(run.validSustainOn));
    addLine(out, "   data traffic:", std::to_string(run.dataTrafficPercent));
    // Bit 7 of errorControl is the no-abortion switch, not part of the limit.
    addLine(out, "   error control:", std::to_string(run.errorControl & 0x7F));
    addLine(out, "   polyphony:", std::to_string(run.polyphonyLimit));
    addLine(out, "   low velocity:", std::to_string(run.lowVelocity));
    addLine(out, "   duration:", std::to_string(run.shortDuration));
    addLine(out, "   NoteOff Velocity Disp Channel Number:", onOff(run.dispChannelNumber));
    return out;
}

// The list reflects the mask as chosen, not the run's effective mask.
std::string chosenChecks(const RunSettings& run) {
    std::string list;
    for (const NamedCheck& c : kNamedChecks) {
        if ((run.checkMask & bitOf(c.bit)) == 0)
            continue;
        list += c.name;
        // This entry depends on its check: reportInAllCases alone adds nothing. With Multiple Note
        // On and Timbre chosen and the switch set, the list reads "Multiple Note On/Report in all
        // cases/Timbre/".
        if (c.bit == CheckBit::MultipleNoteOn && run.reportInAllCases != 0)
            list += "Report in all cases/";
    }
    // extParameter is a switch outside checkMask, so it is tested apart from the loop, comes last
    // and can be the sole entry.
    if (run.extParameter != 0)
        list += "[Ext.] Parameter/";
    return list;
}

namespace {

// Nothing is put between label and value, so each label brings its own indent and colon. The CR is
// spelled out here, so the text belongs in a file opened in binary mode: text mode on Windows
// would turn each line end into CR CR LF.
void addLine(std::string& out, std::string_view label, std::string_view value) {
    out += label;
    out += value;
    out += "\r\n";
}

// Only the value the dialogs store for on reads as "on"; a stored 2 from a
// hand-made file reads "off" here although the run treats it as on.
std::string_view onOff(int value) {
    return value == 1 ? "on" : "off";
}

}  // namespace

}  // namespace vormel::settings
