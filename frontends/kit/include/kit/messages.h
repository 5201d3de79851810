// The messages of script modules: every error and warning is formatted into
// one buffer size, cut (never overrun) when longer, and text arguments are
// read back into the same size.
#ifndef KIT_MESSAGES_H
#define KIT_MESSAGES_H

#include <cstdarg>
#include <cstddef>
#include <optional>
#include <string>

#include "orvana/ova.h"

namespace kit {

// Size of every buffer that holds a text from a script or a formatted message.
inline constexpr std::size_t kTextBufferSize = 1024;

// `format` with its arguments, cut to kTextBufferSize - 1 characters.
std::string message(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string messageFromList(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

// Raises the formatted message as the script's error, without an error
// identifier or with `errorId` ("dsp:iirp:OrxErr"); never returns.
[[noreturn]] void raise(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void raiseWithId(const char* errorId, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Prints the formatted message through the host's warning channel; the call
// goes on.
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A character array as text of at most kTextBufferSize - 1 characters;
// nullopt when the argument is absent, not text or too long.
std::optional<std::string> readText(const ovaArray* text);

// The shortest text that reads back as exactly `value` ("0.3", "1e+50",
// "1.0000000000000002"), for messages that set a value against a limit:
// printed with %g, a value just beyond the limit would show as the limit.
std::string exactText(double value);

// `text` with its letters upper-cased.
std::string upperCased(std::string text);

}  // namespace kit

#endif
