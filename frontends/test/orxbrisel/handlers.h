// Handlers of the orxbrisel commands.  Each checks its script arguments,
// fills one brisel record, calls the library and reports the status by the
// kit's rule.
#pragma once

#include "kit/module.h"

namespace orxbrisel {

// Connection, the library version and configuration (connection_handlers.cpp).
void connect(kit::Call& call);
void getVersion(kit::Call& call);
void getVersionText(kit::Call& call);
void setValue(kit::Call& call);

// Radio, GPIO and debug commands (radio_handlers.cpp).
void setXtalTrim(kit::Call& call);
void cwStart(kit::Call& call);
void txSetPersistData(kit::Call& call);
void txSetParams(kit::Call& call);
void txRead(kit::Call& call);
void rxStart(kit::Call& call);
void rxRead(kit::Call& call);
void gpioAssign(kit::Call& call);
void gpioGet(kit::Call& call);
void gpioSet(kit::Call& call);
void debugCmd(kit::Call& call);
void setFemTxRxEn(kit::Call& call);
void setDeepSleepCoex(kit::Call& call);
void deepSleep(kit::Call& call);

}  // namespace orxbrisel
