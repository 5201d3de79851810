// What the radio test exports add to the shared command steps: the octets
// the start/stop commands carry.
#pragma once

#include "zqcmd/command_steps.h"

namespace vormak::radio {

// The 8 octets the start/stop commands carry: 1 followed by seven 0.
Payload<8> startOctets();

}  // namespace vormak::radio
