#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "vormak/library.h"
#include "vormak/zqcmd.h"

namespace vormak {

namespace {

void copyText(char (&buffer)[kLastErrorSize], const char* text) {
    std::snprintf(buffer, sizeof buffer, "%s", text != nullptr ? text : "");
}

}  // namespace

LibraryState::LibraryState() {
    copyText(lastError, "No error");
    copyText(buildId, "(no firmware has been loaded)");
}

// Destroying the connection at unload frees its memory only: the connection's
// destructor leaves the transport open, as it does at disconnect.
LibraryState::~LibraryState() = default;

LibraryState& library() {
    static LibraryState state;
    return state;
}

void setLastError(const char* text) { copyText(library().lastError, text); }

void formatLastError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(library().lastError, kLastErrorSize, format, args);
    va_end(args);
}

const char* transportErrorText() {
    const char* text = nullptr;
    (void)quell_get_last_error(0, &text);
    return text != nullptr && text[0] != '\0' ? text : "the transport gave no reason";
}

void dropConnection() {
    LibraryState& state = library();
    if (!state.connection) return;
    state.connection->close();
    state.connection.reset();
}

}  // namespace vormak
