// Internals of orxbuslink shared by its source files: the call, text
// arguments, the module state and the transport connection.
#ifndef ORXBUSLINK_BUSLINK_H
#define ORXBUSLINK_BUSLINK_H

#include <cstddef>
#include <string>

#include "fronthelp/command_help.h"

#include "orvana/ova.h"

namespace orxbuslink {

// Size of every buffer for a script text or a formatted message.
inline constexpr std::size_t kTextBufferSize = 1024;

// The four orxFunction arguments of the running call.
struct Call {
    int nlhs;
    ovaArray** plhs;
    int nrhs;
    const ovaArray** prhs;
};

// Module state, alive while the host keeps the module loaded.
bool& verbose();

// Formats into a kTextBufferSize buffer (cut to fit) and raises it.
[[noreturn]] void raise(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Raises the transport's last error text.
[[noreturn]] void raiseTransportError();

// Reads a character array of at most kTextBufferSize - 1 octets; false when
// it is not text or too long.
bool readText(const ovaArray* a, std::string& text);
std::string upperCased(std::string text);

// Transport connection: opens the default transport when closed (after the
// interface version check) and registers the close at unload.
void ensureOpenForAccess();
// Closes and reopens with `options` (empty: the default transport); false
// when the open failed (the transport is then closed).
bool reopen(const std::string& options);

// Command handlers.
void openCommand(const Call& call);
void setvarCommand(const Call& call);
void subsysCommand(const Call& call);
void listDevices(const Call& call);
void tolvarToPort(const Call& call);
void showState(const Call& call);
void showVersion(const Call& call);
// HELP: the overview, or with a command word as argument 2 that command's
// details.
void helpCommand(const Call& call);
void printHelp();

// Result structures of the informational commands: field names in order.
inline constexpr const char* kDeviceListFields[] = {"trans", "numDevices", "devices"};
inline constexpr const char* kStateVariables[] = {"SPITRANS", "SPIPORT", "SPI_DELAY", "SPICMDBITS", "SPIMUL"};
inline constexpr const char* kVersionFields[] = {"ProductName", "LegalCopyright", "ProductVersion", "SpecialBuild"};

// Access forms, after the connection check.
void accessCall(const Call& call);

// Subsystem table: names and the type numbers of quell_subsystem_select_type.
struct Subsystem {
    const char* name;
    int type;
};
const Subsystem* subsystems(std::size_t& count);

}  // namespace orxbuslink

#endif
