// Counts its calls (the module is loaded once) and registers an unload
// hook on every call; "replace" registers the other hook instead.
#include "orvana/ova.h"

#include <string>

namespace {

int calls = 0;

void firstHook()
{
    orxPrintf("test_atexit: first hook after %d calls\n", calls);
}

void secondHook()
{
    orxPrintf("test_atexit: second hook after %d calls\n", calls);
}

} // namespace

extern "C" ORVANA_API void orxFunction(int, ovaArray* plhs[], int nrhs, const ovaArray* prhs[])
{
    ++calls;
    char mode[16] = "";
    bool replace = nrhs > 0 && ovaGetString(prhs[0], mode, sizeof mode) == 0 && std::string(mode) == "replace";
    if (orxAtExit(replace ? secondHook : firstHook) != 0) {
        orxErrMsgIdAndTxt("test:atexit:refused", "orxAtExit refused the hook");
    }
    plhs[0] = ovaCreateDoubleScalar(calls);
}
