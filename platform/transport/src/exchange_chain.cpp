#include "exchange_chain.h"

#include "backend.h"
#include "timing/stopwatch.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace quellink {

namespace {

constexpr uint16_t kStateIdle = 0;
constexpr uint16_t kStateWantBuffer = 1;
constexpr uint16_t kStateBufferGranted = 2;
constexpr uint16_t kStateRequestWritten = 4;
constexpr uint16_t kStateWorking = 5;
constexpr uint16_t kStateResponseReady = 6;
constexpr uint16_t kStateEnd = 7;

// One exchange on the command buffer at `base`.
class Exchange {
public:
    Exchange(const CommandExchanges& batch, WordAccess& access)
        : base_(batch.stateWord), doorbell_(batch.doorbell), timing_(batch.timing), access_(access) {}

    ExchangeOutcome run(const CommandExchange& exchange) {
        ExchangeOutcome out;
        if (!waitState(kStateEnd, ExchangeStep::EndBefore, out) || !expect(kStateIdle, out)) return out;

        const auto words = static_cast<uint16_t>(exchange.request.size());
        if (!access_.writeVerified(static_cast<uint16_t>(base_ + 1), words))
            return failed(ExchangeResult::AccessFailed, ExchangeStep::BufferLength, out);
        if (!waitState(kStateWantBuffer, ExchangeStep::RequestBuffer, out)) return out;
        if (out.state != kStateBufferGranted) return failed(ExchangeResult::BufferRefused, out.step, out);
        uint16_t pdu = 0;
        if (!access_.readVerified(static_cast<uint16_t>(base_ + 2), pdu))
            return failed(ExchangeResult::AccessFailed, ExchangeStep::RequestBuffer, out);
        if (!access_.writeBlockVerified(pdu, words, exchange.request.data()))
            return failed(ExchangeResult::AccessFailed, ExchangeStep::Request, out);
        if (!waitState(kStateRequestWritten, ExchangeStep::RequestDone, out)) return out;
        if (exchange.wanted == ResponseWanted::None) return out;

        // The firmware usually answers at once; poll without pausing.
        out.step = ExchangeStep::Response;
        benchkit::StopWatch watch;
        watch.start();
        do {
            out.state = readStateOr(kStateWorking);
        } while (out.state == kStateWorking && watch.elapsedMs() < timing_.responseTimeoutMs);
        if (out.state == kStateWorking) return failed(ExchangeResult::TimedOut, out.step, out);
        if (out.state != kStateResponseReady) return failed(ExchangeResult::WrongState, out.step, out);

        if (exchange.wanted >= ResponseWanted::Length) {
            if (!access_.readVerified(static_cast<uint16_t>(base_ + 1), out.responseLength))
                return failed(ExchangeResult::AccessFailed, out.step, out);
            if (out.responseLength == 0) return failed(ExchangeResult::EmptyResponse, out.step, out);
            if (exchange.wanted == ResponseWanted::Words) {
                out.response.resize(out.responseLength);
                uint16_t address = 0;
                if (!access_.readVerified(static_cast<uint16_t>(base_ + 2), address) ||
                    !access_.readBlockVerified(address, out.responseLength, out.response.data())) {
                    out.response.clear();
                    return failed(ExchangeResult::AccessFailed, out.step, out);
                }
            }
        }
        ExchangeOutcome end;
        if (!waitState(kStateEnd, ExchangeStep::EndAfter, end) || !expect(kStateIdle, end)) return end;
        out.step = end.step;
        out.state = end.state;
        const std::vector<uint16_t>& start = exchange.expectedStart;
        if (!start.empty() && (out.response.size() < start.size() ||
                               !std::equal(start.begin(), start.end(), out.response.begin())))
            out.result = ExchangeResult::UnexpectedResponse;
        return out;
    }

private:
    // The state word, or `unchanged` when it cannot be read.
    uint16_t readStateOr(uint16_t unchanged) {
        uint16_t state = 0;
        return access_.readVerified(base_, state) ? state : unchanged;
    }

    static ExchangeOutcome& failed(ExchangeResult result, ExchangeStep step, ExchangeOutcome& out) {
        out.result = result;
        out.step = step;
        out.response.clear();
        return out;
    }

    bool expect(uint16_t state, ExchangeOutcome& out) {
        if (out.state == state) return true;
        failed(ExchangeResult::WrongState, out.step, out);
        return false;
    }

    // Writes newState once, then signals the firmware up to signalAttempts
    // times, each time polling the state word at 1 ms intervals until it
    // differs from newState or the state time-out passes.
    bool waitState(uint16_t newState, ExchangeStep step, ExchangeOutcome& out) {
        out.step = step;
        out.state = newState;
        if (!access_.writeVerified(base_, newState)) {
            failed(ExchangeResult::AccessFailed, step, out);
            return false;
        }
        for (int attempt = 0; attempt < timing_.signalAttempts; ++attempt) {
            access_.write(doorbell_, 0);
            benchkit::StopWatch watch;
            watch.start();
            for (;;) {
                // An unreadable state word counts as unchanged and so shows as a time-out.
                out.state = readStateOr(newState);
                if (out.state != newState) {
                    if (timing_.reproducible) benchkit::sleepMs(watch.elapsedMs());
                    return true;
                }
                if (watch.elapsedMs() >= timing_.stateTimeoutMs) break;
                benchkit::sleepMs(1);
            }
        }
        failed(ExchangeResult::TimedOut, step, out);
        return false;
    }

    uint16_t base_;
    uint16_t doorbell_;
    ExchangeTiming timing_;
    WordAccess& access_;
};

const char* stepText(ExchangeStep step) {
    switch (step) {
    case ExchangeStep::EndBefore: return "ending the exchange before (state 7)";
    case ExchangeStep::BufferLength: return "writing the request length";
    case ExchangeStep::RequestBuffer: return "asking for the request buffer (state 1)";
    case ExchangeStep::Request: return "writing the request";
    case ExchangeStep::RequestDone: return "handing the request over (state 4)";
    case ExchangeStep::Response: return "waiting for the response (state 6)";
    case ExchangeStep::EndAfter: return "ending the exchange (state 7)";
    }
    return "?";
}

} // namespace

bool VerifyingAccess::readVerified(uint16_t address, uint16_t& word) { return readBlockVerified(address, 1, &word); }

bool VerifyingAccess::writeVerified(uint16_t address, uint16_t word) { return writeBlockVerified(address, 1, &word); }

bool VerifyingAccess::write(uint16_t address, uint16_t word) { return backend_.writeBlock(address, 1, &word); }

bool VerifyingAccess::readBlockVerified(uint16_t address, uint16_t count, uint16_t* words) {
    if (!backend_.readBlock(address, count, words)) return false;
    std::vector<uint16_t> again(count);
    return backend_.readBlock(address, count, again.data()) && std::equal(again.begin(), again.end(), words);
}

bool VerifyingAccess::writeBlockVerified(uint16_t address, uint16_t count, const uint16_t* words) {
    if (!backend_.writeBlock(address, count, words)) return false;
    std::vector<uint16_t> back(count);
    return backend_.readBlock(address, count, back.data()) && std::equal(back.begin(), back.end(), words);
}

ExchangesOutcome runExchangeChain(const CommandExchanges& batch, WordAccess& access) {
    ExchangesOutcome outcome;
    Exchange exchange(batch, access);
    benchkit::StopWatch watch;
    watch.start();
    for (const CommandExchange& one : batch.exchanges) {
        if (outcome.completed > 0 && batch.startWithinMs != 0 && watch.elapsedMs() >= batch.startWithinMs) {
            outcome.last = {};
            outcome.last.result = ExchangeResult::NotStarted;
            return outcome;
        }
        outcome.last = exchange.run(one);
        if (outcome.last.result != ExchangeResult::Done) return outcome;
        ++outcome.completed;
    }
    return outcome;
}

bool exchangeFailed(const ExchangesOutcome& outcome, size_t exchanges) {
    return outcome.completed < exchanges && outcome.last.result != ExchangeResult::UnexpectedResponse &&
           outcome.last.result != ExchangeResult::NotStarted;
}

std::string describeExchangeFailure(const CommandExchanges& batch, const ExchangesOutcome& outcome) {
    const ExchangeOutcome& last = outcome.last;
    const ExchangeTiming& t = batch.timing;
    std::string why;
    switch (last.result) {
    case ExchangeResult::TimedOut:
        why = last.step == ExchangeStep::Response
                  ? "no response within " + std::to_string(t.responseTimeoutMs) + " ms (state " +
                        std::to_string(last.state) + ")"
                  : "the firmware did not leave state " + std::to_string(last.state) + " after " +
                        std::to_string(t.signalAttempts) + " signals of " + std::to_string(t.stateTimeoutMs) + " ms";
        break;
    case ExchangeResult::WrongState: why = "the firmware went to state " + std::to_string(last.state); break;
    case ExchangeResult::AccessFailed: why = "an access failed"; break;
    case ExchangeResult::BufferRefused:
        why = "the firmware answered with state " + std::to_string(last.state) + " instead of granting a buffer";
        break;
    case ExchangeResult::EmptyResponse: why = "the response length is 0"; break;
    default: why = "not done"; break;
    }
    char where[16];
    std::snprintf(where, sizeof where, "0x%04X", batch.stateWord);
    return "command exchange " + std::to_string(outcome.completed + 1) + " of " +
           std::to_string(batch.exchanges.size()) + " at word " + where + ": " + why + " while " + stepText(last.step);
}

} // namespace quellink
