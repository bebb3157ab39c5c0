#include "core/look_ahead.h"

#include <algorithm>

#include "core/check_run.h"
#include "core/track_scan.h"

namespace vormel::core {

namespace {

struct Pending {
    std::uint32_t key = 0;   // scan start of the asking event
    std::uint32_t tick = 0;  // its tick in the track
};

// Open questions while a track is read: the note-ons whose note-off has not
// come, the events waiting for a note-on, the bank selects waiting for a
// program change. Each asking event enters once and leaves once.
struct OpenQuestions {
    std::array<std::vector<Pending>, 16 * 256> notes;  // by channel and note byte
    std::array<std::vector<Pending>, 16> nearNotes;
    std::array<std::vector<std::uint32_t>, 16> banks;
};

bool isNoteOn(const std::uint8_t* e) {
    return (e[0] & 0xF0) == 0x90 && e[2] != 0;
}

bool isNoteOff(const std::uint8_t* e) {
    return (e[0] & 0xF0) == 0x80 || ((e[0] & 0xF0) == 0x90 && e[2] == 0);
}

// The master-volume parameter as the fade scans know it: a single length
// byte of 8, then the body with its volume at body[6].
constexpr std::array<std::uint8_t, 7> kMasterVolumeHead = {0x08, 0x43, 0x10, 0x4C,
                                                           0x00, 0x00, 0x04};

bool isMasterVolumeParameter(const TrackStep& step) {
    return step.status == 0xF0 && step.bodyLength == 9 &&
           std::equal(kMasterVolumeHead.begin(), kMasterVolumeHead.end(), step.body) &&
           step.body[8] == 0xF7;
}

// Worked backwards, each answer from the one after it: the whole list in one pass.
void resolveFades(std::vector<MasterVolumeStep>& steps) {
    int rises =
        0;  // length of the strictly rising run from step i on (from i + 1 before the update)
    for (std::size_t i = steps.size(); i-- > 0;) {
        MasterVolumeStep& s = steps[i];
        const MasterVolumeStep* next = i + 1 < steps.size() ? &steps[i + 1] : nullptr;
        s.fallsToZero =
            s.volume == 0 || (next != nullptr && next->volume < s.volume && next->fallsToZero);
        rises = next != nullptr && next->volume > s.volume ? rises + 1 : 1;
        s.risesFourTimes = s.volume > 0 && rises >= 4;
    }
}

void buildAnswers(CheckRun& run, int track, TrackAnswers& answers) {
    const CheckContext& ctx = run.ctx;
    const settings::RunSettings& s = run.settings;
    const bool wantShort = checkOn(run, settings::CheckBit::ShortDuration);
    const bool wantControl = checkOn(run, settings::CheckBit::ControlChange);
    const std::uint32_t close = closeTicks(ctx, run.image);
    const std::uint32_t unit = run.image.unitDivisor == 0 ? 1u : run.image.unitDivisor;
    // The 32-bit product the rule names; shortDuration is 1-480 and the division 16 bits.
    const std::uint32_t shortTicks = static_cast<std::uint32_t>(ctx.division) *
                                     static_cast<std::uint32_t>(s.shortDuration) / unit;

    const TrackCursor& cursor = ctx.tracks[track];
    for (ScanStartSet* set : {&answers.shortNotes, &answers.nearNoteOns, &answers.unansweredBanks})
        set->reset(cursor.start, cursor.end);
    OpenQuestions open;
    const std::uint8_t* base = run.image.bytes.data();
    ByteReader reader(base + cursor.start, base + cursor.end);
    std::uint8_t running = 0;
    std::uint32_t tick = 0;
    TrackStep step;
    while (stepTrackEvent(reader, running, step)) {
        tick += step.delta;  // wraps as the checks' "within N ticks after" does
        const auto key = static_cast<std::uint32_t>(reader.position() - base);
        if (step.status >= 0xF0) {
            // The walk ends a track at any End of Track, whatever its length byte says.
            if (step.status == 0xFF && step.body[0] == 0x2F)
                break;
            if (isMasterVolumeParameter(step))
                answers.masterVolumes.push_back({key, step.body[7]});
            continue;
        }
        const std::array<std::uint8_t, 3> e = {
            step.status, step.body[0], step.bodyLength > 1 ? step.body[1] : std::uint8_t{0}};
        const int channel = e[0] & 0x0F;
        if (isNoteOn(e.data())) {
            for (const Pending& p : open.nearNotes[channel])
                if (tick - p.tick < close)
                    answers.nearNoteOns.insert(p.key);
            open.nearNotes[channel].clear();
            // A note-on before any program change: those bank selects are unanswered.
            for (const std::uint32_t bank : open.banks[channel])
                answers.unansweredBanks.insert(bank);
            open.banks[channel].clear();
            if (wantShort)
                open.notes[channel * 256 + e[1]].push_back({key, tick});
        } else if (isNoteOff(e.data())) {
            std::vector<Pending>& notes = open.notes[channel * 256 + e[1]];
            for (const Pending& p : notes)
                if (tick - p.tick <= shortTicks)
                    answers.shortNotes.insert(p.key);
            notes.clear();
        }
        const int kind = e[0] & 0xF0;
        const bool bankSelect = kind == 0xB0 && (e[1] == 0 || e[1] == 32);
        if (bankSelect || kind == 0xC0)
            open.banks[channel].clear();  // answered: a program change or bank byte follows
        if (wantControl && kind == 0xB0) {
            open.nearNotes[channel].push_back({key, tick});
            if (bankSelect)
                open.banks[channel].push_back(key);
        }
    }
    // Questions still open at the track's end answer no; the bank selects
    // among them are the unanswered ones.
    for (const auto& banks : open.banks)
        for (const std::uint32_t bank : banks)
            answers.unansweredBanks.insert(bank);
    resolveFades(answers.masterVolumes);
    answers.built = true;
}

TrackAnswers& currentAnswers(CheckRun& run) {
    const int track = run.ctx.currentTrack;
    TrackAnswers& answers = run.lookAhead.tracks[static_cast<std::size_t>(track)];
    if (!answers.built)
        buildAnswers(run, track, answers);
    return answers;
}

std::uint32_t scanStart(const CheckRun& run) {
    return run.ctx.track().pos;
}

// The first master-volume parameter change that starts at or after the scan
// start, or null; the cursor passes the ones before it.
const MasterVolumeStep* nextMasterVolume(TrackAnswers& a, std::uint32_t start) {
    // A step's key is the offset after it: it starts at or after start when its key is beyond.
    while (a.volumeCursor < a.masterVolumes.size() && a.masterVolumes[a.volumeCursor].key <= start)
        ++a.volumeCursor;
    return a.volumeCursor < a.masterVolumes.size() ? &a.masterVolumes[a.volumeCursor] : nullptr;
}

}  // namespace

bool noteEndsWithinShortDuration(CheckRun& run) {
    TrackAnswers& a = currentAnswers(run);
    return a.shortNotes.contains(scanStart(run));
}

bool noteOnFollowsWithin(CheckRun& run) {
    TrackAnswers& a = currentAnswers(run);
    return a.nearNoteOns.contains(scanStart(run));
}

bool programChangeFollows(CheckRun& run) {
    TrackAnswers& a = currentAnswers(run);
    return !a.unansweredBanks.contains(scanStart(run));
}

bool masterVolumeFadesOut(CheckRun& run, std::uint32_t from, std::uint8_t startVolume) {
    const MasterVolumeStep* next = nextMasterVolume(currentAnswers(run), from);
    return next != nullptr && next->volume < startVolume && next->fallsToZero;
}

bool masterVolumeFadesIn(CheckRun& run, std::uint32_t from) {
    const MasterVolumeStep* next = nextMasterVolume(currentAnswers(run), from);
    return next != nullptr && next->risesFourTimes;
}

}  // namespace vormel::core
