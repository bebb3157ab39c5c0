// Writes docs/rules.md from the rule catalogue (`make rules-page`); a test
// fails while the page in the tree differs from what the catalogue gives.
#include <fstream>
#include <iostream>
#include <string>

#include "cli/rule_texts.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_rules_page PAGE.md\n";
        return 2;
    }
    const std::string page = vormel::cli::rulesPage();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << page;
    out.flush();
    if (!out) {
        std::cerr << "make_rules_page: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
