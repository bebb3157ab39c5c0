// JUnit XML, so that CI dashboards show songs as tests: one test suite per
// file, one test case per rule that fired in it, failed as --fail-on would
// fail the command; a clean file passes one test case.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "cli/json_lines.h"
#include "core/run_observer.h"
#include "run/file_facts.h"
#include "run/song_text.h"

namespace vormel::cli {

using run::FailOn;

// The findings of one file by rule, kept as text until the file ends.
class JunitSuite {
public:
    void add(const core::Finding& f, run::SongTextDecoder& decoder);
    // The file's <testsuite>; with quiet one test case for the whole file,
    // failed when the file's exit status is not 0.
    std::string close(const FileFigures& figures, FailOn failOn, bool quiet,
                      run::SongTextDecoder& decoder);

private:
    struct RuleCase {
        int findings = 0;
        bool countedAsError = false;  // fails unless --fail-on never
        bool errorOrWarning = false;  // fails with --fail-on warning
        bool error = false;           // the failure's type
        std::string first;            // the first finding's line
        std::string lines;            // every finding, a line each
    };
    std::map<int, RuleCase> cases_;  // in the order of the rules' numbers
};

std::string junitHead();
std::string junitTail();

// Text as XML 1.0 character data: & < > escaped, CR as a character
// reference (a parser would make CR LF a LF), and the characters XML 1.0
// forbids dropped. The text is valid UTF-8.
std::string xmlText(std::string_view text);
// The same as an attribute's value: also " escaped, and tab and LF as
// character references, which a parser would make spaces.
std::string xmlAttribute(std::string_view text);

}  // namespace vormel::cli
