// Writes the songs made against the walk's shortcuts (adversarial_songs.h) as files, at EVENTS
// events and at twice as many, for timing whole commands on them and counting their
// instructions: a whole process's count hardly moves with the machine's load, so the ratio of
// the two sizes shows the growth where timings on a busy machine cannot.
//   make_shortcut_songs FOLDER [EVENTS]     (default 400000)
// writes FOLDER/NAME-N.mid and FOLDER/NAME-2N.mid for each song.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "adversarial_songs.h"

namespace {

bool write(const std::string& path, const vormel::bench::Song& song) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(song.data(), 1, song.size(), file) == song.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_shortcut_songs FOLDER [EVENTS]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const long events = argc > 2 ? std::atol(argv[2]) : 400000;
    if (events < 1000 || events > 50000000) {
        std::fprintf(stderr, "make_shortcut_songs: EVENTS must be 1000-50000000\n");
        return 2;
    }
    using namespace vormel::bench;
    struct Kind {
        const char* name;
        Song (*make)(std::size_t);
    };
    const Kind kinds[] = {
        {"unreleased-notes", unreleasedNotes},
        {"unanswered-bank-selects", unansweredBankSelects},
        {"controller-on-every-note", controllerOnEveryNote},
        {"master-volume-parameters", masterVolumeParameters},
        {"many-tracks", [](std::size_t n) { return manyTracks(n, 400); }},
    };
    for (const Kind& k : kinds) {
        for (const long n : {events, 2 * events}) {
            const std::string path =
                folder + "/" + k.name + "-" + (n == events ? "N" : "2N") + ".mid";
            if (!write(path, k.make(static_cast<std::size_t>(n)))) {
                std::fprintf(stderr, "make_shortcut_songs: cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s: %ld events\n", path.c_str(), n);
        }
    }
    return 0;
}
