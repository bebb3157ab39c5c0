/*
 * Picks the writer for the chosen format. FileReport turns one file's findings into output: JSON,
 * GitHub and SARIF findings are appended at once, while JUnit findings wait in suite_ until end().
 * CommandDocument adds the head, the joints and the tail. Its songText() has to see each song
 * once, in printing order and before tail(), because it gathers the SARIF notifications and
 * remembers whether an item has gone out.
 */
#include "cli/report_formats.h"

#include "cli/github_format.h"
#include "cli/sarif_format.h"

namespace vormel::cli {

bool isWholeDocument(Format format) {
    return format == Format::Sarif || format == Format::Junit;
}

// Holds reporting and decoder by reference, so both must outlive the report.
FileReport::FileReport(const Reporting& reporting, std::string path, run::SongTextDecoder& decoder)
    : reporting_(reporting),
      path_(std::move(path)),
      decoder_(decoder),
      takesFindings_(reporting.format != Format::Text && !reporting.quiet) {}

void FileReport::finding(const core::Finding& f, std::string& out) {
    switch (reporting_.format) {
        case Format::Text:
            break;
        case Format::Json:
            out += findingLine(path_, f, decoder_);
            break;
        case Format::Github:
            out += githubFindingLine(path_, f, decoder_);
            break;
        case Format::Sarif:
            out += sarifResult(path_, f, decoder_);
            break;
        case Format::Junit:
            suite_.add(f, decoder_);
            break;
    }
}

std::string FileReport::end(const FileFigures& figures) {
    switch (reporting_.format) {
        case Format::Text:
            break;
        case Format::Json:
            return fileLine(figures, decoder_);
        case Format::Github:
            return githubFileLine(figures, reporting_.quiet, decoder_);
        case Format::Sarif:
            // A file that was not checked whole is told in the invocation.
            return {};
        case Format::Junit:
            return suite_.close(figures, reporting_.failOn, reporting_.quiet, decoder_);
    }
    // Only Format::Text gets here, as the other cases return above.
    return reporting_.quiet ? quietLine(figures) : std::string();
}

std::string CommandDocument::head() const {
    switch (reporting_.format) {
        case Format::Sarif:
            return sarifHead();
        case Format::Junit:
            return junitHead();
        case Format::Text:
        case Format::Json:
        case Format::Github:
            break;
    }
    return {};
}

std::string_view CommandDocument::songText(const SongJob& job) {
    noteFile(job.figures);
    if (job.copyFigures)
        noteFile(*job.copyFigures);
    // The view points into the job's output, so it is valid only as long as that output is.
    std::string_view text = job.out;
    // The results of a SARIF log are joined by commas: the first of all has none.
    if (reporting_.format == Format::Sarif && !itemShown_ && text.starts_with(','))
        text.remove_prefix(1);
    // A song without output leaves the flag as it was: the outputs "", ",a" and ",b" go out as "",
    // "a" and ",b".
    itemShown_ = itemShown_ || !text.empty();
    return text;
}

void CommandDocument::noteFile(const FileFigures& figures) {
    if (reporting_.format != Format::Sarif)
        return;
    // An empty string means that the file gives the log nothing to tell.
    if (std::string n = sarifNotification(figures, decoder_); !n.empty())
        notifications_.push_back(std::move(n));
}

std::string CommandDocument::tail(const CommandFigures& command) const {
    switch (reporting_.format) {
        case Format::Sarif:
            return sarifTail(command.exit, notifications_);
        case Format::Junit:
            return junitTail();
        case Format::Text:
        case Format::Json:
        case Format::Github:
            break;
    }
    return {};
}

}  // namespace vormel::cli
