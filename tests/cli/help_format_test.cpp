// The layout of --help that help2man and the completion generator read.
#include "cli/help_format.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <string>

namespace vormel {
namespace {

// The help of a program with this one option, from its names on.
std::string optionEntry(const std::string& names, const std::string& typeName) {
    CLI::App app{"", "p"};
    app.formatter(cli::makeHelpFormatter());
    app.set_help_flag();
    std::string value;
    CLI::Option* option = app.add_option(names, value, "its text");
    option->type_name(typeName);
    const std::string help = app.help();
    const std::size_t at = help.find("  -");
    return help.substr(at, help.find('\n', help.find("its text")) + 1 - at);
}

TEST(HelpFormat, TextStandsTwoSpacesAfterTheNamesOrOnTheNextLine) {
    struct Case {
        const char* name;
        std::string names, typeName, want;
    };
    const std::string column(30, ' ');
    const Case cases[] = {
        {"short and long names", "-s,--settings", "FILE",
         "  -s, --settings FILE         its text\n"},
        {"names filling the column but two", "--abcdefghijklmnopqrstuvwx", "",
         "  --abcdefghijklmnopqrstuvwx  its text\n"},
        // CLI11 itself leaves one space here.
        {"names filling the column but one", "--abcdefghijklmnopqrstuvwxy", "",
         "  --abcdefghijklmnopqrstuvwxy\n" + column + "its text\n"},
        {"names filling the column", "--abcdefghijklmnopqrstuvwxyz", "",
         "  --abcdefghijklmnopqrstuvwxyz\n" + column + "its text\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(optionEntry(c.names, c.typeName), c.want);
    }
}

}  // namespace
}  // namespace vormel
