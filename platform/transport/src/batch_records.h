// The C records of the batch exports (quellink.h) as the transport's own
// batch records (wire/transport_batches.h), and the outcome back.  A batch
// is checked whole before anything of it is copied.
#ifndef QUELLINK_BATCH_RECORDS_H
#define QUELLINK_BATCH_RECORDS_H

#include "quellink.h"
#include "wire/transport_batches.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quellink {

// Why the batch cannot be run as asked ("exchange 2 has ..."); empty when
// it can.
std::string refusedBatch(const quell_exchange_batch& batch);

// The batch's exchanges, copied; only for a batch refusedBatch accepts.
CommandExchanges exchangesOf(const quell_exchange_batch& batch);

// The outcome of a batch that was not run: nothing completed, an access
// failed before the first exchange.
quell_exchange_outcome refusedOutcome();

// Writes `outcome` into `record`; the response words go into an array of
// the library's that quell_command_exchanges_free releases.
void storeOutcome(const ExchangesOutcome& outcome, quell_exchange_outcome& record);

// The blocks as the back ends take them (the words stay the caller's).
std::vector<SpaceWrite> spaceWritesOf(const quell_space_write* blocks, uint32_t count);

} // namespace quellink

#endif
