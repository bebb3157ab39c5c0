// Writes the bash and zsh completions of vormel from their templates in
// packaging/: the options, their value names and fixed values come from the
// command line's own --help, the --adjust passes, the --set fields and the
// rule names from the tables the command line reads them by. So an option
// added to the command line is completed without an edit here.
//
//   make_completions BASH_TEMPLATE BASH_OUT ZSH_TEMPLATE ZSH_OUT
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "adjust/adjust_run.h"
#include "cli/cli_main.h"
#include "core/rule_catalogue.h"
#include "settings/settings_fields.h"

namespace {

constexpr std::string_view kPlaceholder = "@VORMEL_COMPLETION_TABLES@";

// One entry of the Options list of --help.
struct HelpOption {
    std::vector<std::string> names;  // "-s", "--settings"
    std::string valueName;           // "FILE"; empty for a flag
    std::vector<std::string> choices;
    bool repeats = false;
    std::string text;
};

std::string helpText() {
    std::string program = "vormel", help = "--help";
    char* argv[] = {program.data(), help.data(), nullptr};
    std::ostringstream out, err;
    vormel::cli::runCommandLine(2, argv, out, err);
    return out.str();
}

std::string trimmed(std::string_view s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return "";
    return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// "-j, --jobs N:UINT in [1 - 1024]": the names, then the value's name, with
// a CLI11 set of values as ":{a,b}" and " ..." for an option given again.
HelpOption parseHead(const std::string& head) {
    HelpOption option;
    std::size_t at = 0;
    while (at < head.size() && head[at] == '-') {
        std::size_t end = head.find_first_of(", ", at);
        if (end == std::string::npos)
            end = head.size();
        option.names.push_back(head.substr(at, end - at));
        at = end;
        if (head.compare(at, 2, ", ") == 0)
            at += 2;
        else
            break;
    }
    const std::string value = trimmed(std::string_view(head).substr(at));
    option.valueName = value.substr(0, value.find_first_of(": "));
    option.repeats = value.ends_with(" ...");
    if (const std::size_t open = value.find(":{"); open != std::string::npos) {
        const std::size_t close = value.find('}', open);
        std::string list = value.substr(open + 2, close - open - 2);
        for (std::size_t start = 0; start <= list.size();) {
            const std::size_t comma = std::min(list.find(',', start), list.size());
            option.choices.push_back(list.substr(start, comma - start));
            start = comma + 1;
        }
    }
    return option;
}

// The option entries between "Options:" and the blank line after them. An
// entry starts "  -", its text stands two spaces or more after the names or
// on the lines below, indented.
std::vector<HelpOption> parseOptions(const std::string& help) {
    std::vector<HelpOption> options;
    std::istringstream lines(help);
    std::string line;
    bool inOptions = false;
    while (std::getline(lines, line)) {
        if (!inOptions) {
            inOptions = line == "Options:";
            continue;
        }
        if (line.empty())
            break;
        if (line.starts_with("  -")) {
            const std::size_t gap = line.find("  ", 2);
            options.push_back(parseHead(line.substr(2, gap == std::string::npos ? gap : gap - 2)));
            if (gap != std::string::npos)
                options.back().text = trimmed(std::string_view(line).substr(gap));
        } else if (!options.empty()) {
            HelpOption& last = options.back();
            last.text += (last.text.empty() ? "" : " ") + trimmed(line);
        }
    }
    return options;
}

std::string longName(const HelpOption& option) {
    return option.names.back();
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// Word lists the shell reads as they stand: every name is plain ASCII
// without quotes or blanks.
struct Words {
    std::vector<std::string> passes, fields, rules;
};

Words tableWords() {
    Words words;
    for (const std::string_view pass : vormel::adjust::kPassNames)
        words.passes.emplace_back(pass);
    words.passes.emplace_back("all");
    for (const std::string_view field : vormel::settings::preferenceFieldNames())
        words.fields.emplace_back(field);
    // Rule names, then family names: --select and --ignore take both.
    std::vector<std::string> families;
    for (const vormel::core::Rule& rule : vormel::core::ruleCatalogue()) {
        if (!rule.name.empty())
            words.rules.emplace_back(rule.name);
        const std::string family(vormel::core::familyName(rule.family));
        if (std::find(families.begin(), families.end(), family) == families.end())
            families.push_back(family);
    }
    words.rules.insert(words.rules.end(), families.begin(), families.end());
    return words;
}

std::string bashTables(const std::vector<HelpOption>& options, const Words& words) {
    std::string names, types, choices;
    for (const HelpOption& option : options) {
        for (const std::string& name : option.names) {
            names += " " + name;
            if (!option.valueName.empty())
                types += " [" + name + "]='" + option.valueName + "'";
            if (!option.choices.empty())
                choices += " [" + name + "]='" + joined(option.choices) + "'";
        }
    }
    // -g: bash-completion sources this file inside a function.
    return "_vormel_options=(" + names.substr(1) + ")\n" + "declare -gA _vormel_value_names=(" +
           types.substr(types.empty() ? 0 : 1) + ")\n" + "declare -gA _vormel_choices=(" +
           choices.substr(choices.empty() ? 0 : 1) + ")\n" + "_vormel_adjust_passes=(" +
           joined(words.passes) + ")\n" + "_vormel_set_fields=(" + joined(words.fields) + ")\n" +
           "_vormel_rules=(" + joined(words.rules) + ")\n";
}

// An _arguments description: brackets and backslashes escaped, inside single quotes.
std::string zshDescription(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '[' || c == ']' || c == '\\')
            out += '\\';
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out;
}

std::string zshArguments(const std::vector<HelpOption>& options, const Words& words) {
    // Locals of the completion function the file is the body of.
    std::string out = "local -a _vormel_adjust_passes=(" + joined(words.passes) + ")\n" +
                      "local -a _vormel_set_fields=(" + joined(words.fields) + ")\n" +
                      "local -a _vormel_rules=(" + joined(words.rules) + ")\n" +
                      "local -a _vormel_arguments=(\n";
    for (const HelpOption& option : options) {
        const bool final = longName(option) == "--help" || longName(option) == "--version";
        std::string exclusion;
        if (final)
            exclusion = "(- *)";
        else if (!option.repeats)
            exclusion = "(" + joined(option.names) + ")";
        else
            exclusion = "*";
        for (const std::string& name : option.names) {
            std::string argument = exclusion + name;
            if (!option.valueName.empty())
                argument += name.starts_with("--") ? "=" : "+";
            argument += "[" + zshDescription(option.text) + "]";
            if (!option.valueName.empty()) {
                argument += ":" + zshDescription(option.valueName) + ":";
                if (!option.choices.empty())
                    argument += "(" + joined(option.choices) + ")";
                else
                    argument += "_vormel_value " + longName(option) + " " + option.valueName;
            }
            out += "    '" + argument + "'\n";
        }
    }
    return out + ")\n";
}

bool writeFromTemplate(const char* templatePath, const char* outPath, const std::string& tables) {
    std::ifstream in(templatePath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    const std::size_t at = body.find(kPlaceholder);
    if (!in || at == std::string::npos) {
        std::cerr << "make_completions: " << templatePath << ": no line " << kPlaceholder << '\n';
        return false;
    }
    body.replace(at, kPlaceholder.size() + (body.compare(at + kPlaceholder.size(), 1, "\n") == 0),
                 tables);
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out << body;
    out.close();
    if (!out) {
        std::cerr << "make_completions: cannot write " << outPath << '\n';
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: make_completions BASH_TEMPLATE BASH_OUT ZSH_TEMPLATE ZSH_OUT\n";
        return 2;
    }
    const std::vector<HelpOption> options = parseOptions(helpText());
    // A --help whose layout this reader no longer follows must not give an
    // empty completion quietly.
    if (options.size() < 2) {
        std::cerr << "make_completions: no options found in vormel --help\n";
        return 1;
    }
    const Words words = tableWords();
    if (!writeFromTemplate(argv[1], argv[2], bashTables(options, words)) ||
        !writeFromTemplate(argv[3], argv[4], zshArguments(options, words)))
        return 1;
    return 0;
}
