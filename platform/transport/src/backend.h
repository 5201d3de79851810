// The interface every transport back end implements; a row of the transport
// kinds table (transport_kinds.h) makes one.  The verified operations, the
// sequence runner, variables, the lock and the last-error text live once
// above the back ends, in the library.
//
// Life cycle: open() is called once; the other operations only after open()
// succeeded; close() once, only after a successful open().  Operations
// return false when the access failed; the library then writes the
// last-error text with the context it knows (operation, address).
#ifndef QUELLINK_BACKEND_H
#define QUELLINK_BACKEND_H

#include "exchange_chain.h"
#include "wire/transport_batches.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quellink {

// NAME=VALUE items, in the order given.
using Items = std::vector<std::pair<std::string, std::string>>;

enum class ProcessorOp { ResetAndStop, Go, Stop };

// One access of a sequence, checked by the library (inside the word map,
// words given).
struct SequenceStep {
    bool write;
    uint16_t address;
    uint16_t count;
    uint16_t* words; // read into, or written from
};

// What a back end knows about its latest failure beyond "it failed": the
// far side's error code (0: none) and text, or why the link broke.
struct FailureDetail {
    int code = 0;
    std::string text;
};

class Backend {
public:
    virtual ~Backend() = default;

    // `items`: the defaults of the kind's connection variables, then the
    // variables set while closed, then the settings items, in that order.
    // On failure `error` names the item and what is accepted, and nothing
    // has acted on the device.
    virtual bool open(const Items& items, std::string& error) = 0;
    virtual void close() = 0;

    virtual bool read(uint16_t address, uint16_t& word) = 0;
    virtual bool write(uint16_t address, uint16_t word) = 0;
    // The library has checked that the block stays inside the word map.
    virtual bool readBlock(uint16_t address, uint16_t count, uint16_t* words) = 0;
    virtual bool writeBlock(uint16_t address, uint16_t count, const uint16_t* words) = 0;
    // Pointer-based accesses: words at byte address + 2i of `space`.
    virtual bool readSpace(uint32_t space, uint32_t byteAddress, uint32_t count, uint16_t* words) = 0;
    virtual bool writeSpace(uint32_t space, uint32_t byteAddress, uint32_t count, const uint16_t* words) = 0;

    virtual bool setCoreType(int type) = 0;
    virtual int coreType() = 0;
    virtual bool setProcType(int type) = 0;
    virtual bool processor(ProcessorOp op) = 0;
    // 1 stopped, 0 running, -1 error.
    virtual int stopped() = 0;
    virtual bool zqcmdInit(uint16_t doorbell, uint16_t commandBuffer) = 0;
    virtual bool selectSubsystem(int type) = 0;

    // A variable set while this back end is open (settings items are passed
    // to open instead).  Returns false with `error` for a value the back end
    // rejects; names it does not use are accepted and ignored.
    virtual bool setVariable(const std::string& name, const std::string& value, std::string& error) = 0;

    // Back ends that run verified accesses next to the device (REMOTE) say
    // so; the library then calls the *Verified operations, which read twice
    // or read back there, instead of comparing itself.
    virtual bool verifiesNearDevice() const { return false; }
    virtual bool readBlockVerified(uint16_t, uint16_t, uint16_t*) { return false; }
    virtual bool writeBlockVerified(uint16_t, uint16_t, const uint16_t*) { return false; }
    virtual bool writeSpaceVerified(uint32_t, uint32_t, uint32_t, const uint16_t*) { return false; }

    // Back ends that carry a whole sequence at once (REMOTE) say so; the
    // steps run in order and stop at the first failure.
    virtual bool runsSequences() const { return false; }
    virtual bool runSequence(const std::vector<SequenceStep>&) { return false; }

    // Command exchanges with the firmware, run in order up to the first that
    // does not end as asked (exchange_chain.h).  `chain` is the library's
    // own verified access, with its texts.  The default runs the exchanges
    // as the chain of single accesses over it; back ends that reach the chip
    // sooner (SIM in the process, REMOTE beside the far DUT) override it.
    // Called with the transport lock and the library's state held for the
    // whole batch: `chain` must be the only way back into the library.
    virtual ExchangesOutcome runExchanges(const CommandExchanges& batch, WordAccess& chain) {
        return runExchangeChain(batch, chain);
    }

    // Back ends that carry many verified space writes at once (REMOTE) say
    // so; the blocks run in order and stop at the first failure.  Returns
    // how many were written; the failure's detail as failureDetail().
    virtual bool runsSpaceBatches() const { return false; }
    virtual size_t writeSpaceBatch(std::span<const SpaceWrite>) { return 0; }

    // Detail of the latest failed operation; empty when there is none to add.
    virtual FailureDetail failureDetail() const { return {}; }
};

} // namespace quellink

#endif
