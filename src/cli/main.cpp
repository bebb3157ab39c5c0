/*
 * Passes the arguments and standard streams on and returns the exit status.
 */
#include <iostream>

#include "cli/cli_main.h"

int main(int argc, char** argv) {
    return vormel::cli::runCommandLine(argc, argv, std::cout, std::cerr);
}
