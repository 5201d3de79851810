// Test module: orvtest_echo(COMMAND, ...) echoes, fails, prints or returns nothing.
#include <string>

#include "orvana/ova.h"

extern "C" ORVANA_API void orxFunction(int nlhs, ovaArray* plhs[], int nrhs, const ovaArray* prhs[]) {
    char command[64];
    if (nrhs < 1 || ovaGetString(prhs[0], command, sizeof command) != 0) orxErrMsgTxt("orvtest_echo needs a command");
    const std::string c = command;
    if (c == "echo") {
        // Result k is a copy of argument k + 1.
        for (int k = 0; k < nlhs && k + 1 < nrhs; ++k) plhs[k] = ovaDuplicateArray(prhs[k + 1]);
    } else if (c == "fail") {
        orxErrMsgIdAndTxt("orvtest:fail", "the module failed on purpose");
    } else if (c == "print") {
        orxPrintf("module says %d\n", 42);
        orxWarnMsgTxt("careful");
    } else if (c == "count") {
        plhs[0] = ovaCreateDoubleScalar(nrhs - 1);
    } else if (c != "none") {
        orxErrMsgTxt("orvtest_echo: unknown command");
    }
}
