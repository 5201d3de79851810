// Handlers of the orxvormak commands.  Each checks its script arguments,
// fills one vormak record, calls the library and reports the status by the
// kit's rule.
#pragma once

#include "kit/module.h"

namespace orxvormak {

// Connection, build id and set_value (connection_handlers.cpp).
void connect(kit::Call& call);
void setValue(kit::Call& call);
void getFirmwareBuildId(kit::Call& call);

// Radio test commands (radio_handlers.cpp).
void setXtalTrim(kit::Call& call);
void cwStart(kit::Call& call);
void txSetParams(kit::Call& call);
void rxStart(kit::Call& call);
void rxRead(kit::Call& call);
void rxReadBand1(kit::Call& call);
void rxReadBand2(kit::Call& call);
void rxReadBand3(kit::Call& call);
void gpioAssign(kit::Call& call);
void gpioGet(kit::Call& call);
void gpioSet(kit::Call& call);

}  // namespace orxvormak
