// Peak memory of a long command: the built program, `vormel --no-config
// --format json -j N -r DIR`, over FEW and over MANY copies of one generated
// song of EVENTS events (16 tracks, the mix of song_generator.h, which draws
// thousands of findings and so writes megabytes of JSON), with -j 1 and with
// -j THREADS, and with -j THREADS again when the first song is twenty times as
// long (while it runs, the others must not run ahead and pile up their
// output). It prints the peak resident memory of each command (the child's
// maximum resident set size), the JSON it wrote, and the ratio MANY / FEW.
// What a command keeps of the songs it has printed shows as a ratio that
// grows with MANY; the program fails when a ratio passes 1.5. FEW should be
// above 2 * THREADS, the songs a command may hold at once.
//   memory_bench [FEW [MANY [EVENTS [THREADS]]]]
//   (default 10 and 500 songs, 40000 events, 4 threads)
// VORMEL_PROGRAM names another build of the program to measure, such as one
// of an earlier commit.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "child_peak.h"
#include "song_generator.h"

namespace {

void fail(const std::string& what) {
    std::fprintf(stderr, "memory_bench: %s\n", what.c_str());
    std::exit(2);
}

void writeSong(const std::vector<std::uint8_t>& bytes, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        fail("cannot write " + path);
    std::fclose(f);
}

// count songs in folder, hard links of one file where the file system allows;
// the first of them first.
void fillFolder(const std::string& first, const std::string& song, const std::string& folder,
                long count) {
    std::filesystem::create_directories(folder);
    for (long i = 0; i < count; ++i) {
        const std::string path = folder + "/S" + std::to_string(100000 + i) + ".MID";
        std::error_code ec;
        std::filesystem::create_hard_link(i == 0 ? first : song, path, ec);
        if (ec && !std::filesystem::copy_file(song, path, ec))
            fail("cannot write " + path + ": " + ec.message());
    }
}

std::string program() {
    const char* other = std::getenv("VORMEL_PROGRAM");
    return other != nullptr && *other != '\0' ? other : VORMEL_CLI_PATH;
}

vormel::bench::ChildPeak measure(const std::string& dir, const std::string& folder, long jobs) {
    const vormel::bench::ChildPeak peak =
        vormel::bench::runChild(program(),
                                {"--no-config", "--format", "json", "-j", std::to_string(jobs),
                                 "-o", dir + "/out", "-r", folder},
                                dir);
    // 1 only says that the songs have errors, as the generated ones do.
    if (peak.exitCode != 0 && peak.exitCode != 1)
        fail("the command over " + folder + " failed with status " + std::to_string(peak.exitCode));
    return peak;
}

double mib(long kib) {
    return static_cast<double>(kib) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    const long few = argc > 1 ? std::atol(argv[1]) : 10;
    const long many = argc > 2 ? std::atol(argv[2]) : 500;
    const long events = argc > 3 ? std::atol(argv[3]) : 40000;
    const long threads = argc > 4 ? std::atol(argv[4]) : 4;
    if (few < 1 || many < few || many > 100000 || events < 100 || events > 10000000 ||
        threads < 2 || threads > 1024) {
        std::fprintf(stderr, "usage: memory_bench [FEW [MANY [EVENTS [THREADS]]]]\n");
        return 2;
    }
    char pattern[] = "/tmp/vormel-memory-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        fail("cannot create a temporary folder");
    const std::string dir = pattern;
    const auto bytes = vormel::bench::generateLargeSong(static_cast<std::size_t>(events), 16, 1);
    const std::string song = dir + "/song.mid", longSong = dir + "/long.mid";
    writeSong(bytes, song);
    writeSong(vormel::bench::generateLargeSong(static_cast<std::size_t>(events) * 20, 16, 1),
              longSong);
    fillFolder(song, song, dir + "/few", few);
    fillFolder(song, song, dir + "/many", many);
    fillFolder(longSong, song, dir + "/few-long", few);
    fillFolder(longSong, song, dir + "/many-long", many);

    std::printf("copies of one song of %ld events (%zu bytes)\n", events, bytes.size());
    std::printf("%-18s %14s %14s %8s %14s\n", "", (std::to_string(few) + " songs").c_str(),
                (std::to_string(many) + " songs").c_str(), "ratio", "JSON written");
    bool flat = true;
    const auto row = [&](const std::string& name, long jobs, const std::string& suffix) {
        const vormel::bench::ChildPeak a = measure(dir, dir + "/few" + suffix, jobs);
        const vormel::bench::ChildPeak b = measure(dir, dir + "/many" + suffix, jobs);
        const double ratio =
            static_cast<double>(b.maxResidentKiB) / static_cast<double>(a.maxResidentKiB);
        flat = flat && ratio <= 1.5;
        std::printf("%-18s %10.1f MiB %10.1f MiB %8.2f %11.0f MB\n", name.c_str(),
                    mib(a.maxResidentKiB), mib(b.maxResidentKiB), ratio,
                    static_cast<double>(b.outBytes) / 1e6);
    };
    row("-j 1", 1, "");
    row("-j " + std::to_string(threads), threads, "");
    row("-j " + std::to_string(threads) + ", long first", threads, "-long");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!flat) {
        std::printf("peak memory grows with the number of songs\n");
        return 1;
    }
    return 0;
}
