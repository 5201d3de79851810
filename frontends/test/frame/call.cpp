// Call context, status reporting and error raising.
#include <cstdarg>
#include <cstdio>

#include "testfront/frame.h"

namespace testfront {

const ovaArray* Call::argument(int position) const {
    if (position < 1 || position > nrhs_) return nullptr;
    return prhs_[position - 1];
}

void Call::setResult(int slot, ovaArray* value) {
    // The host always provides slot 0, even when no result was requested.
    const int slots = nlhs_ > 0 ? nlhs_ : 1;
    if (slot < 0 || slot >= slots) {
        ovaDestroyArray(value);
        return;
    }
    if (plhs_[slot] != nullptr) ovaDestroyArray(plhs_[slot]);
    plhs_[slot] = value;
}

void Call::reportStatus(int status, int slot) {
    if (nlhs_ > slot) {
        setResult(slot, ovaCreateDoubleScalar(status));
        return;
    }
    if (status != 0) {
        const char* text = module_.lastErrorText != nullptr ? module_.lastErrorText() : nullptr;
        raise("%s error: %s", module_.product, text != nullptr ? text : "");
    }
}

void Call::raise(const char* format, ...) const {
    char message[kTextBufferSize];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts an over-long message to the buffer and terminates it.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    orxErrMsgTxt(message);
}

void Call::warn(const char* format, ...) const {
    char message[kTextBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    orxWarnMsgTxt(message);
}

}  // namespace testfront
