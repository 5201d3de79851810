// quellinkd: the remote end of the REMOTE transport.
#include "daemon.h"

int main(int argc, char** argv) { return quellinkd::runDaemon({argv + 1, argv + argc}); }
