// One SARIF 2.1.0 log for the whole command: the tool and the rules of the
// catalogue, one result per finding, and the invocation with its exit code.
// Printed in pieces as the songs come out: the head, each song's results,
// the tail.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/json_lines.h"
#include "core/run_observer.h"
#include "run/song_text.h"

namespace vormel::cli {

// The log up to the opening of its results: the tool, its version and the
// rules of the catalogue.
std::string sarifHead();

// One result, a line of its own, behind the "," that joins it to the one
// before: the first of the log drops it.
std::string sarifResult(std::string_view path, const core::Finding& f,
                        run::SongTextDecoder& decoder);

// A tool execution notification for a file that was not checked whole; none
// for one that was.
std::string sarifNotification(const FileFigures& figures, run::SongTextDecoder& decoder);

// The results closed, then the invocation: whether the command checked
// every FILE, its exit code and the notifications.
std::string sarifTail(int exitCode, const std::vector<std::string>& notifications);

// The path as an artifact URI: relative to the current folder where it lies
// below it, else an absolute file URI; each byte other than an unreserved
// character or "/" percent-encoded.
std::string artifactUri(std::string_view path);

}  // namespace vormel::cli
