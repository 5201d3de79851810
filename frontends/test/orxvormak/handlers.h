// Handlers of the orxvormak commands.  Each checks its script arguments,
// fills one vormak record, calls the library and reports the status by the
// frame's rule.
#pragma once

#include "testfront/frame.h"

namespace orxvormak {

// Connection, versions and errors (connection_handlers.cpp).
void getLastError(testfront::Call& call);
void connect(testfront::Call& call);
void disconnect(testfront::Call& call);
void getVersion(testfront::Call& call);
void getFirmwareVersion(testfront::Call& call);
void getVersionText(testfront::Call& call);
void getFirmwareVersionText(testfront::Call& call);
void setValue(testfront::Call& call);
void getFirmwareBuildId(testfront::Call& call);

// Radio test commands (radio_handlers.cpp).
void initRadio(testfront::Call& call);
void deinitRadio(testfront::Call& call);
void setXtalTrim(testfront::Call& call);
void cwStart(testfront::Call& call);
void cwStop(testfront::Call& call);
void txSetParams(testfront::Call& call);
void txStart(testfront::Call& call);
void txStop(testfront::Call& call);
void rxStart(testfront::Call& call);
void rxStop(testfront::Call& call);
void rxRead(testfront::Call& call);
void rxReadBand1(testfront::Call& call);
void rxReadBand2(testfront::Call& call);
void rxReadBand3(testfront::Call& call);
void gpioAssign(testfront::Call& call);
void gpioGet(testfront::Call& call);
void gpioSet(testfront::Call& call);

}  // namespace orxvormak
