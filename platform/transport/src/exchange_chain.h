// Command exchanges (wire/transport_batches.h) as the chain of single
// accesses the firmware's command buffer needs, over any word access: the
// library's own (with its texts and checks), or a back end's next to the
// chip.  Time-outs run on the timing classes' clock of this process.
#ifndef QUELLINK_EXCHANGE_CHAIN_H
#define QUELLINK_EXCHANGE_CHAIN_H

#include "wire/transport_batches.h"

#include <cstdint>
#include <string>

namespace quellink {

class Backend;

// The accesses an exchange is made of.  False: the access failed.
class WordAccess {
public:
    virtual bool readVerified(uint16_t address, uint16_t& word) = 0;
    virtual bool writeVerified(uint16_t address, uint16_t word) = 0;
    virtual bool write(uint16_t address, uint16_t word) = 0;
    virtual bool readBlockVerified(uint16_t address, uint16_t count, uint16_t* words) = 0;
    virtual bool writeBlockVerified(uint16_t address, uint16_t count, const uint16_t* words) = 0;

protected:
    ~WordAccess() = default;
};

// Verified accesses over a back end's plain ones, as the library makes them:
// a verified read reads twice and compares, a verified write reads back.
class VerifyingAccess final : public WordAccess {
public:
    explicit VerifyingAccess(Backend& backend) : backend_(backend) {}
    bool readVerified(uint16_t address, uint16_t& word) override;
    bool writeVerified(uint16_t address, uint16_t word) override;
    bool write(uint16_t address, uint16_t word) override;
    bool readBlockVerified(uint16_t address, uint16_t count, uint16_t* words) override;
    bool writeBlockVerified(uint16_t address, uint16_t count, const uint16_t* words) override;

private:
    Backend& backend_;
};

ExchangesOutcome runExchangeChain(const CommandExchanges& batch, WordAccess& access);

// Whether the batch stopped on a failure of the exchange itself (not on an
// unexpected response, nor for want of time).
bool exchangeFailed(const ExchangesOutcome& outcome, size_t exchanges);

// "command exchange 3 of 10 at word 0x8200: ..." for a failed exchange.
std::string describeExchangeFailure(const CommandExchanges& batch, const ExchangesOutcome& outcome);

} // namespace quellink

#endif
