// The formats of a command's results, each a writer over the finding records
// and the file figures (never over display lines): JSON Lines, GitHub Actions
// workflow commands, one SARIF log and one JUnit XML document. A file's part
// comes from its FileReport; a whole-command document opens and closes
// through the CommandDocument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/json_lines.h"
#include "cli/junit_format.h"
#include "cli/song_checks.h"
#include "core/run_observer.h"
#include "run/song_text.h"

namespace vormel::cli {

// Whether stdout holds one document for the whole command (SARIF, JUnit),
// into which nothing else may be printed: the repair report, the re-check
// line and the --summary table then go to stderr.
bool isWholeDocument(Format format);

// What the chosen format prints of one file: each finding as it comes (or
// kept until the file ends) and what closes the file. One per file and run;
// it lives on the song's thread.
class FileReport {
public:
    FileReport(const Reporting& reporting, std::string path, run::SongTextDecoder& decoder);

    // Whether the run is to hand over its findings: the text display shows
    // lines instead, and --quiet shows none.
    bool takesFindings() const { return takesFindings_; }
    // Appends what the format prints of the finding to out.
    void finding(const core::Finding& f, std::string& out);
    // What follows the file's findings: its --quiet line, its JSON file
    // object, its GitHub command, its JUnit test suite.
    std::string end(const FileFigures& figures);

private:
    const Reporting& reporting_;
    std::string path_;
    run::SongTextDecoder& decoder_;
    bool takesFindings_ = false;
    JunitSuite suite_;
};

// The parts of a whole-command document that no song prints: its head, the
// joints between the songs' parts, and its tail with what the command came
// to. Used on the thread that prints, in the songs' order.
class CommandDocument {
public:
    explicit CommandDocument(const Reporting& reporting) : reporting_(reporting) {}

    std::string head() const;
    // The song's output as it goes out: what it printed, joined to what came
    // before it; its files' figures noted for the tail.
    std::string_view songText(const SongJob& job);
    std::string tail(const CommandFigures& command) const;

private:
    void noteFile(const FileFigures& figures);

    const Reporting& reporting_;
    run::SongTextDecoder decoder_;
    bool itemShown_ = false;
    std::vector<std::string> notifications_;  // SARIF: one per file that was not checked whole
};

}  // namespace vormel::cli
