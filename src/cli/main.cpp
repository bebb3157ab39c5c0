#include <iostream>

#include "cli/cli_main.h"

int main(int argc, char** argv) {
    return vormel::runCommandLine(argc, argv, std::cout, std::cerr);
}
