/*
 * Runs the tool on the standard streams and tells it whether stdout is a terminal.
 */
#include <unistd.h>

#include <iostream>

#include "cli.h"

int main(int argc, char** argv) {
    return eepromtool::run(argc, argv, std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1);
}
