// Internals of orxbuslink shared by its source files: the module state, the
// transport connection and the command handlers, all on the module kit.
#ifndef ORXBUSLINK_BUSLINK_H
#define ORXBUSLINK_BUSLINK_H

#include <cstddef>
#include <string>

#include "kit/module.h"

namespace orxbuslink {

// Module state, alive while the host keeps the module loaded.
bool& verbose();

// The transport's last error text, and raising it.
std::string transportErrorText();
[[noreturn]] void raiseTransportError();

// Transport connection: opens the default transport when closed (after the
// interface version check) and registers the close at unload.
void ensureOpenForAccess();
// Closes and reopens with `options` (empty: the default transport); false
// when the open failed (the transport is then closed).
bool reopen(const std::string& options);

// Command handlers.
void openCommand(kit::Call& call);
void setvarCommand(kit::Call& call);
void subsysCommand(kit::Call& call);
void listDevices(kit::Call& call);
void tolvarToPort(kit::Call& call);
void showState(kit::Call& call);
void showVersion(kit::Call& call);
void printHelp();

// Result structures of the informational commands: field names in order.
inline constexpr const char* kDeviceListFields[] = {"trans", "numDevices", "devices"};
inline constexpr const char* kStateVariables[] = {"SPITRANS", "SPIPORT", "SPI_DELAY", "SPICMDBITS", "SPIMUL"};
inline constexpr const char* kVersionFields[] = {"ProductName", "LegalCopyright", "ProductVersion", "SpecialBuild"};

// The numeric call forms: every call whose first argument is not text.
void accessCall(kit::Call& call);

// Subsystem table: names and the type numbers of quell_subsystem_select_type.
struct Subsystem {
    const char* name;
    int type;
};
const Subsystem* subsystems(std::size_t& count);

}  // namespace orxbuslink

#endif
