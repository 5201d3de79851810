/*
 * Builds the 8-octet payload shared by the radio's start and stop commands.
 */
#include "radio_command.h"

namespace vormak::radio {

Payload<8> startOctets() {
    Payload<8> payload;
    payload.put8(1).padToEnd();
    return payload;
}

}  // namespace vormak::radio
