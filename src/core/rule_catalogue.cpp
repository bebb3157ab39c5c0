/*
 * Keeps the catalogue of the checker's rules as a constant table and answers questions about it. A
 * text that may be a number or a name goes through lookUpRule to one of the two findRule searches;
 * closeRuleNames ranks near misses by edits, containment and shared beginning. Example lines join
 * the message table's text with a rule's own sample and pass through displayLine, so they look
 * like report lines. Two further arrays turn enum values into words by position, which ties their
 * order to the enums. Nothing here changes at run time, so the functions need no order of calls.
 */
#include "core/rule_catalogue.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "core/messages.h"
#include "core/reporting.h"

namespace vormel::core {

namespace {

using settings::CheckBit;

// The modes of a rule that no switch turns off; the measure range and the
// channel selection still apply.
constexpr std::string_view kEveryRun = "All and Custom, whatever the check switches";

// Explanations are three paragraphs, split by blank lines: what the rule
// means, why it matters when the song plays, how to fix it.
constexpr Rule kRules[] = {
    {.number = 0,
     .name = "file-structure",
     .family = RuleFamily::Structure,
     .severity = Severity::Error,
     .checkBit = std::nullopt,
     .modes = "every run, whatever the mode and the check switches",
     .repairPass = "",
     .summary = "The file's header or track chunks are not what a Standard MIDI File holds.",
     .explanation =
         "The file itself is malformed. Either its header chunk cannot be read (the finding "
         "names the field that failed: tag, length, format, tracks or division, and its byte "
         "offset), or the header announces another number of tracks than the file holds. A "
         "header that cannot be read stops the check before it starts; with a track count that "
         "does not match, the tracks that are there are checked, and the run counts the finding "
         "as an error although the track count is tagged as a warning.\n\n"
         "A player or sound module that meets such a file may refuse it, play only some of its "
         "tracks, or read the rest of the file as garbage.\n\n"
         "Save the song again from the sequencer as a Standard MIDI File of format 0 or 1 with "
         "a division in ticks per quarter note. A sequencer writes the header from the tracks "
         "it holds, so exporting again also mends a wrong track count.",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 1:1:0     ",
     .exampleTail = "<WARNING>  The header announces 3 tracks; the file holds 2."},
    {.number = 3,
     .name = "undefined-parameter",
     .family = RuleFamily::SystemExclusive,
     .severity = Severity::Error,
     .checkBit = CheckBit::ParameterChange,
     .modes = "All; Custom with Parameter Change on",
     .repairPass = "",
     .summary = "A system-exclusive message addresses nothing the sound module has.",
     .explanation =
         "An RQ parameter change (F0 43 10 4C, then the three address bytes and the data) names "
         "an address that is not in the sound module's parameter map, or the song sends a "
         "system-exclusive message of another maker or model that the module does not take. "
         "Before the first note such messages pass silently; from the first note on each one is "
         "reported.\n\n"
         "The module ignores a message it does not understand, so whatever it was meant to "
         "change does not happen; a module of another kind may even change something else "
         "with it.\n\n"
         "Check the address bytes against the RQ parameter map (one mistyped byte is the usual "
         "cause) or delete the message. Messages for another instrument do not belong in a song "
         "for the RQ sound set.",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:3:0     \tSysEx\tF0 43 10 4C 04 00 00 00 F7 ",
     .exampleTail = ""},
    {.number = 4,
     .name = "multiple-note",
     .family = RuleFamily::Notes,
     .severity = Severity::Warning,
     .checkBit = CheckBit::MultipleNoteOn,
     .modes = "All; Custom with Multiple Note On on (a key that ends and is struck again at one "
              "tick: All, or Custom with Report in all cases on)",
     .repairPass = "multiple-notes",
     .summary = "A key is struck again on its channel while its earlier note still sounds.",
     .explanation =
         "A note-on arrives for a key that is already sounding on the same channel: the earlier "
         "note has had no note-off yet. The finding quotes where the earlier note began, its "
         "channel and its key. With Report in all cases on (always in mode All) a note that "
         "ends and is struck again at the same tick is reported as well.\n\n"
         "The sound module deals with a doubled key in its own way: it may cut the first note, "
         "sound two voices of one key (louder, phasing, and using up polyphony), or leave a "
         "note hanging when the first note-off ends the wrong one. The song then sounds "
         "different from one module to the next.\n\n"
         "End the earlier note before the new strike, or merge the two when they were meant as "
         "one note (an overlap left by copying or recording). The multiple-notes repair "
         "(--adjust multiple-notes) merges strikes at one tick and ends an earlier note a 480th "
         "of a quarter note before the new strike.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:1:240   \tOn\t1Ch\t60\t100",
     .exampleTail = " 2:1:0       1Ch  Note#60  )"},
    {.number = 5,
     .name = "polyphony-over",
     .family = RuleFamily::Notes,
     .severity = Severity::Warning,
     .checkBit = CheckBit::Polyphony,
     .modes = "All; Custom with Polyphony on",
     .repairPass = "",
     .summary = "More voice elements sound at once than the polyphony limit allows.",
     .explanation =
         "At this note-on the notes that sound together need more voice elements than the "
         "polyphony limit (the Polyphony option, 32 by default). Each note counts the element "
         "count of its voice in the voice info file, or 1 without a voice list; with Valid "
         "sustain/sostenuto on, notes held by the pedals count too. The figures in brackets are "
         "the elements sounding on channels 1 to 16. A chord written at one tick in one track "
         "is reported once, at its last note.\n\n"
         "When the sound module runs out of voices it steals them: notes that already sound are "
         "cut off, which is heard as dropped notes, broken chords and tails that stop short.\n\n"
         "Thin out the arrangement where it peaks: shorten held notes and long pad tails, drop "
         "doubled parts, or choose voices of fewer elements. The information file gives the "
         "maximum polyphony and where the song reaches it.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:1:0     \tOn\t1Ch\t67\t100",
     .exampleTail = "3.  (3 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0)"},
    {.number = 8,
     .name = "gm-system-on-gap",
     .family = RuleFamily::InitiationBlock,
     .severity = Severity::Warning,
     .checkBit = CheckBit::RqInitialization,
     .modes = "All; Custom with RQ Initialization on",
     .repairPass = "",
     .summary = "An event follows GM System On by less than 200 ms.",
     .explanation =
         "GM System On resets the whole sound module, which takes a while. The first event "
         "other than a meta event that comes less than 200 ms after it, at the tempo in force, "
         "is reported once, quoting the "
         "GM System On and the distance in milliseconds. No gap is measured before the song's "
         "first tempo.\n\n"
         "A module that is still busy with its reset may drop the messages that reach it "
         "meanwhile: the set-up after the reset (RQ System On, voices, levels, effects) is partly "
         "lost, and the song starts with the wrong sounds.\n\n"
         "Leave at least 200 ms after GM System On before the next event: at 120 beats per "
         "minute and 480 ticks per quarter note that is 192 ticks. Put the tempo at 1:1:0 so "
         "that the gap is measured at the song's own speed.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 1:1:0     \tGM ON",
     .exampleTail = "100 msec)"},
    {.number = 9,
     .name = "rq-system-on-gap",
     .family = RuleFamily::InitiationBlock,
     .severity = Severity::Warning,
     .checkBit = CheckBit::RqInitialization,
     .modes = "All; Custom with RQ Initialization on",
     .repairPass = "",
     .summary = "An event follows RQ System On by less than 50 ms.",
     .explanation =
         "RQ System On switches the sound module to the RQ sound set and resets its parameters, "
         "which takes a moment. The first event other than a meta event that comes less than "
         "50 ms after it, at the tempo in force, is reported once, quoting the RQ System On and "
         "the distance in "
         "milliseconds. No gap is measured before the song's first tempo.\n\n"
         "Messages that arrive while the module is still resetting may be lost, so voices, "
         "levels or effects set right after the RQ System On may not take effect.\n\n"
         "Leave at least 50 ms after RQ System On before the next event: at 120 beats per minute "
         "and 480 ticks per quarter note that is 48 ticks.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 1:1:240   \tRQ ON",
     .exampleTail = "25 msec)"},
    {.number = 10,
     .name = "tempo-range",
     .family = RuleFamily::MetaAndTraffic,
     .severity = Severity::Error,
     .checkBit = std::nullopt,
     .modes = kEveryRun,
     .repairPass = "",
     .summary = "A tempo lies outside the allowed range.",
     .explanation =
         "A set-tempo event asks for a tempo outside the range of the Tempo option (32 to 240 "
         "beats per minute by default); the message names the range. Every tempo of the checked "
         "measures is tested whatever the check switches, and with RQ Initialization on also "
         "every tempo before the first note.\n\n"
         "Songs for the sound set are meant to play within this range. A player may clamp or "
         "refuse a tempo outside it, and the song then runs at a speed nobody chose.\n\n"
         "Set the tempo within the range. For a passage that should feel faster or slower, write "
         "it at a tempo in the range with halved or doubled note values.",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:3:0     \tTempo\t30",
     .exampleTail = "32 - 240"},
    {.number = 11,
     .name = "first-note-gap",
     .family = RuleFamily::InitiationBlock,
     .severity = Severity::Warning,
     .checkBit = CheckBit::RqInitialization,
     .modes = "All; Custom with RQ Initialization on",
     .repairPass = "",
     .summary = "The first note comes less than 200 ms after the initiation block.",
     .explanation =
         "The initiation block is the set-up before the song's first note: System On messages, "
         "voices, levels, effects. The first note must come at least 200 ms after the last event "
         "of that block (meta events do not count); the message gives the distance in "
         "milliseconds at the tempo in force.\n\n"
         "The sound module needs a moment to carry out the set-up. A note that follows at once "
         "may sound with the voice, level or effect that was in force before the set-up, or "
         "start late.\n\n"
         "Leave at least 200 ms between the last set-up event and the first note: at 120 beats "
         "per minute and 480 ticks per quarter note that is 192 ticks. Move the set-up earlier "
         "or start the music a little later.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 1:1:300   \tOn\t1Ch\t60\t100",
     .exampleTail = "62 msec)"},
    {.number = 12,
     .name = "uj-data-placement",
     .family = RuleFamily::UjData,
     .severity = Severity::Error,
     .checkBit = CheckBit::UjMessage,
     .modes = "All; Custom with UJ Message on",
     .repairPass = "",
     .summary = "The UJ version ID, UJ header or UJ lyric header is missing or not at 1:1:0.",
     .explanation =
         "A UJ song carries its song data at its very start, at 1:1:0 (tick 0): the "
         "sequencer-specific event with the UJ version ID, the text event \"UJhd\" (the UJ "
         "header) and the text event \"UJln\" (the lyric header). At the first note each of the "
         "three that is missing, or that stands later than tick 0, is reported; the event text "
         "names which one.\n\n"
         "A player reads the UJ data before the song starts, to show its title, credits and "
         "lyrics; data it finds late or not at all is not shown, and the song may not be taken "
         "for a UJ song.\n\n"
         "Put all three events at tick 0, before the first note. For a song that is no UJ song, "
         "leave the UJ Message check off (it is off by default in mode Custom).",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:1:0     \tUJ Ver ID                          ",
     .exampleTail = ""},
    {.number = 13,
     .name = "crowded-traffic",
     .family = RuleFamily::MetaAndTraffic,
     .severity = Severity::Warning,
     .checkBit = CheckBit::DataTraffic,
     .modes = "All; Custom with Data Traffic on",
     .repairPass = "",
     .summary = "Too many events fall within a window of 100 ticks.",
     .explanation =
         "From the first note on, the check counts the note-ons, control changes, program "
         "changes, pitch bends, system-exclusive and meta events of the current tick and the 100 "
         "ticks before it. When the count is over the Data Traffic option (80 by default) the "
         "window is reported, from its first to its last position, once for each track and tick "
         "while it stays over. The initiation block is not counted.\n\n"
         "MIDI data reaches the sound module at a limited rate. A burst of events delays the "
         "ones behind it, so notes come late and the timing smears audibly.\n\n"
         "Thin out dense controller data (pitch bend, expression and modulation curves recorded "
         "at full resolution), leave out values that do not change, and spread set-up messages "
         "over several ticks.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = "1:4:380- 2:1:0\t",
     .exampleTail = ""},
    {.number = 14,
     .name = "switch-value",
     .family = RuleFamily::Controllers,
     .severity = Severity::Warning,
     .checkBit = CheckBit::ControlChange,
     .modes = "All; Custom with Control Change on",
     .repairPass = "",
     .summary = "A switch controller (64 to 67) has a value other than 0 or 127.",
     .explanation =
         "Controllers 64 (sustain), 65 (portamento), 66 (sostenuto) and 67 (soft pedal) are "
         "switches. The sound set asks for exactly 0 (off) and 127 (on).\n\n"
         "Values in between come from half-pedal recordings or continuous controller curves. "
         "One module reads them as plain on or off, another as half a pedal, so the song "
         "sounds different from device to device.\n\n"
         "Set these controllers to 0 or 127 only: replace the recorded pedal values, or "
         "quantise them in the sequencer's controller editor.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:3:0     \tCtrl\t1Ch\t#64\t100",
     .exampleTail = ""},
    {.number = 15,
     .name = "polyphonic-pressure",
     .family = RuleFamily::Controllers,
     .severity = Severity::Error,
     .checkBit = CheckBit::PressureData,
     .modes = "All; Custom with Pressure Data on",
     .repairPass = "",
     .summary = "Polyphonic key pressure is not allowed.",
     .explanation =
         "The song holds polyphonic key pressure (aftertouch for a single key, status An). The "
         "sound set does not allow it.\n\n"
         "The sound module does not answer it as intended, and the messages add data traffic "
         "for nothing; other modules answer it each in their own way.\n\n"
         "Delete the polyphonic pressure data; most sequencers can also leave it out when "
         "recording. For expressive changes use expression (control change 11) or modulation "
         "(control change 1).",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:3:0     \tPolyPres\t60\t10",
     .exampleTail = ""},
    {.number = 16,
     .name = "control-for-rpn",
     .family = RuleFamily::Controllers,
     .severity = Severity::Warning,
     .checkBit = CheckBit::ControlChange,
     .modes = "never reported",
     .repairPass = "",
     .summary = "A control change could replace an RPN or NRPN.",
     .explanation =
         "The message table holds this warning, that a control change could do the work of an "
         "RPN or NRPN, but no check gives it. Controllers that an NRPN duplicates are reported "
         "as nrpn-as-controller (78).",
     .unreachable = "No check reports it: the parameter-number checks judge unknown numbers "
                    "(75, 76), missing data entries (70) and the NRPNs of controllers 71-74 "
                    "(78), never this; its text and the piece 17 that would close it stay in the "
                    "message table unused.",
     .countsAsError = false,
     .exampleEvent = "",
     .exampleTail = ""},
    {.number = 18,
     .name = "invalid-uj-data",
     .family = RuleFamily::UjData,
     .severity = Severity::Error,
     .checkBit = CheckBit::UjMessage,
     .modes = "All; Custom with UJ Message on",
     .repairPass = "",
     .summary = "A field of the UJ header holds a value the UJ format does not allow.",
     .explanation =
         "The UJ header is a text event \"UJhd:date:country:category:beat:melody part:vocal "
         "type:composer:lyricist:arranger:performer:programmer\". The category must be one of "
         "the 26 category names (such as J.Pop, Rock, Classical or Others), the beat one of the "
         "12 beat names (such as 8 Beat, Waltz or Others), the melody part a number from 1 to "
         "128, the vocal type one of f1, m1, fm, fp, mp and no. The finding names the field and "
         "quotes its value; an empty field is allowed.\n\n"
         "A player sorts and shows the song by these fields. A value it does not know may make "
         "it refuse the header or list the song under the wrong heading.\n\n"
         "Write the field exactly as listed, with the same capitals, spaces and punctuation.",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 1:1:0     \tCategory\tPop",
     .exampleTail = ""},
    {.number = 20,
     .name = "effect-type",
     .family = RuleFamily::SystemExclusive,
     .severity = Severity::Warning,
     .checkBit = CheckBit::ParameterChange,
     .modes = "All; Custom with Parameter Change on",
     .repairPass = "",
     .summary = "An effect-type parameter change chooses a type its effect block lacks.",
     .explanation =
         "An RQ parameter change at the reverb, chorus or variation type address (02 01 00, "
         "02 01 20 or 02 01 40) sets a type MSB and LSB that is no type of that block: a chorus "
         "type sent to the reverb block, say, or a variant LSB that does not exist.\n\n"
         "The sound module keeps its previous effect or falls back to another, so the mix does "
         "not get the reverb, chorus or variation effect that was meant.\n\n"
         "Choose a type of that block's list. The information file shows the effect types the "
         "song sets, and when.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:3:0     \tEFFECT 1\tReverb\t02 01 00 \t41 00 ",
     .exampleTail = ""},
    {.number = 21,
     .name = "low-velocity",
     .family = RuleFamily::Notes,
     .severity = Severity::Warning,
     .checkBit = CheckBit::LowVelocity,
     .modes = "All; Custom with Low Velocity on",
     .repairPass = "",
     .summary = "A note-on velocity is at or below the low-velocity threshold.",
     .explanation =
         "A note is struck with a velocity of at most the Low Velocity option (10 by default); "
         "the velocity is shown in brackets.\n\n"
         "On most voices such a note is barely audible or not at all, but it still takes a "
         "voice and counts against the polyphony. It is often a ghost note from recording or "
         "the trace of an edit.\n\n"
         "Delete the note if it is not meant, or raise its velocity. For a very quiet passage "
         "lower the expression (control change 11) and keep the velocities in a range the voice "
         "answers to.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:1:0     \tOn\t1Ch\t60\t5",
     .exampleTail = "(5)"},
    {.number = 23,
     .name = "maximum-polyphony",
     .family = RuleFamily::Notes,
     .severity = Severity::Info,
     .checkBit = CheckBit::Polyphony,
     .modes = "never a finding",
     .repairPass = "",
     .summary = "The song's maximum polyphony, at the end of the run.",
     .explanation =
         "With the Polyphony check on, a completed run ends with a line that gives the largest "
         "number of voice elements that sounded at once. It is a fact about the song, not a "
         "fault: compare it with the polyphony limit (see polyphony-over, 5).",
     .unreachable = "Never a finding: the maximum-polyphony line closes a run as a summary line "
                    "with no rule, like the \"[Info.] SMF Format\" line; its figure and position "
                    "are in the JSON file object and the information file.",
     .countsAsError = false,
     .exampleEvent = "",
     .exampleTail = ""},
    {.number = 25,
     .name = "note-range",
     .family = RuleFamily::Notes,
     .severity = Severity::Warning,
     .checkBit = CheckBit::NoteRangeOn,
     .modes = "All; Custom with Note Range (Note On) on, and at note-offs with Note Range "
              "(Note Off) on",
     .repairPass = "",
     .summary = "A note lies outside the range of its channel's bank.",
     .explanation =
         "Each bank has a range of keys that its voices play: 21 to 108 for the normal voices "
         "(bank MSB 0 and 64), 13 to 84 for the drum kits (bank MSB 127, which channel 10 has "
         "from the start), and only the keys of the kit for the SFX kits (bank MSB 126). Other "
         "banks are not tested. A note outside the range of its channel's current bank is "
         "reported at its note-on, and with Note Range (Note Off) on also at its note-off.\n\n"
         "Outside the range the sound module plays nothing, or a sound the voice was not made "
         "for (a drum kit has no instrument on those keys), so the note is lost or sounds "
         "wrong.\n\n"
         "Transpose the note into the range, or check that the channel has the bank and program "
         "you meant: a part left on channel 10 without a bank select plays the drum kit.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:1:0     \tOn\t10Ch\t12\t100",
     .exampleTail = ""},
    {.number = 26,
     .name = "part-above-16",
     .family = RuleFamily::SystemExclusive,
     .severity = Severity::Error,
     .checkBit = CheckBit::ParameterChange,
     .modes = "All; Custom with Parameter Change on",
     .repairPass = "",
     .summary = "An RQ parameter change addresses part 17 or higher.",
     .explanation =
         "A multi-part parameter change (address 08, 09 or 0A, then the part, then the "
         "parameter) names its part by the middle address byte: 00 to 0F are the 16 parts of "
         "the sound module. A higher value addresses part 17 or above, which the sound set does "
         "not have.\n\n"
         "The message is ignored, or on a module with more parts it changes a part the song "
         "never plays; either way the change meant for the voice is lost.\n\n"
         "Use the part number of the channel you meant (00 for channel 1 up to 0F for channel "
         "16, as the parts are assigned at power-on).",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:3:0     \tMULTI PART\t08 10 03 \t05 ",
     .exampleTail = ""},
    {.number = 27,
     .name = "sysex-for-control",
     .family = RuleFamily::SystemExclusive,
     .severity = Severity::Warning,
     .checkBit = CheckBit::ParameterChange,
     .modes = "All; Custom with Parameter Change on",
     .repairPass = "",
     .summary = "An RQ parameter change sets what a control change can set.",
     .explanation =
         "The parameter change sets a part or drum parameter (bank, volume, pan, effect sends, "
         "filter, envelope and the like) that a channel message, a control change or an "
         "RPN/NRPN, sets as well. A part's pan is reported unless it is random (0).\n\n"
         "Channel messages are short, act at once and mean the same to every module that "
         "follows the sound set. A system-exclusive message is longer, adds data traffic, and "
         "other modules ignore it, so the song does not carry over to them.\n\n"
         "Send the matching control change on the part's channel instead, for example control "
         "change 7 for the part's volume, 10 for its pan or 91 for its reverb send.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:3:0     \tMULTI PART\t08 00 0E \t40 ",
     .exampleTail = ""},
    {.number = 28,
     .name = "drum-setup",
     .family = RuleFamily::SystemExclusive,
     .severity = Severity::Error,
     .checkBit = CheckBit::ParameterChange,
     .modes = "All; Custom with Parameter Change on",
     .repairPass = "",
     .summary = "A parameter change uses drum setup 3 or higher.",
     .explanation =
         "The sound module has two drum setups, addressed as 30 and 31. A parameter change "
         "addressed to 32 or above (other than their tuning addresses 0E and 0F), or a part "
         "mode parameter (08, the part, 07) of 4 or 5, which would make the part drum part 3 or "
         "4, asks for a drum setup that does not exist.\n\n"
         "The module ignores the message or plays the part as a normal voice, so the song's drum "
         "edits are lost.\n\n"
         "Use drum setup 1 or 2. When more drum parts need their own edits, let parts that sound "
         "alike share a setup.",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:3:0     \tMULTI PART\t08 09 07 \t04 ",
     .exampleTail = ""},
    {.number = 29,
     .name = "no-timbre",
     .family = RuleFamily::Program,
     .severity = Severity::Warning,
     .checkBit = CheckBit::Timbre,
     .modes = "All; Custom with Timbre on, when a voice info file is loaded",
     .repairPass = "",
     .summary = "A program change chooses a voice that the voice list does not have.",
     .explanation =
         "With a voice info file loaded, each program change is looked up by the channel's bank "
         "MSB, bank LSB and program number; this one chooses a voice the list does not have. "
         "Without a voice list the check is left out.\n\n"
         "The sound module answers a voice it does not have with silence or with a stand-in, "
         "often the voice of the same program in bank 0, so the part does not sound as it was "
         "meant to.\n\n"
         "Check the bank select (controllers 0 and 32) before the program change, and the "
         "program number: the voice list counts programs from 1, the MIDI message from 0. Choose "
         "a voice that the list has.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:3:20    \tPrCh\t1Ch\t#5\tMSB 0\tLSB 0",
     .exampleTail = ""},
    {.number = 31,
     .name = "control-near-note-on",
     .family = RuleFamily::Controllers,
     .severity = Severity::Warning,
     .checkBit = CheckBit::ControlChange,
     .modes = "All; Custom with Control Change on",
     .repairPass = "control-note-on",
     .summary = "A control change comes within 1/480 of a quarter note of a note-on.",
     .explanation =
         "A control change stands within one 480th of a quarter note of a note-on of its own "
         "channel: just after the note-on, or with the note-on following that close in the same "
         "track.\n\n"
         "Events that share a moment are not always kept in order, by sequencers or by the "
         "sound module. The note may start with the controller's old value: a wrong volume, pan "
         "or sound at its attack.\n\n"
         "Move the control change at least one 480th of a quarter note before the note (one "
         "tick at 480 ticks per quarter note). The control-note-on repair (--adjust "
         "control-note-on) moves control changes that stand at the tick of a note-on of their "
         "channel one 480th earlier.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:1:0     \tCtrl\t1Ch\t#10\t64",
     .exampleTail = ""},
    {.number = 32,
     .name = "bank-program-too-close",
     .family = RuleFamily::Program,
     .severity = Severity::Warning,
     .checkBit = CheckBit::ControlChange,
     .modes = "All; Custom with Control Change on",
     .repairPass = "",
     .summary = "Bank select and program change come within 1/480 of a quarter note.",
     .explanation =
         "A voice is chosen by bank select MSB (controller 0), bank select LSB (controller 32) "
         "and then a program change. Two of them stand within one 480th of a quarter note of "
         "each other; the later one is reported.\n\n"
         "The sound module must have both bank bytes before the program change arrives. When "
         "they come together their order may be lost, and the voice is taken from the wrong "
         "bank.\n\n"
         "Space the three at least a 480th of a quarter note apart, in the order MSB, LSB, "
         "program change.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:3:0     \tCtrl\t1Ch\t#32\t0",
     .exampleTail = ""},
    {.number = 33,
     .name = "bend-near-note-on",
     .family = RuleFamily::Controllers,
     .severity = Severity::Warning,
     .checkBit = CheckBit::PitchBend,
     .modes = "All; Custom with Pitch Bend on",
     .repairPass = "control-note-on",
     .summary = "A pitch bend comes within 1/480 of a quarter note of a note-on.",
     .explanation =
         "A pitch bend stands within one 480th of a quarter note of a note-on of its own "
         "channel, just after it or just before it.\n\n"
         "The note may start at the old pitch and jump, or a bend meant for the note lands on "
         "the one before: an audible glitch at the attack.\n\n"
         "Place the pitch bend, most often the return to the centre, at least a 480th of a "
         "quarter note before the note. The control-note-on repair (--adjust control-note-on) "
         "moves pitch bends that stand at the tick of a note-on of their channel one 480th "
         "earlier.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:1:0     \tPBnd\t1Ch\t0\t64",
     .exampleTail = ""},
    {.number = 34,
     .name = "volume-after-first-note",
     .family = RuleFamily::Controllers,
     .severity = Severity::Warning,
     .checkBit = CheckBit::ControlChange,
     .modes = "All; Custom with Control Change on",
     .repairPass = "",
     .summary = "Volume (control change 7) changes after the first note; use expression (11).",
     .explanation =
         "Control change 7 (channel volume) sets a part's level in the mix and belongs in the "
         "initiation block. Once the song plays, swells and fades are meant for control change "
         "11 (expression), which scales the volume. Every control change 7 after the song's "
         "first note is reported.\n\n"
         "A player, or the listener, may set the channel volumes to balance the parts. A song "
         "that rides the volume itself overrides that balance, and a fade written with volume "
         "leaves the part at the faded level.\n\n"
         "Write changes within the song with control change 11 and keep control change 7 for "
         "the balance of the parts. When the change really is a new balance between the parts, "
         "the warning can stand.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:3:0     \tCtrl\t1Ch\t#7\t90",
     .exampleTail = ""},
    {.number = 35,
     .name = "sustain-near-note-off",
     .family = RuleFamily::Controllers,
     .severity = Severity::Warning,
     .checkBit = CheckBit::ControlChange,
     .modes = "All; Custom with Control Change on",
     .repairPass = "",
     .summary = "The sustain pedal goes down within 5/480 of a quarter note of a note-off.",
     .explanation =
         "A sustain pedal press (control change 64 of 64 or more) and a note-off of the same "
         "channel lie less than five 480ths of a quarter note apart, the pedal first or the "
         "note-off first. The finding quotes the pedal event and the note-off's position and "
         "key.\n\n"
         "Whether the released note is caught by the pedal then depends on timing that no "
         "module promises: the note rings on with the pedal on one module and stops on "
         "another.\n\n"
         "Press the pedal clearly after the note-off (5 ticks or more at 480 ticks per quarter "
         "note) when the note should stop, or end the note clearly after the press when the "
         "pedal should hold it.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:2:3     \tCtrl\t1Ch\t#64\t127",
     .exampleTail = " 2:2:0       Note#60)"},
    {.number = 36,
     .name = "unknown-controller",
     .family = RuleFamily::Controllers,
     .severity = Severity::Error,
     .checkBit = CheckBit::ControlChange,
     .modes = "All; Custom with Control Change on",
     .repairPass = "",
     .summary = "A control change uses a controller number the sound set does not define.",
     .explanation =
         "The sound set defines the controllers 0, 1, 5, 6, 7, 10, 11, 32, 38, 64 to 67, 71 to "
         "74, 91, 93, 94, 96 to 101, 121 and 124 to 127; 84, 120 and 123 are prohibited (see "
         "prohibited-controller, 43). Any other controller number is unknown.\n\n"
         "The sound module ignores an unknown controller, or another module controls something "
         "unexpected with it (a foot or breath controller, a general-purpose slider).\n\n"
         "Delete the control change, or use the defined controller that does what was meant, "
         "such as 11 (expression) for a breath controller curve.",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:3:0     \tCtrl\t1Ch\t#2\t10",
     .exampleTail = ""},
    {.number = 38,
     .name = "option-address",
     .family = RuleFamily::SystemExclusive,
     .severity = Severity::Error,
     .checkBit = CheckBit::ParameterChange,
     .modes = "All; Custom with Parameter Change on (the extension's further addresses with "
              "[Ext.] Parameter on)",
     .repairPass = "",
     .summary = "An RQ parameter change uses an address of the optional extension.",
     .explanation =
         "Some addresses of the parameter map belong to an optional extension of the sound "
         "module: effect 2, and parts of the effect, multi-part and drum-setup blocks. A song "
         "for the sound set must not use them. With [Ext.] Parameter on (always in mode All) "
         "the extension's further addresses are known and reported here too; without it they "
         "are undefined parameters. An address that assigns a controller to a part (08, the "
         "part, 59 or 60) is taken out of the error report file at the end of the run unless "
         "the song then uses that controller on that part.\n\n"
         "A module without the extension ignores these messages, so the song sounds different "
         "there from the module it was made on.\n\n"
         "Delete the parameter change, or reach the same sound with the parameters every module "
         "of the sound set has.",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:3:0     \tEFFECT 2\t03 00 00 \t00 00 ",
     .exampleTail = ""},
    {.number = 40,
     .name = "missing-bank-select",
     .family = RuleFamily::Program,
     .severity = Severity::Error,
     .checkBit = CheckBit::ControlChange,
     .modes = "All; Custom with Control Change on",
     .repairPass = "",
     .summary = "A program change has no bank select MSB and LSB before it.",
     .explanation =
         "Every program change must follow its own bank select MSB (controller 0) and LSB "
         "(controller 32), sent on the channel since its previous program change. One or both "
         "are missing here.\n\n"
         "Without them the sound module keeps the bank the channel had before, which depends on "
         "what played earlier, so one program number may choose another voice at each "
         "playback.\n\n"
         "Put controller 0 and then controller 32 before every program change, at least a "
         "480th of a quarter note apart and before it.",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:3:0     \tPrCh\t1Ch\t#1\tMSB 0\tLSB 0",
     .exampleTail = ""},
    {.number = 41,
     .name = "nrpn-too-close",
     .family = RuleFamily::Controllers,
     .severity = Severity::Warning,
     .checkBit = CheckBit::ControlChange,
     .modes = "All; Custom with Control Change on",
     .repairPass = "",
     .summary = "The NRPN MSB and LSB come within 1/480 of a quarter note.",
     .explanation =
         "An NRPN number is sent as controller 99 (MSB) and controller 98 (LSB); here the two "
         "stand within a 480th of a quarter note of each other.\n\n"
         "The sound module needs both bytes of the number before the data entry that follows. "
         "Crowded together they may be reordered on the way, and the data entry goes to the "
         "wrong parameter.\n\n"
         "Space controller 99, controller 98 and the data entry (controller 6) at least a 480th "
         "of a quarter note apart.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:3:0     \tCtrl\t1Ch\t#98\t8",
     .exampleTail = ""},
    {.number = 42,
     .name = "rpn-too-close",
     .family = RuleFamily::Controllers,
     .severity = Severity::Warning,
     .checkBit = CheckBit::ControlChange,
     .modes = "All; Custom with Control Change on",
     .repairPass = "",
     .summary = "The RPN MSB and LSB come within 1/480 of a quarter note.",
     .explanation =
         "An RPN number is sent as controller 101 (MSB) and controller 100 (LSB); here the two "
         "stand within a 480th of a quarter note of each other.\n\n"
         "The sound module needs both bytes of the number before the data entry that follows. "
         "Crowded together they may be reordered on the way, and the data entry, a pitch-bend "
         "range or a tuning, goes to the wrong parameter.\n\n"
         "Space controller 101, controller 100 and the data entry (controller 6) at least a "
         "480th of a quarter note apart.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:3:0     \tCtrl\t1Ch\t#100\t0",
     .exampleTail = ""},
    {.number = 43,
     .name = "prohibited-controller",
     .family = RuleFamily::Controllers,
     .severity = Severity::Error,
     .checkBit = CheckBit::ControlChange,
     .modes = "All; Custom with Control Change on",
     .repairPass = "",
     .summary = "Control change 84, 120 or 123 is not allowed.",
     .explanation =
         "Controller 84 (portamento control), 120 (all sound off) and 123 (all notes off) are "
         "prohibited in songs for the sound set.\n\n"
         "All sound off and all notes off cut every note of the channel at once, also notes "
         "the player sounds beside the song; portamento control makes a glide that other "
         "modules play differently.\n\n"
         "End each note with its own note-off and delete these controllers. For a glide use "
         "portamento (controller 65 to switch it, 5 for its time).",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:3:0     \tCtrl\t1Ch\t#120\t0",
     .exampleTail = ""},
    {.number = 44,
     .name = "channel-pressure",
     .family = RuleFamily::Controllers,
     .severity = Severity::Error,
     .checkBit = CheckBit::PressureData,
     .modes = "All; Custom with Pressure Data on",
     .repairPass = "",
     .summary = "Channel pressure is not allowed.",
     .explanation =
         "The song holds channel pressure (aftertouch for the whole channel, status Dn). The "
         "sound set does not allow it.\n\n"
         "The sound module does not answer it as intended, and the messages add data traffic "
         "for nothing; other modules answer it each in their own way, with vibrato, volume or "
         "brightness.\n\n"
         "Delete the channel pressure data; most sequencers can also leave it out when "
         "recording. For expressive changes use expression (control change 11) or modulation "
         "(control change 1).",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:3:0     \tChPres\t1ch\t10",
     .exampleTail = ""},
    {.number = 45,
     .name = "tempo-placement",
     .family = RuleFamily::InitiationBlock,
     .severity = Severity::Warning,
     .checkBit = CheckBit::RqInitialization,
     .modes = "All; Custom with RQ Initialization on",
     .repairPass = "",
     .summary = "The song's first tempo is missing or not at 1:1:0.",
     .explanation =
         "The song's first tempo must stand at 1:1:0 (tick 0). At the first note it is reported "
         "when no tempo came before the note, or when the first one came later than tick 0.\n\n"
         "Without a tempo at the very start a player begins at its own default tempo and jumps "
         "when the song's tempo comes; the millisecond gaps of the initiation block cannot be "
         "judged either.\n\n"
         "Put a set-tempo event at tick 0, in the first track.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:1:0     \tTempo\t",
     .exampleTail = ""},
    {.number = 46,
     .name = "time-signature-placement",
     .family = RuleFamily::InitiationBlock,
     .severity = Severity::Warning,
     .checkBit = CheckBit::RqInitialization,
     .modes = "All; Custom with RQ Initialization on",
     .repairPass = "",
     .summary = "The song's first time signature is missing or not at 1:1:0.",
     .explanation =
         "The song's first time signature must stand at 1:1:0 (tick 0). At the first note it is "
         "reported when no time signature came before the note, or when the first one came "
         "later than tick 0.\n\n"
         "Players and editors count measures and beats from the time signature; without one at "
         "the start they assume 4/4 until it comes, and the song's bars are numbered wrongly, "
         "as are the positions of its report lines.\n\n"
         "Put the song's time signature at tick 0, in the first track.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:1:0     \tTime Sig\t ",
     .exampleTail = ""},
    {.number = 47,
     .name = "copyright-placement",
     .family = RuleFamily::InitiationBlock,
     .severity = Severity::Warning,
     .checkBit = CheckBit::UjMessage,
     .modes = "All; Custom with UJ Message on",
     .repairPass = "",
     .summary = "The copyright notice is missing or not at 1:1:0.",
     .explanation =
         "With the UJ Message check on, the song must carry a copyright event (meta event "
         "FF 02) at 1:1:0. At the first note it is reported when there is none before the note, "
         "or when it stands later than tick 0.\n\n"
         "A player shows the copyright from the start of the file; a notice that is late or "
         "missing is not shown, and the song does not say who holds its rights.\n\n"
         "Add a copyright event at tick 0 with the notice, such as \"(C) 2026 Your Name\".",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:1:0     \tCopyright                     \t",
     .exampleTail = ""},
    {.number = 48,
     .name = "song-name-placement",
     .family = RuleFamily::InitiationBlock,
     .severity = Severity::Warning,
     .checkBit = CheckBit::UjMessage,
     .modes = "All; Custom with UJ Message on",
     .repairPass = "",
     .summary = "The song name is missing or not at 1:1:0.",
     .explanation =
         "With the UJ Message check on, the song must carry its name as a sequence name event "
         "(meta event FF 03) at 1:1:0. At the first note it is reported when there is none "
         "before the note, or when it stands later than tick 0.\n\n"
         "A player shows the song's name from the start of the file; a name that is late or "
         "missing is not shown, and the song is listed without a title.\n\n"
         "Add a sequence name event at tick 0, in the first track, with the song's title.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:1:0     \tSong Name                   \t",
     .exampleTail = ""},
    {.number = 49,
     .name = "key-signature-placement",
     .family = RuleFamily::InitiationBlock,
     .severity = Severity::Warning,
     .checkBit = CheckBit::UjMessage,
     .modes = "All; Custom with UJ Message on",
     .repairPass = "",
     .summary = "The song's first key signature is missing or not at 1:1:0.",
     .explanation =
         "With the UJ Message check on, the song must carry a key signature (meta event FF 59) "
         "at 1:1:0. At the first note it is reported when there is none before the note, or "
         "when the first one stands later than tick 0.\n\n"
         "The key signature changes no sound, but players that show the music, and editors, "
         "take the song's key from it.\n\n"
         "Put the song's key signature at tick 0, in the first track.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:1:0     \tKey Sig                        \t",
     .exampleTail = ""},
    {.number = 63,
     .name = "controller-same-tick",
     .family = RuleFamily::Controllers,
     .severity = Severity::Error,
     .checkBit = CheckBit::MultipleControlEvent,
     .modes = "All; Custom with Multiple Control Event on",
     .repairPass = "control-same-tick",
     .summary = "The same controller is sent twice on one channel at one tick.",
     .explanation =
         "Two control changes of the same controller and channel stand at the same tick; the "
         "message gives the controller number.\n\n"
         "Only the last value lasts, so the first is sent for nothing. When their order is lost, "
         "in merging tracks or on another sequencer, the wrong value wins.\n\n"
         "Delete the one that is not meant, or move it when both values are. The "
         "control-same-tick repair (--adjust control-same-tick) keeps only the last of such "
         "duplicates.",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:3:0     \tCtrl\t1Ch\t#10\t60",
     .exampleTail = "10 exists at same tick."},
    {.number = 65,
     .name = "pitch-bend-same-tick",
     .family = RuleFamily::Controllers,
     .severity = Severity::Error,
     .checkBit = CheckBit::MultipleControlEvent,
     .modes = "All; Custom with Multiple Control Event on",
     .repairPass = "control-same-tick",
     .summary = "Two pitch bends of one channel stand at one tick.",
     .explanation =
         "Two pitch bends of the same channel stand at the same tick.\n\n"
         "Only the last value lasts, so the first is sent for nothing. When their order is lost, "
         "in merging tracks or on another sequencer, the note bends to the wrong pitch.\n\n"
         "Delete the one that is not meant, or move it when both are. The control-same-tick "
         "repair (--adjust control-same-tick) keeps only the last of them.",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:3:0     \tPBnd\t1Ch\t0\t64",
     .exampleTail = ""},
    {.number = 66,
     .name = "system-message-at-note-on",
     .family = RuleFamily::SystemExclusive,
     .severity = Severity::Error,
     .checkBit = std::nullopt,
     .modes = kEveryRun,
     .repairPass = "control-note-on",
     .summary = "A system-exclusive or other system message stands at a note-on's tick.",
     .explanation =
         "A system message (a system-exclusive message, or a system common message; no meta "
         "event) comes at the same tick as a note-on and before it. The finding is given at the "
         "note-on. A universal master volume there is reported as master-volume-at-note-on "
         "(72) instead.\n\n"
         "A system-exclusive message takes the sound module some milliseconds to take in and "
         "carry out; a note at the same moment is delayed, or sounds before the change it was "
         "meant to have.\n\n"
         "Move the system message at least a 480th of a quarter note before the note, or better "
         "into the initiation block. The control-note-on repair (--adjust control-note-on) moves "
         "system-exclusive messages that stand at the tick of a note-on one 480th earlier.",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:3:0     \tOn\t1Ch\t62\t100",
     .exampleTail = ""},
    {.number = 67,
     .name = "device-number",
     .family = RuleFamily::SystemExclusive,
     .severity = Severity::Error,
     .checkBit = CheckBit::ParameterChange,
     .modes = "All; Custom with Parameter Change on",
     .repairPass = "sysex-device",
     .summary = "An RQ system-exclusive message is sent to a device number other than 0.",
     .explanation =
         "RQ messages carry a device number in the low half of their second byte (43 1n ...). "
         "Songs for the sound set must use device number 0 (43 10); this message uses another. "
         "An RQ System On sent to another device is reported here too.\n\n"
         "The sound module listens to its own device number, 0 unless the listener changed it, "
         "and ignores messages to any other: the message, often the RQ System On itself, does "
         "nothing.\n\n"
         "Set the device number to 0, that is 43 1n to 43 10. The sysex-device repair (--adjust "
         "sysex-device) does this for every RQ parameter change (43 1n 4C).",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:3:0     \tSysEx\tF0 43 11 4C 00 00 7E 00 F7 ",
     .exampleTail = ""},
    {.number = 68,
     .name = "short-duration",
     .family = RuleFamily::Notes,
     .severity = Severity::Warning,
     .checkBit = CheckBit::ShortDuration,
     .modes = "All; Custom with Short Duration on, on the channels chosen for it",
     .repairPass = "",
     .summary = "A note is no longer than the short-duration threshold.",
     .explanation =
         "A note lasts no longer than the Duration option (10 480ths of a quarter note by "
         "default) from its note-on to its note-off in the same track. Only the channels chosen "
         "under Short Duration in Other Settings are checked; all are by default.\n\n"
         "So short a note does not sound at all on voices that start slowly, or it clicks. It "
         "is often a recording glitch or a note cut short by quantising.\n\n"
         "Lengthen the note, or delete it when it is not meant.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:1:0     \tOn\t1Ch\t60\t100",
     .exampleTail = ""},
    {.number = 69,
     .name = "no-program-change",
     .family = RuleFamily::Program,
     .severity = Severity::Warning,
     .checkBit = CheckBit::ControlChange,
     .modes = "All; Custom with Control Change on",
     .repairPass = "",
     .summary = "A bank select has no program change after it before the next note.",
     .explanation =
         "A bank select (controller 0 or 32) takes effect only with the program change that "
         "follows it. Here the channel plays a note, or its track ends, before a program change "
         "or another bank select of the channel comes.\n\n"
         "The new bank is waiting but not in force: the channel keeps its old voice, and the "
         "bank applies at some later program change where nobody expects it.\n\n"
         "Follow every bank select MSB and LSB with a program change on the same channel, "
         "before the channel's next note.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:1:0     \tCtrl\t1Ch\t#0\t0",
     .exampleTail = ""},
    {.number = 70,
     .name = "no-data-entry",
     .family = RuleFamily::Controllers,
     .severity = Severity::Warning,
     .checkBit = std::nullopt,
     .modes = kEveryRun,
     .repairPass = "",
     .summary = "An RPN or NRPN number is set and then replaced without a data entry.",
     .explanation =
         "A registered or non-registered parameter number (controllers 101 and 100, or 99 and "
         "98) was sent whole, and a new number byte came before any data entry (controller 6, "
         "96 or 97).\n\n"
         "The first number had no effect: it is left over from editing, or its value is "
         "missing, and the pitch-bend range, tuning or sound parameter it was to set keeps its "
         "old value.\n\n"
         "Add the data entry after the number, or delete the number that is not used. Close an "
         "RPN with the null number (101 and 100 both 127) after its data entry.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:3:20    \tCtrl\t1Ch\t#101\t0",
     .exampleTail = ""},
    {.number = 71,
     .name = "empty-text",
     .family = RuleFamily::MetaAndTraffic,
     .severity = Severity::Warning,
     .checkBit = std::nullopt,
     .modes = kEveryRun,
     .repairPass = "",
     .summary = "A text event is empty.",
     .explanation =
         "A text event (meta event FF 01) has no text at all. It is reported anywhere in the "
         "song, whatever the check switches and the measure range.\n\n"
         "It carries nothing; players that show the song's texts may show an empty line for it, "
         "and it takes up room in the data stream.\n\n"
         "Delete the event, or write the text it was meant to hold.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:3:0     \tText",
     .exampleTail = ""},
    {.number = 72,
     .name = "master-volume-at-note-on",
     .family = RuleFamily::SystemExclusive,
     .severity = Severity::Warning,
     .checkBit = std::nullopt,
     .modes = kEveryRun,
     .repairPass = "control-note-on",
     .summary = "A universal master volume message stands at a note-on's tick.",
     .explanation =
         "A universal master volume message (F0 7F 7F 04 01 ll mm F7) comes at the same tick as "
         "a note-on and before it. The finding is given at the note-on.\n\n"
         "The sound module takes a moment to carry out a system-exclusive message; the note at "
         "the same moment is delayed, or sounds at the old level.\n\n"
         "Move the master volume at least a 480th of a quarter note before the note, or into the "
         "initiation block. The control-note-on repair (--adjust control-note-on) moves "
         "system-exclusive messages that stand at the tick of a note-on one 480th earlier.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:3:0     \tOn\t1Ch\t62\t100",
     .exampleTail = ""},
    {.number = 73,
     .name = "no-gm-system-on",
     .family = RuleFamily::InitiationBlock,
     .severity = Severity::Warning,
     .checkBit = CheckBit::RqInitialization,
     .modes = "All; Custom with RQ Initialization on",
     .repairPass = "",
     .summary = "The initiation block has no GM System On.",
     .explanation =
         "A song for the sound set starts with GM System On (F0 7E 7F 09 01 F7) and then RQ "
         "System On. This is reported at an RQ System On that has no GM System On before it, "
         "and at the first note when neither System On came. Although it is tagged as a "
         "warning, it counts as an error.\n\n"
         "GM System On puts the sound module into a known state. Without it whatever the "
         "module was set to before, another song's voices, effects or tunings, carries over "
         "into this song.\n\n"
         "Put GM System On at 1:1:0 and RQ System On at least 200 ms after it, then the rest of "
         "the set-up.",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 1:1:240   \tGM ON",
     .exampleTail = ""},
    {.number = 74,
     .name = "no-rq-system-on",
     .family = RuleFamily::InitiationBlock,
     .severity = Severity::Error,
     .checkBit = CheckBit::RqInitialization,
     .modes = "All; Custom with RQ Initialization on",
     .repairPass = "",
     .summary = "The initiation block has no RQ System On.",
     .explanation =
         "The song has no RQ System On (F0 43 10 4C 00 00 7E 00 F7) before its first note; it "
         "is reported at the first note. An RQ System On sent to another device later in the "
         "same track holds this finding back, since that one is reported as device-number "
         "(67).\n\n"
         "RQ System On switches the sound module to the RQ sound set and resets its parameters. "
         "Without it the song plays on whatever sound set the module was left in: the banks, "
         "effects and parameter changes of the RQ sound set may not act.\n\n"
         "Put RQ System On in the initiation block, at least 200 ms after GM System On and at "
         "least 50 ms before the next event.",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:1:0     \tRQ ON",
     .exampleTail = ""},
    {.number = 75,
     .name = "unknown-rpn",
     .family = RuleFamily::Controllers,
     .severity = Severity::Warning,
     .checkBit = std::nullopt,
     .modes = kEveryRun,
     .repairPass = "",
     .summary = "An RPN number byte names a parameter the sound set does not have.",
     .explanation =
         "The sound set knows the registered parameters 0/0 (pitch-bend range), 0/1 (fine "
         "tune), 0/2 (coarse tune) and the null number 127/127. An RPN MSB (controller 101) "
         "other than 0 or 127, or an LSB (controller 100) other than 0, 1, 2 or 127, is "
         "reported; <MSB> or <LSB> says which byte.\n\n"
         "The data entry that follows goes to a parameter the sound module does not have, or on "
         "another module to one it has, with an effect nobody meant.\n\n"
         "Use one of the known numbers, or delete the RPN and its data entry.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:3:0     \tCtrl\t1Ch\t#101\t5",
     .exampleTail = "<MSB>"},
    {.number = 76,
     .name = "unknown-nrpn",
     .family = RuleFamily::Controllers,
     .severity = Severity::Warning,
     .checkBit = std::nullopt,
     .modes = kEveryRun,
     .repairPass = "",
     .summary = "An NRPN number byte names a parameter the sound set does not have.",
     .explanation =
         "The sound set knows these non-registered parameters: MSB 1 with LSB 8, 9, 10 "
         "(vibrato), 32, 33 (filter), 99, 100, 102 (envelope); MSB 20 to 26 and 28 to 31 (drum "
         "instrument settings) with an LSB of 13 to 91, the drum key; and the null number "
         "127/127. An NRPN MSB (controller 99) or LSB (controller 98) outside these is reported; "
         "<MSB> or <LSB> says which byte.\n\n"
         "The data entry that follows goes to a parameter the sound module does not have, or on "
         "another module to one it has, with an effect nobody meant.\n\n"
         "Use one of the known numbers, or delete the NRPN and its data entry.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:3:0     \tCtrl\t1Ch\t#99\t2",
     .exampleTail = "<MSB>"},
    {.number = 77,
     .name = "sostenuto-near-note-off",
     .family = RuleFamily::Controllers,
     .severity = Severity::Warning,
     .checkBit = CheckBit::ControlChange,
     .modes = "All; Custom with Control Change on",
     .repairPass = "",
     .summary = "A note-off comes within 5/480 of a quarter note after the sostenuto pedal.",
     .explanation =
         "A note-off comes less than five 480ths of a quarter note after a sostenuto pedal "
         "press (control change 66 of 64 or more) on the same channel. The finding quotes the "
         "pedal event and the note-off's position and key.\n\n"
         "The sostenuto pedal holds the notes that sound when it goes down. Whether a note "
         "released at almost the same moment is held depends on timing that no module "
         "promises, so it rings on one module and stops on another.\n\n"
         "End the note clearly before the press (5 ticks or more at 480 ticks per quarter note) "
         "when it should stop, or clearly after it when the pedal should hold it.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:2:0     \tCtrl\t1Ch\t#66\t127",
     .exampleTail = " 2:2:2      Note#60)"},
    {.number = 78,
     .name = "nrpn-as-controller",
     .family = RuleFamily::Controllers,
     .severity = Severity::Warning,
     .checkBit = std::nullopt,
     .modes = kEveryRun,
     .repairPass = "",
     .summary = "An NRPN sets what controllers 71 to 74 set.",
     .explanation =
         "NRPN 1/32 (filter cutoff), 1/33 (filter resonance), 1/99 (attack time) and 1/102 "
         "(release time) have control changes of their own: 74, 71, 73 and 72.\n\n"
         "An NRPN takes three or four messages where one control change will do, and modules "
         "that do not know the NRPN ignore it.\n\n"
         "Send the control change instead: 74 for the cutoff, 71 for the resonance, 73 for the "
         "attack time and 72 for the release time.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:3:10    \tNRPN\t1ch\t\tMSB 1\tLSB 32\t",
     .exampleTail = ""},
    {.number = 79,
     .name = "master-volume-format",
     .family = RuleFamily::SystemExclusive,
     .severity = Severity::Error,
     .checkBit = std::nullopt,
     .modes = "All and Custom, whatever the check switches and the measure range",
     .repairPass = "master-volume",
     .summary = "A universal master volume message is malformed.",
     .explanation =
         "A universal master volume message is exactly F0 7F 7F 04 01 ll mm F7. This one begins "
         "so but has no F7 after its two value bytes. It is checked on every system-exclusive "
         "message, whatever the switches and the measure range, and is not taken for a master "
         "volume.\n\n"
         "The sound module may ignore it, or read the bytes that follow as a value, so the "
         "song's level is not what was meant.\n\n"
         "Write the message in its exact form. The master-volume repair (--adjust "
         "master-volume) rewrites it as F0 7F 7F 04 01 ll mm F7.",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:3:0     \tUni. SysEx. Master Volume",
     .exampleTail = ""},
    {.number = 80,
     .name = "note-off-velocity",
     .family = RuleFamily::Notes,
     .severity = Severity::Warning,
     .checkBit = std::nullopt,
     .modes = kEveryRun,
     .repairPass = "",
     .summary = "A note-off has a release velocity other than 64.",
     .explanation =
         "A note-off (status 8n) carries a release velocity, and the sound set asks for 64, the "
         "neutral value. A note-on of velocity 0, which ends a note as well, is always fine. "
         "With Disp Channel Number on (Other Settings) the warning is given once per channel, "
         "with the channel's number; with it off, at every such note-off. It is checked "
         "whatever the check switches.\n\n"
         "Voices that answer release velocity end such notes faster or slower than meant, and "
         "differently from one module to the next.\n\n"
         "Set the release velocity of all note-offs to 64 (most sequencers do it in one edit "
         "over the whole song), or have the sequencer write note-offs as note-ons of velocity "
         "0.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:2:0     \tOff\t1Ch\t60\t0",
     .exampleTail = ""},
    {.number = 81,
     .name = "fade-in-by-parameter",
     .family = RuleFamily::SystemExclusive,
     .severity = Severity::Error,
     .checkBit = CheckBit::ParameterChange,
     .modes = "All; Custom with Parameter Change on, or with the information file written",
     .repairPass = "",
     .summary = "A fade-in is written as RQ master volume parameter changes.",
     .explanation =
         "An RQ master volume parameter change (43 10 4C 00 00 04) of 0 is followed in the same "
         "track by at least four more of rising volume: a fade-in made of parameter changes. It "
         "is reported at the 0, and counts as an error.\n\n"
         "Each parameter change is a long system-exclusive message, so a series of them floods "
         "the data stream; and the master volume is the listener's own setting, which a song "
         "should leave alone.\n\n"
         "Fade in with expression (control change 11) on the parts instead.",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:3:0     \tSysEx\tF0 43 10 4C 00 00 04 00 F7 ",
     .exampleTail = ""},
    {.number = 82,
     .name = "fade-out-by-parameter",
     .family = RuleFamily::SystemExclusive,
     .severity = Severity::Error,
     .checkBit = CheckBit::ParameterChange,
     .modes = "All; Custom with Parameter Change on, or with the information file written",
     .repairPass = "",
     .summary = "A fade-out is written as RQ master volume parameter changes.",
     .explanation =
         "An RQ master volume parameter change (43 10 4C 00 00 04) above 0 is followed in the "
         "same track by falling ones down to 0: a fade-out made of parameter changes. It is "
         "reported at the 0, and counts as an error.\n\n"
         "Each parameter change is a long system-exclusive message, so a series of them floods "
         "the data stream; and the master volume is the listener's own setting, which a song "
         "should leave alone. A song that stops at master volume 0 also leaves the module "
         "silent for whatever plays next.\n\n"
         "Fade out with expression (control change 11) on the parts instead.",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:3:30    \tSysEx\tF0 43 10 4C 00 00 04 00 F7 ",
     .exampleTail = ""},
    {.number = 83,
     .name = "rq-master-volume",
     .family = RuleFamily::SystemExclusive,
     .severity = Severity::Warning,
     .checkBit = CheckBit::ParameterChange,
     .modes = "All; Custom with Parameter Change on, or with the information file written",
     .repairPass = "master-volume",
     .summary = "An RQ master volume parameter change could be a universal master volume.",
     .explanation =
         "The song sets the master volume with an RQ parameter change (F0 43 10 4C 00 00 04 vv "
         "F7). The universal master volume message (F0 7F 7F 04 01 ll mm F7) does the same.\n\n"
         "Every module that follows the sound set understands the universal message; the RQ "
         "parameter change is understood only by RQ modules.\n\n"
         "Send the universal master volume instead. The master-volume repair (--adjust "
         "master-volume) replaces each RQ master volume parameter change with it.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:3:0     \tSysEx\tF0 43 10 4C 00 00 04 64 F7 ",
     .exampleTail = ""},
    {.number = 84,
     .name = "sysex-for-program",
     .family = RuleFamily::SystemExclusive,
     .severity = Severity::Warning,
     .checkBit = CheckBit::ParameterChange,
     .modes = "All; Custom with Parameter Change on",
     .repairPass = "",
     .summary = "An RQ parameter change sets what a program change can set.",
     .explanation =
         "The parameter change sets a part's program (08, the part, 03); a program change on "
         "the part's channel does the same.\n\n"
         "A program change is short, acts at once and means the same to every module that "
         "follows the sound set; the system-exclusive message is longer and other modules "
         "ignore it, so the part keeps its old voice there.\n\n"
         "Send bank select MSB, bank select LSB and a program change on the part's channel "
         "instead.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:3:0     \tMULTI PART\t08 00 03 \t05 ",
     .exampleTail = ""},
    {.number = 85,
     .name = "bank-select-order",
     .family = RuleFamily::Program,
     .severity = Severity::Warning,
     .checkBit = CheckBit::ControlChange,
     .modes = "All; Custom with Control Change on",
     .repairPass = "",
     .summary = "A bank select LSB comes before its MSB.",
     .explanation =
         "A bank is chosen with controller 0 (MSB) first, then controller 32 (LSB), then the "
         "program change. Here an LSB comes without an MSB before it since the last program "
         "change, or an MSB comes after an LSB.\n\n"
         "Some modules reset the LSB when the MSB arrives, so with the bytes the wrong way round "
         "the voice is taken from another bank than the one chosen.\n\n"
         "Send controller 0, then controller 32, then the program change.",
     .unreachable = "",
     .countsAsError = false,
     .exampleEvent = " 2:3:0     \tCtrl\t1Ch\t#32\t0",
     .exampleTail = ""},
    {.number = 86,
     .name = "no-time-signature",
     .family = RuleFamily::MetaAndTraffic,
     .severity = Severity::Error,
     .checkBit = std::nullopt,
     .modes = kEveryRun,
     .repairPass = "",
     .summary = "No time signature comes before the first note.",
     .explanation =
         "The song has no time signature (meta event FF 58) before its first note. It is "
         "reported at the first note, whatever the check switches, and counts as an error.\n\n"
         "Without a time signature, players and editors take the song for 4/4: its measures and "
         "beats, and the positions of its report lines, are counted so even when the music is "
         "in another metre.\n\n"
         "Put the song's time signature at 1:1:0, in the first track.",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:1:0     \tOn\t1Ch\t60\t100",
     .exampleTail = ""},
    {.number = 87,
     .name = "parameter-data-size",
     .family = RuleFamily::SystemExclusive,
     .severity = Severity::Error,
     .checkBit = CheckBit::ParameterChange,
     .modes = "All; Custom with Parameter Change on",
     .repairPass = "",
     .summary = "An RQ parameter change has the wrong number of data bytes for its address.",
     .explanation =
         "Each address of the parameter map takes a fixed number of data bytes: most take one, "
         "an effect type two, the master tune four. This parameter change has more or fewer "
         "bytes between its address and its closing F7.\n\n"
         "The sound module may refuse the message, or put the bytes into the parameters that "
         "follow the address, changing what was not meant to change.\n\n"
         "Give the message exactly the data bytes its address takes.",
     .unreachable = "",
     .countsAsError = true,
     .exampleEvent = " 2:3:0     \tSYSTEM\t00 00 00 \t00 00 00 ",
     .exampleTail = ""},
};

// Positions stand for RuleFamily values: familyName uses the value as an index, and familyNamed
// turns the index back into the value. The order here must therefore follow the enum; "program"
// stands at index 2 and answers for the family whose value is 2. A family added to the enum needs
// its name at the matching place and a larger size. The size is written out: a ninth name does not
// compile until it is raised, while a name taken away leaves an empty view at the end, which the
// compiler accepts in silence.
constexpr std::array<std::string_view, 8> kFamilyNames = {
    "notes",   "controllers", "program", "system-exclusive", "initiation-block", "meta-and-traffic",
    "uj-data", "structure",
};

// Indexed by the value of a CheckBit in checkSwitchLabel, so a label must stand at the position
// its switch has in that enum. The modes texts of the rules quote the same wording by hand
// ("Custom with Parameter Change on"), and nothing in the code ties the two together: a label
// renamed here must be renamed there too. The array covers the switches, not the rules; "Running
// Status", for one, is quoted by no modes text in kRules. The size comes from settings: surplus
// labels fail to compile, but too few leave empty views at the end.
constexpr std::array<std::string_view, settings::kCheckFunctionCount> kCheckLabels = {
    "Polyphony",      "Multiple Note On", "RQ Initialization",      "Note Range (Note On)",
    "Timbre",         "Parameter Change", "Data Traffic",           "Running Status",
    "Control Change", "UJ Message",       "Low Velocity",           "SMF Info.",
    "Pitch Bend",     "Pressure Data",    "Multiple Control Event", "Note Range (Note Off)",
    "Short Duration",
};

// Edits (insertions, deletions, substitutions) that turn a into b.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // One row of the full table of distances is enough. After i characters of a have been taken,
    // row[j] holds the least number of edits that turn those i characters into the first j of b.
    // The extra element is for the empty beginning of b, so row[0] exists even when b is empty.
    // Memory grows with b alone, time with the product of both lengths.
    std::vector<std::size_t> row(b.size() + 1);
    // The start: nothing of a is taken yet, so the first j characters of b cost j insertions. When
    // a is empty the loops below do not run and this row already holds the answer, b.size(). The
    // loop includes b.size() itself, because that last element is the one returned.
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    // Traced for a = "on" and b = "no": the row starts as 0 1 2, taking 'o' makes it 1 1 1, taking
    // 'n' makes it 2 1 2, and the result is 2. Two swapped letters thus cost two edits, since a
    // swap is no edit of its own. The index i counts the characters taken, so the character of
    // this round is a[i - 1].
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // The neighbour up and to the left, still from the round before. It has to be read before
        // row[0] is overwritten on the next line. For the first column it is the cost of i - 1
        // deletions: in the trace above, the round i = 2 starts with diagonal = 1.
        std::size_t diagonal = row[0];
        // Turning i characters into nothing takes i deletions. The inner loop starts at 1 and does
        // not set this column, yet it reads it as row[j - 1] when j is 1, so the new value must be
        // in place first.
        row[0] = i;
        // Must go from left to right: row[j - 1] has to be from the new round already, while
        // row[j] is still from the old one. With an empty b the loop is skipped and row[0] alone
        // carries the count of deletions, so the result is a.size().
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Kept because the next line overwrites it, and the next column needs the old value as
            // its diagonal. Reading row[j] after the assignment would hand on a value of the new
            // round and mix the two.
            const std::size_t above = row[j];
            // The cheapest of three steps: row[j] + 1 drops a[i - 1], row[j - 1] + 1 adds b[j -
            // 1], and the diagonal keeps the character or exchanges it. The comparison adds 0 for
            // equal characters and 1 for different ones. For "on" and "no" at i = 1, j = 2 the
            // three are 3, 2 and 1 + 0, so the two 'o's meet at a cost of 1. Characters are
            // compared as they are, so a capital differs from its small letter.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            // Moves the old value one column on: what stood above column j is the upper left
            // neighbour of column j + 1.
            diagonal = above;
        }
    }
    // The whole of a against the whole of b. The distance is 0 exactly when the texts are equal,
    // and it is at least the difference of their lengths. The second fact keeps short inputs away
    // from long names: the shortest name in kRules has nine characters, so a two-letter input is
    // at least 7 edits from it.
    return row[b.size()];
}

// Counts the equal characters at the start of both texts, up to the first difference or the end of
// the shorter one. The result is thus never larger than either length, which lets closeRuleNames
// subtract it from the size of a name without wrapping below zero. "tempo-rnage" and "tempo-range"
// give 7, the length of "tempo-r"; an empty text gives 0.
std::size_t commonPrefix(std::string_view a, std::string_view b) {
    std::size_t n = 0;
    // The two length tests come first so that neither text is read past its end: with && the
    // comparison is not reached once one of them fails.
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return n;
}

}  // namespace

// A view of the table itself, not a copy. kRules has static storage, so the span stays valid as
// long as the program runs, and a caller has nothing to free. The entries stand in ascending order
// of number, with gaps: 0 is followed by 3, and 16 by 18. An index into the span is therefore not
// a rule number; findRule goes from a number to its entry.
std::span<const Rule> ruleCatalogue() {
    // Some fields of an entry must be tested before others are used. checkBit is empty for rules
    // that no switch turns off, such as tempo-range (10), and a text in unreachable marks a rule
    // that no run reports, such as control-for-rpn (16). Nor does severity settle countsAsError:
    // no-gm-system-on (73) is a warning and yet counts as an error.
    return kRules;
}

// Finds a rule by its message number, the number reportMessage counts findings under. Because the
// numbers have gaps, the entries are compared one after the other instead of being indexed. A
// number without an entry, such as 1, 17 or a negative one, gives nullptr, so a caller must test
// the result. Here 0 is a real rule, file-structure, although reportMessage takes rule 0 as a line
// that is no finding; findings of the structure go through reportStructure.
const Rule* findRule(int number) {
    // The numbers are ascending, but this search does not depend on it: an entry out of order
    // would still be found. Uniqueness does matter, since of two entries with one number the first
    // would hide the second.
    const auto it = std::find_if(std::begin(kRules), std::end(kRules),
                                 [&](const Rule& r) { return r.number == number; });
    // The end of the table means that no entry matched. Otherwise the pointer leads into the
    // constant table, so it stays valid for the whole run and must not be deleted.
    return it == std::end(kRules) ? nullptr : &*it;
}

// The same search by name. The whole name must match: "tempo-range" finds rule 10, while
// "Tempo-Range", "tempo" and an empty text give nullptr. Near matches are the work of
// closeRuleNames. The type of the argument picks the overload, and so the field that is searched:
// an int goes to the number, a text to the name. A text of digits given here is therefore not read
// as a number; lookUpRule does that.
const Rule* findRule(std::string_view name) {
    // Lengths count in the comparison, so a name that merely begins another is not taken for it.
    // Names are unique in the table and none consists of digits alone. A new rule has to keep
    // both: a second entry of the same name would not be found here, and lookUpRule would read a
    // name of one to three digits as a number.
    const auto it = std::find_if(std::begin(kRules), std::end(kRules),
                                 [&](const Rule& r) { return r.name == name; });
    // Points into the table like the result of the search by number; nullptr tells the caller that
    // no rule has this name.
    return it == std::end(kRules) ? nullptr : &*it;
}

// Takes a rule number or a rule name and tells them apart by their characters: one to three digits
// are a number, anything else is a name. "10", "010" and "tempo-range" lead to the same entry.
// "0010" has four digits, so it is looked up as a name and gives nullptr, as do "-4" and a number
// with a space before it. A number without an entry, such as "17", gives nullptr too, with no
// second try as a name.
const Rule* lookUpRule(std::string_view numberOrName) {
    // The test for an empty text is needed because all_of is true for an empty range: without it
    // an empty text would be read as number 0 and find file-structure. The limit of three
    // characters keeps number below at 999 or less, so it cannot overflow however long the input
    // is. Comparing with '0' and '9' does not depend on the locale and is well defined for a char
    // of negative value, which std::isdigit does not accept as it is.
    if (numberOrName.empty() || numberOrName.size() > 3 ||
        !std::all_of(numberOrName.begin(), numberOrName.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return findRule(numberOrName);
    int number = 0;
    // Only digits arrive here, so c - '0' is 0 to 9. Read from the left, "87" gives 8 and then 8 *
    // 10 + 7 = 87. Leading zeros add nothing and do not mean octal, which is why "010" is rule 10.
    for (char c : numberOrName)
        number = number * 10 + (c - '0');
    // The argument is an int now, so this call goes to the search by number, while the one above
    // goes to the search by name.
    return findRule(number);
}

// Suggests up to five rule names for a text that is mistyped or cut short, the nearest first. A
// rule gets at most one score, from the first of three tests it passes: few edits, the input
// contained in the name, or a shared beginning. The scores of the three tests lie in separate
// ranges, so a weaker kind of likeness cannot overtake a stronger one. When nothing is close the
// list is empty, as it is for an empty input. An exact name is not left out: it scores 0 and comes
// first.
std::vector<std::string_view> closeRuleNames(std::string_view name) {
    // A rule that passed one of the tests. It lives from the scoring loop to the copying at the
    // end, where the name is taken over and the score is dropped.
    struct Candidate {
        // From 0 to allowed it is the number of edits; allowed + 1 means that the rule's name
        // contains the input; allowed + 2 and more means a shared beginning. With the smallest
        // allowance, 2, these are 0 to 2, then 3, then 4 and up. A fourth test would need a range
        // of its own to keep this order.
        std::size_t score;  // lower is closer
        // The full name of the rule, a view of the text in kRules and not of the input, whose
        // parameter has the same name.
        std::string_view name;
    };
    // Takes in whatever passes a test, without a limit: the cut to five comes after the sort.
    // Stopping at five here would keep the first matches of the catalogue instead of the closest
    // ones.
    std::vector<Candidate> close;
    // A third of the name may be mistyped, and always a letter or two.
    const std::size_t allowed = std::max<std::size_t>(2, name.size() / 3);
    // Goes through the catalogue once in its own order, which the stable sort below relies on for
    // equal scores. The allowance is the same for each rule, since it depends on the length of the
    // input alone: 2 up to eight characters, 3 from nine, 4 from twelve. So "tempo-rnage", with
    // eleven characters, may be up to 3 edits away from a name.
    for (const Rule& rule : kRules) {
        // Counts the edits from the input to the full name, so characters that the input lacks
        // count as well: "tempo" is 6 edits from "tempo-range". A name cut short therefore tends
        // to fail this test and is left to the two that follow. The swapped letters in
        // "tempo-rnage" cost 2, which is within its allowance of 3.
        const std::size_t distance = editDistance(name, rule.name);
        // Serves the last test twice: a shared beginning of 4 or more lets the rule in, and what
        // remains of the rule's name after it sets the score, so a shorter remainder counts as
        // closer.
        const std::size_t prefix = commonPrefix(name, rule.name);
        // The order of the tests decides the score. For "tempo" (allowance 2), tempo-range and
        // tempo-placement fail the first test but contain the input, so both score 3. For
        // "drum-kit", drum-setup is 4 edits away and does not contain it, but shares the five
        // characters "drum-": 2 + 2 + (10 - 5) = 9. The second test asks for three characters
        // because find reports an empty text in every name, and one or two letters would turn up
        // in many.
        if (distance <= allowed)
            close.push_back({distance, rule.name});
        else if (name.size() >= 3 && rule.name.find(name) != std::string_view::npos)
            close.push_back({allowed + 1, rule.name});
        else if (prefix >= 4)
            close.push_back({allowed + 2 + (rule.name.size() - prefix), rule.name});
    }
    // Equal scores are common, as a contained input gives the same score to whatever rule contains
    // it. A stable sort leaves them in catalogue order, so the answer is settled by the table;
    // std::sort would be free to return them in another order. For "tempo" both names score 3, and
    // tempo-range (10) stays ahead of tempo-placement (45).
    std::stable_sort(close.begin(), close.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
    // Where the cut falls can depend on catalogue order. For "note" more than five names contain
    // the input and share the score 3, so the first five are returned: multiple-note,
    // first-note-gap, note-range, control-near-note-on and bend-near-note-on. The next one,
    // volume-after-first-note, is left out.
    constexpr std::size_t kMostShown = 5;
    // The scores stay behind: a caller sees the order of the names, but neither how close a name
    // is nor which test it passed.
    std::vector<std::string_view> names;
    // Both conditions are needed: close may hold fewer than five candidates, or none, and must not
    // be read past its end.
    for (std::size_t i = 0; i < close.size() && i < kMostShown; ++i)
        names.push_back(close[i].name);
    // The vector belongs to the caller, but its views point to the literals in kRules. They stay
    // valid after close is gone and do not depend on the text that was passed in as name.
    return names;
}

// Turns a family into its name, the reverse of familyNamed: the family that familyNamed finds for
// "notes" gives "notes" again here. The result is a view of a literal, so it can be kept without a
// copy.
std::string_view familyName(RuleFamily family) {
    // This index is not checked: the value of the family must be below 8. That holds for the
    // enumerators as long as the enum and kFamilyNames grow together, but not for a value cast
    // from a number that was not tested before.
    return kFamilyNames[static_cast<std::size_t>(family)];
}

// Reads a family's name in the form familyName writes it. The match is exact: "uj-data" is found,
// while "UJ-Data" and "uj" are not, and there are no near matches as there are for rule names. An
// unknown name gives an empty optional rather than some default family, so a caller can tell a
// mistyped name from a family and must test the result before using its value.
std::optional<RuleFamily> familyNamed(std::string_view name) {
    // Runs over positions instead of elements because the position is the answer: it becomes the
    // enum value.
    for (std::size_t i = 0; i < kFamilyNames.size(); ++i) {
        // A name found at i stands for the family whose value is i: "system-exclusive" is at index
        // 3, so the result is the family of value 3. This is the other half of the rule that
        // kFamilyNames follows the order of the enum. Two names in exchanged places would be
        // misread here and miswritten by familyName in the same way, so turning a name into a
        // family and back would not show the mistake.
        if (kFamilyNames[i] == name)
            return static_cast<RuleFamily>(i);
    }
    return std::nullopt;
}

// Gives the severity as a bare lower-case word. That is not the tag a message carries: tags are
// upper-case in angle brackets, such as "<WARNING>", and the reporting code recognises them at the
// start of a text. Put before a message, this word would not be taken for one. The views are of
// literals, so they stay valid.
std::string_view severityName(Severity severity) {
    // Has no default label, so a compiler that warns about enumerators without a case can point
    // here when a severity is added. Until it gets a case of its own, the new value would pass
    // through the switch and be called "info".
    switch (severity) {
        case Severity::Error:
            return "error";
        case Severity::Warning:
            return "warning";
        case Severity::Info:
            break;
    }
    // Reached by Info through its break, and by a value that matches no case. With the return
    // outside the switch the function has a result on each path; running off its end without one
    // would be undefined behaviour.
    return "info";
}

// Gives a switch the wording that the modes texts of the rules use for it. It takes a CheckBit and
// not the optional one of a rule, so a caller must first see whether the rule has one: tempo-range
// (10) and no-time-signature (86), for example, hold std::nullopt, and there is no label for that
// case.
std::string_view checkSwitchLabel(settings::CheckBit bit) {
    // The value is used as a position counted from 0, not as a mask, so values of several switches
    // joined together have no meaning here. The index is not checked; it must be below
    // settings::kCheckFunctionCount.
    return kCheckLabels[static_cast<std::size_t>(bit)];
}

// Builds the message of a sample finding: the fixed text from the message table, then exampleTail,
// the part that varies with the song or the settings. For low-velocity (21) the tail is "(5)",
// which agrees with the velocity 5 at the end of its exampleEvent; for tempo-range (10) it is "32
// - 240". Where the tail is empty the message is the table's text alone. Nothing here looks at
// unreachable, so control-for-rpn (16) gets its text as well; exampleLine is the one that holds it
// back.
std::string exampleMessage(const Rule& rule) {
    // This is the same messageText that reportMessage calls for a finding given by number, so the
    // example follows when the wording in the message table changes. It is put into a string of
    // its own because the tail is added to it.
    std::string message(messageText(rule.number));
    // Joined with nothing in between, so spaces and closing marks belong in the tail itself: the
    // tail of multiple-note (4) begins with a space and ends with the closing bracket. A change to
    // the end of a message in the table may therefore call for a change to the tail here.
    message += rule.exampleTail;
    return message;
}

// Gives a sample finding as one line of the report display, without its line end. The sample event
// and message go through the same displayLine that reportLine uses, so the example keeps the
// layout of a real line when that layout changes. The result is empty for a rule that has no
// finding to show, and callers must be ready for that.
std::string exampleLine(const Rule& rule) {
    // A rule that no run reports has no line to show: control-for-rpn (16) and maximum-polyphony
    // (23) carry a text in unreachable and an empty exampleEvent. Without this test displayLine
    // would pad the empty event and return 81 spaces before the message, which would look like a
    // finding that had lost its event.
    if (!rule.unreachable.empty())
        return {};
    // The tabs in exampleEvent set the columns. For low-velocity (21) the position takes 11
    // characters; displayLine then puts the four fields after it at columns 16, 24, 32 and 40,
    // counted from 0, fills with spaces up to 80 and adds one more before the message. Spaces
    // written in place of the tabs would move the fields out of these columns.
    std::string line = displayLine(rule.exampleEvent, exampleMessage(rule));
    // displayLine puts CR LF after whatever it is given, and its padding alone makes the line
    // longer than 80 characters, so there are two characters to take off and the subtraction
    // cannot wrap. The 2 is tied to that ending: if displayLine stopped adding it, the last two
    // characters of the message would be cut here instead.
    line.resize(line.size() - 2);  // the display's CR LF
    return line;
}

}  // namespace vormel::core
