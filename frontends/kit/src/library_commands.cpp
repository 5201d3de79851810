// The connect argument reader and the version reporters of the library
// front ends.
#include "kit/library_commands.h"

#include <utility>

#include "kit/arguments.h"

namespace kit {

ConnectArguments readConnectArguments(const Call& call) {
    const char* product = call.module().product;
    if (call.argumentCount() < 2) raise("%s 'connect': need path to firmware image to download", product);
    ConnectArguments arguments;
    const ovaArray* path = call.argument(2);
    if (!ovaIsChar(path)) raise("%s 'connect': firmware argument must be a string", product);
    std::optional<std::string> pathText = readText(path);
    if (!pathText) raise("%s 'connect': error parsing firmware argument", product);
    arguments.firmwarePath = std::move(*pathText);

    if (call.argumentCount() >= 3) {
        const ovaArray* transport = call.argument(3);
        if (!ovaIsChar(transport)) raise("%s 'connect': transport argument should be a string", product);
        arguments.transport = readText(transport);
        if (!arguments.transport) raise("%s 'connect': error parsing transport argument", product);
    }
    return arguments;
}

std::string packedVersionText(std::uint32_t packed) {
    return message("%d.%d.%d.%d", static_cast<int>(packed >> 24), static_cast<int>((packed >> 16) & 0xFF),
                   static_cast<int>((packed >> 8) & 0xFF), static_cast<int>(packed & 0xFF));
}

void reportFailedValue(Call& call, int status) {
    call.reportStatus(status, 0);
    if (call.resultsRequested() > 1) call.reportStatus(status, 1);
}

void reportPackedVersion(Call& call, std::uint32_t packed) { reportValue(call, ovaCreateDoubleScalar(packed)); }

void reportPackedVersionText(Call& call, std::uint32_t packed) {
    reportValue(call, ovaCreateString(packedVersionText(packed).c_str()));
}

}  // namespace kit
