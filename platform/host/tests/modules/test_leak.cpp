// Allocates host memory, arrays and RAII-held memory, then raises: the host
// must free everything the call did not store.  First argument "plain"
// raises without an identifier.
#include "orvana/ova.h"

#include <string>
#include <vector>

extern "C" ORVANA_API void orxFunction(int, ovaArray* plhs[], int nrhs, const ovaArray* prhs[])
{
    std::vector<double> held(4096, 1.0); // freed by unwinding
    void* kept = ovaCalloc(100, sizeof(double));
    void* released = ovaCalloc(10, 1);
    ovaFree(released);
    (void)kept;

    ovaArray* matrix = ovaCreateDoubleMatrix(3, 4, ovaREAL);
    ovaCreateString("never stored");
    const char* fields[] = {"inner", "label"};
    size_t dims[] = {1, 2};
    ovaArray* record = ovaCreateStructArray(2, dims, 2, fields);
    ovaSetField(record, 1, "inner", matrix);
    ovaSetField(record, 0, "label", ovaCreateString("stored in a temporary"));
    ovaDuplicateArray(record);
    plhs[0] = ovaCreateDoubleScalar(42.0); // a result that never reaches the caller

    char mode[16] = "";
    if (nrhs > 0 && ovaGetString(prhs[0], mode, sizeof mode) == 0 && std::string(mode) == "plain") {
        orxErrMsgTxt("plain error");
    }
    orxErrMsgIdAndTxt("test:leak:raised", "raised after allocating");
}
