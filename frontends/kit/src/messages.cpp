// Formatting, raising and warning; reading text arguments.
#include "kit/messages.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace kit {

// Uses up the va_list it is given: the caller keeps va_start and va_end around the call and must
// not read further arguments from the list afterwards.
std::string messageFromList(const char* format, va_list arguments) {
    char text[kTextBufferSize];
    // vsnprintf cuts an over-long message to the buffer and terminates it.
    std::vsnprintf(text, sizeof text, format, arguments);
    return text;
}

std::string message(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = messageFromList(format, arguments);
    va_end(arguments);
    return text;
}

// Formats first and ends the va_list before handing over the finished text. Callers such as
// dispatch go on to use values that exist only if this call does not come back.
void raise(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = messageFromList(format, arguments);
    va_end(arguments);
    orxErrMsgTxt(text.c_str());
}

void raiseWithId(const char* errorId, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = messageFromList(format, arguments);
    va_end(arguments);
    orxErrMsgIdAndTxt(errorId, text.c_str());
}

void warn(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = messageFromList(format, arguments);
    va_end(arguments);
    orxWarnMsgTxt(text.c_str());
}

// Gives nullopt for a null array and when ovaGetString reports failure, so callers test one
// condition instead of two.
std::optional<std::string> readText(const ovaArray* text) {
    char buffer[kTextBufferSize];
    if (text == nullptr || ovaGetString(text, buffer, sizeof buffer) != 0) return std::nullopt;
    return std::string(buffer);
}

std::string exactText(double value) {
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

std::string upperCased(std::string text) {
    // toupper is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the cast to unsigned char.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace kit
