// What the library front ends (orxvormak, orxbrisel) share: the rows of the
// general, connection, version and radio power commands, written once, and
// the argument reader and value reporters of their handlers.
//
// The rows' texts name the module through placeholders (module.h); the
// pieces that differ between libraries are the module's help texts:
//   {help topic}                the command help's example asks about
//   {firmware argument}         connect's help line(s) for argument 2
//   {firmware example}          the firmware argument of connect's example
//   {version packing}           how get_version packs the version
//   {firmware version packing}  how get_firmware_version packs it
#ifndef KIT_LIBRARY_COMMANDS_H
#define KIT_LIBRARY_COMMANDS_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "kit/module.h"
#include "kit/records.h"

namespace kit {

// Arguments of connect: the firmware image path (argument 2, required) and
// the transport settings (argument 3, optional).  Raises the connect
// messages of the module's product on a missing or unreadable argument.
struct ConnectArguments {
    std::string firmwarePath;
    std::optional<std::string> transport;
};
ConnectArguments readConnectArguments(const Call& call);

// "a.b.c.d" from four bytes packed most significant first.
std::string packedVersionText(std::uint32_t packed);

// A version packed as four bytes, most significant first: the unsigned
// number, or its "a.b.c.d" text, reported as a value.
void reportPackedVersion(Call& call, std::uint32_t packed);
void reportPackedVersionText(Call& call, std::uint32_t packed);

// A value command whose library operation failed: the status goes to
// slot 0 by the status rule (in place of the value, or raised when the
// script asked for no result), and to slot 1 as well when the script asked
// for two, so that [value, status] = ... reads the status either way.
void reportFailedValue(Call& call, int status);

// Handlers made of one library operation: its status in slot 0 (an
// operation with a reserved parameter gets nullptr), or the version it
// returns packed, as a number or as text:
//   {"tx_stop", "stops frame transmission", kit::statusOf<vormak_tx_stop>, kit::kStatusOnly}
template <auto Operation>
void statusOf(Call& call) {
    if constexpr (std::is_invocable_v<decltype(Operation)>) {
        call.reportStatus(Operation(), 0);
    } else {
        call.reportStatus(Operation(nullptr), 0);
    }
}
template <auto Version>
void packedVersionOf(Call& call) {
    reportPackedVersion(call, Version());
}
template <auto Version>
void packedVersionTextOf(Call& call) {
    reportPackedVersionText(call, Version());
}

// help, info and get_last_error, the kit's own handlers.
inline constexpr Command kGeneralCommands[] = {
    {"help", "instructions on how to use {product} for Orvana", helpCommand,
     {.usage = "{module}('help' [, command])",
      .arguments = "command  text: a command name (the prefix {prefix} may stay); without it,\n"
                   "         the list of commands",
      .example = "{module}('help', '{help topic}')"}},
    {"info", "outputs information about {module}.dll", infoCommand,
     noArguments("{module}('info')\n"
                 "    prints the module's name and version",
                 "{module}('info')")},
    {"get_last_error", "returns the last {product} error as string", lastErrorCommand,
     noArguments("[text, status] = {module}('get_last_error')\n"
                 "    the library's text for its latest failure",
                 "disp({module}('get_last_error'))")},
};

// The handlers a library front end gives the shared rows.
struct LibraryHandlers {
    Handler connect;
    Handler disconnect;
    Handler getVersion;
    Handler getFirmwareVersion;
    Handler getVersionText;
    Handler getFirmwareVersionText;
    Handler initRadio;
    Handler deinitRadio;
};

// connect, disconnect and the four version commands, in that order.
constexpr std::array<Command, 6> connectionCommands(const LibraryHandlers& library) {
    return {{
        {"connect", "connects to the DUT and loads the firmware", library.connect,
         {.usage = "status = {module}('connect', firmware [, settings])",
          .arguments = "{firmware argument}\n"
                       "settings  text: transport settings, blank-separated NAME=VALUE items that\n"
                       "          begin with SPITRANS=, at most 1023 characters; without it the\n"
                       "          transport's default.  A transport left open is closed first.",
          .example = "status = {module}('connect', {firmware example}, 'SPITRANS=SIM')"}},
        {"disconnect", "disconnects from the DUT", library.disconnect, kStatusOnly},
        {"get_version", "returns the {product}.dll version", library.getVersion,
         noArguments("[version, status] = {module}('get_version')\n"
                     "    {version packing}",
                     "v = {module}('get_version'); major = bitshift(v, -24)")},
        {"get_firmware_version", "returns the firmware version", library.getFirmwareVersion,
         noArguments("[version, status] = {module}('get_firmware_version')\n"
                     "    {firmware version packing}",
                     "v = {module}('get_firmware_version')")},
        {"get_version_txt", "returns the {product}.dll version as text", library.getVersionText,
         noArguments("[text, status] = {module}('get_version_txt')\n"
                     "    the version as a.b.c.d",
                     "disp({module}('get_version_txt'))")},
        {"get_firmware_version_txt", "returns the firmware version as text", library.getFirmwareVersionText,
         noArguments("[text, status] = {module}('get_firmware_version_txt')\n"
                     "    the version as a.b.c.d",
                     "disp({module}('get_firmware_version_txt'))")},
    }};
}

// init_radio and deinit_radio.
constexpr std::array<Command, 2> radioPowerCommands(const LibraryHandlers& library) {
    return {{
        {"init_radio", "initialises the radio", library.initRadio, kStatusOnly},
        {"deinit_radio", "deinitialises the radio", library.deinitRadio, kStatusOnly},
    }};
}

}  // namespace kit

#endif
