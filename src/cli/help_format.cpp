#include "cli/help_format.h"

#include <CLI/CLI.hpp>

#include <string>

namespace vormel::cli {

namespace {

class HelpFormatter : public CLI::Formatter {
public:
    std::string make_option_name(const CLI::Option* opt, bool positional) const override {
        const std::string names = CLI::Formatter::make_option_name(opt, positional);
        std::string spaced;
        for (const char c : names) {
            spaced.push_back(c);
            if (c == ',')
                spaced.push_back(' ');
        }
        return spaced;
    }

    std::string make_option(const CLI::Option* opt, bool positional) const override {
        std::string line = "  " + make_option_name(opt, positional) + make_option_opts(opt);
        const std::string text = make_option_desc(opt);
        if (!text.empty()) {
            const std::size_t width = get_column_width();
            // With a width of 30, names of 28 characters are padded to 30, while 29 send the text
            // to the next line, indented by 30.
            if (line.size() + 2 > width)
                line += "\n" + std::string(width, ' ');
            else
                line.resize(width, ' ');
            for (const char c : text) {
                line.push_back(c);
                // Further lines of a description are indented by the same width, so they stay in
                // its column.
                if (c == '\n')
                    line.append(width, ' ');
            }
        }
        return line + '\n';
    }
};

}  // namespace

std::shared_ptr<CLI::Formatter> makeHelpFormatter() {
    return std::make_shared<HelpFormatter>();
}

}  // namespace vormel::cli
