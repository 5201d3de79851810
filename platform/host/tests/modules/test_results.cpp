// Returns results in the ways a module may, chosen by the first argument.
#include "orvana/host.h"

#include <stdexcept>
#include <string>

namespace {

// Fills one slot even when nlhs is 0. Slot i holds i + 1, so two requested results are 1 and 2.
void scalars(int nlhs, ovaArray* plhs[])
{
    for (int i = 0; i < (nlhs > 0 ? nlhs : 1); ++i) {
        plhs[i] = ovaCreateDoubleScalar(i + 1);
    }
}

// Leaves "value" of element 0 and "name" of element 1 unset, so the result also carries empty
// fields.
void structure(ovaArray* plhs[])
{
    const char* fields[] = {"name", "value"};
    size_t dims[] = {1, 2};
    ovaArray* s = ovaCreateStructArray(2, dims, 2, fields);
    ovaSetField(s, 0, "name", ovaCreateString("first"));
    ovaSetField(s, 1, "value", ovaCreateDoubleScalar(2.5));
    plhs[0] = s;
}

// A result that is also stored in a structure, and one that is repeated.
void shared(ovaArray* plhs[])
{
    // The three slots refer to just two arrays, one of them stored inside the other, so freeing
    // each slot on its own would free memory twice. The caller must provide room for three
    // results.
    ovaArray* value = ovaCreateDoubleScalar(7.0);
    const char* fields[] = {"x"};
    size_t dims[] = {1, 1};
    ovaArray* s = ovaCreateStructArray(2, dims, 1, fields);
    ovaSetField(s, 0, "x", value);
    plhs[0] = value;
    plhs[1] = s;
    plhs[2] = s;
}

// Calls this module again, keeps one result and drops another.
void nested(ovaArray* plhs[])
{
    ovaArray* command = ovaCreateString("scalars");
    ovaArray* inner[2] = {nullptr, nullptr};
    // Yields 1 and 2; the 2 is passed on below, and the 1 is left for the host to free.
    if (orvana_call("test_results", 2, inner, 1, &command) != 0) {
        orxErrMsgIdAndTxt("test:results:nested", orvana_last_error_message());
    }
    ovaArray* leak = ovaCreateString("");
    ovaArray* failing[1] = {nullptr};
    // test_leak raises on every path. The failure must come back as a status and leave this outer
    // call running, so that status and error id can be returned as results.
    int failed = orvana_call("test_leak", 1, failing, 1, &leak);
    plhs[0] = inner[1];
    plhs[1] = ovaCreateDoubleScalar(failed);
    plhs[2] = ovaCreateString(orvana_last_error_id());
}

void callHost(int nrhs, const ovaArray* prhs[], ovaArray* plhs[])
{
    char name[32];
    if (nrhs < 2 || ovaGetString(prhs[1], name, sizeof name) != 0) {
        orxErrMsgTxt("callHost: expected a function name");
    }
    // The argument is const here but the host call takes non-const pointers, so it gets a copy
    // that belongs to this call.
    ovaArray* args[1] = {nrhs > 2 ? ovaDuplicateArray(prhs[2]) : nullptr};
    ovaArray* result[1] = {nullptr};
    // A failure is returned as a result instead of raised, so the caller can examine it.
    int status = orxCallOrvana(1, result, nrhs > 2 ? 1 : 0, args, name);
    plhs[0] = ovaCreateDoubleScalar(status);
    plhs[1] = result[0];
}

} // namespace

extern "C" ORVANA_API void orxFunction(int nlhs, ovaArray* plhs[], int nrhs, const ovaArray* prhs[])
{
    char command[32];
    if (nrhs < 1 || ovaGetString(prhs[0], command, sizeof command) != 0) {
        orxErrMsgIdAndTxt("test:results:usage", "first argument must be a command");
    }
    std::string c = command;
    if (c == "scalars") {
        scalars(nlhs, plhs);
    } else if (c == "struct") {
        structure(plhs);
    } else if (c == "argument") {
        // Returns the caller's own array, not a copy, so argument and result are the same pointer.
        plhs[0] = const_cast<ovaArray*>(prhs[1]);
    } else if (c == "destroy_argument") {
        ovaDestroyArray(const_cast<ovaArray*>(prhs[1]));
    } else if (c == "shared") {
        shared(plhs);
    } else if (c == "nested") {
        nested(plhs);
    } else if (c == "call_host") {
        callHost(nrhs, prhs, plhs);
    } else if (c == "keep_memory") {
        // Neither the block nor the matrix is stored in plhs, so freeing them falls to the host
        // when the call ends.
        static_cast<double*>(ovaCalloc(8, sizeof(double)))[0] = 1.0;
        ovaCreateDoubleMatrix(2, 2, ovaREAL);
    } else if (c == "print") {
        // Makes 5004 characters of output; the closing "|17" and newline show whether the end of a
        // long text survives.
        std::string long_text(5000, 'x');
        orxPrintf("%s|%d\n", long_text.c_str(), 17);
        orxWarnMsgTxt("careful");
    } else if (c == "bad_field_index") {
        size_t dims[] = {1, 1};
        const char* fields[] = {"a"};
        ovaArray* s = ovaCreateStructArray(2, dims, 1, fields);
        ovaSetField(s, 3, "a", ovaCreateDoubleScalar(1.0)); // raises; both arrays are freed
    } else if (c == "throw") {
        // Not raised through the orx error functions, so it leaves the entry point as an ordinary
        // C++ exception.
        throw std::runtime_error("plain C++ failure");
    } else {
        orxErrMsgIdAndTxt("test:results:unknown", ("unknown command " + c).c_str());
    }
}
