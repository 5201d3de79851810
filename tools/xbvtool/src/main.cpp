/*
 * Hands the command line and the standard streams to run, whose result becomes the exit status.
 */
#include <iostream>

#include "cli.h"

int main(int argc, char** argv) { return xbvtool::run(argc, argv, std::cout, std::cerr); }
