// Console text and warnings, to stdout/stderr or to the embedder's sink.
#include "orvana/host.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

struct Sink {
    orvana_print_sink function = nullptr;
    void* context = nullptr;
};

Sink& sink()
{
    static Sink s;
    return s;
}

void emit(const std::string& text, FILE* fallback)
{
    if (sink().function != nullptr) {
        sink().function(text.c_str(), sink().context);
    } else {
        std::fputs(text.c_str(), fallback);
        // Flushing after each text keeps stdout and stderr output in the order it was emitted.
        std::fflush(fallback);
    }
}

} // namespace

extern "C" {

void orvana_set_print_sink(orvana_print_sink function, void* ctx)
{
    sink().function = function;
    // Without a function no ctx is kept, so no stale pointer stays behind.
    sink().context = function != nullptr ? ctx : nullptr;
}

// Formats twice: the first vsnprintf only measures, the second writes. The first uses up its
// va_list, hence the copy made beforehand. For "%d" with 42, length is 2, the buffer takes 3 to
// hold the NUL, and the resize cuts it back to 2.
int orxPrintf(const char* format, ...)
{
    if (format == nullptr) {
        return 0;
    }
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return length;
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(static_cast<size_t>(length));
    emit(text, stdout);
    return length;
}

void orxWarnMsgTxt(const char* text)
{
    emit(std::string("Warning: ") + (text != nullptr ? text : "") + "\n", stderr);
}

} // extern "C"
