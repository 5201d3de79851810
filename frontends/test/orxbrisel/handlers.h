// Handlers of the orxbrisel commands.  Each checks its script arguments,
// fills one brisel record, calls the library and reports the status by the
// frame's rule.
#pragma once

#include "testfront/frame.h"

namespace orxbrisel {

// Connection, versions, errors and configuration (connection_handlers.cpp).
void getLastError(testfront::Call& call);
void connect(testfront::Call& call);
void disconnect(testfront::Call& call);
void getVersion(testfront::Call& call);
void getFirmwareVersion(testfront::Call& call);
void getVersionText(testfront::Call& call);
void getFirmwareVersionText(testfront::Call& call);
void setValue(testfront::Call& call);
void initRadio(testfront::Call& call);
void deinitRadio(testfront::Call& call);

// Radio, GPIO and debug commands (radio_handlers.cpp).
void setXtalTrim(testfront::Call& call);
void cwStart(testfront::Call& call);
void cwStop(testfront::Call& call);
void txSetPersistData(testfront::Call& call);
void txSetParams(testfront::Call& call);
void txStart(testfront::Call& call);
void txStop(testfront::Call& call);
void txRead(testfront::Call& call);
void rxStart(testfront::Call& call);
void rxStop(testfront::Call& call);
void rxRead(testfront::Call& call);
void gpioAssign(testfront::Call& call);
void gpioGet(testfront::Call& call);
void gpioSet(testfront::Call& call);
void debugCmd(testfront::Call& call);
void setFemTxRxEn(testfront::Call& call);
void setDeepSleepCoex(testfront::Call& call);
void deepSleep(testfront::Call& call);

}  // namespace orxbrisel
