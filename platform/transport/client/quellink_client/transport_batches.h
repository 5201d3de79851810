// The transport's batch operations, for this tree's libraries (vormak) and
// quellinkd: many command exchanges, or many verified space writes, as one
// transport operation.  The back end runs them as close to the chip as it
// can: SIM in the process, REMOTE as one request that quellinkd runs beside
// its DUT; the others as the chain of single accesses.  The only C++ entries
// libquellink.so exports; not installed, so they change with the tree.
#pragma once

#include <cstddef>
#include <span>

#include "wire/transport_batches.h"

#define QUELLINK_CLIENT_API __attribute__((visibility("default")))

namespace quellink_client {

// Runs the exchanges in order, under the transport lock (taken here, held
// throughout), and stops at the first that does not end as asked.  A failed
// exchange leaves a last-error text that names it and why; an unexpected
// response leaves the last error alone (its check is the caller's).
// Nothing is retried here.
QUELLINK_CLIENT_API quellink::ExchangesOutcome runCommandExchanges(const quellink::CommandExchanges& batch);

// Verified writes of the blocks in order, as quell_writegp_block_verify
// each; stops at the first that fails, whose text becomes the last error.
// Returns how many were written (blocks.size() when all).
QUELLINK_CLIENT_API size_t writeSpacesVerified(std::span<const quellink::SpaceWrite> blocks);

}  // namespace quellink_client
