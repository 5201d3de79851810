// The call wrapper of the embedding API: one frame per call, results
// handed to the caller, errors recorded for orvana_last_error_*.
#include "call_frames.hpp"
#include "module_registry.hpp"
#include "orvana/host.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace orvana::host {
namespace {

struct LastError {
    std::string id;
    std::string message;
};

LastError& lastError()
{
    static LastError error;
    return error;
}

// Hands the module's results to the caller: the slots end up holding
// arrays that no longer belong to the frame.  A slot that holds something
// the module does not own (an argument, a stored value, a repeated result)
// gets a copy, so caller and owner never free the same array.
void collectResults(CallFrame& frame, std::vector<ovaArray*>& slots)
{
    for (size_t i = 0; i < slots.size(); ++i) {
        ovaArray*& slot = slots[i];
        if (slot == nullptr) {
            continue;
        }
        bool owned = slot->parent == nullptr && slot->frame == &frame &&
                     std::find(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(i), slot) ==
                         slots.begin() + static_cast<std::ptrdiff_t>(i);
        if (!owned) {
            slot = duplicate(slot); // made in this frame, still current
        }
        handToCaller(slot, frame);
    }
}

void recordError(std::string id, std::string message)
{
    lastError().id = std::move(id);
    lastError().message = std::move(message);
}

int callModule(const char* moduleName, int nlhs, ovaArray** plhs, int nrhs, ovaArray** prhs)
{
    size_t slotCount = static_cast<size_t>(std::max(nlhs, 1));
    if (plhs != nullptr) {
        std::fill(plhs, plhs + slotCount, nullptr);
    }
    if (nlhs < 0 || nrhs < 0 || (nrhs > 0 && prhs == nullptr) || (nlhs > 0 && plhs == nullptr)) {
        recordError("orvana:badArgument", "orvana_call: invalid argument or result count");
        return 1;
    }
    std::string name = moduleName != nullptr ? moduleName : "";
    std::vector<ovaArray*> slots(slotCount, nullptr);
    try {
        LoadedModule& module = loadModule(name);
        FrameScope scope(name);
        module.entry(nlhs, slots.data(), nrhs, const_cast<const ovaArray**>(prhs));
        collectResults(scope.frame(), slots);
    } catch (const ModuleError& error) {
        recordError(error.id, error.message);
        return 1;
    } catch (const std::exception& error) {
        recordError("orvana:moduleException", "Module " + name + " failed: " + error.what());
        return 1;
    } catch (...) {
        recordError("orvana:moduleException", "Module " + name + " failed with an unknown exception");
        return 1;
    }
    if (plhs != nullptr) {
        std::copy(slots.begin(), slots.end(), plhs);
    } else {
        for (ovaArray* result : slots) {
            if (result != nullptr) {
                ovaDestroyArray(result);
            }
        }
    }
    return 0;
}

} // namespace
} // namespace orvana::host

using namespace orvana::host;

extern "C" {

int orvana_call(const char* module, int nlhs, ovaArray** plhs, int nrhs, ovaArray** prhs)
{
    return callModule(module, nlhs, plhs, nrhs, prhs);
}

const char* orvana_last_error_id(void)
{
    return lastError().id.c_str();
}

const char* orvana_last_error_message(void)
{
    return lastError().message.c_str();
}

} // extern "C"
