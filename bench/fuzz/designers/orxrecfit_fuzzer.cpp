// Calls orxrecfit through the host with designs made from the fuzz bytes,
// a few inputs spoilt.  Besides the host checks of every call, a design
// that completes must give an lpError the module documents and finite
// sections and gain whose zeros and poles lie inside the unit circle (the
// module reflects the ones that end outside).
#include "iir_inputs.h"

using namespace designer_fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    loadModule("orxrecfit");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider bytes(data, size);
    const std::vector<Value> inputs = iirInputs(bytes, false);
    callChecked("orxrecfit", resultCount(bytes, 4), inputs,
                [](const CallOutcome& outcome) { return checkIirDesign(outcome, 1, 1); });
    return 0;
}
