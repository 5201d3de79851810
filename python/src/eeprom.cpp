// The Wi-Fi chip's EEPROM through romlet (quadrom.h): its own transport
// session, the size, reads and writes in steps of 1024 words with a safe
// point for Ctrl-C between steps, and a write that is read back.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "binding.h"
#include "quadrom.h"
#include "transport_session.h"

namespace benchkit::python {

namespace {

// Words per quadrom call: long transfers stop between these steps on Ctrl-C.
constexpr long long kStepWords = 1024;

// Ends a quadrom call that did not return no_error: the numeric code travels in the Failure beside
// the text, and the settings hint is added only for chip_not_recognised. It never returns, so
// callers need no return after it.
[[noreturn]] void eepromFailed(const std::string& what, quadrom::error result) {
    std::string text = what + ": " + quadrom::GetErrorText(result);
    if (result == quadrom::chip_not_recognised)
        text += "; check that the transport settings reach the Wi-Fi chip (the virtual DUT: SIMCORETYPE=combo or 3)";
    throw Failure(FailureKind::Eeprom, static_cast<int>(result), text);
}

class EepromSession {
public:
    explicit EepromSession(const std::optional<std::string>& settings) : transport_(settings) {}

    void close() { transport_.close(); }
    bool closed() const { return transport_.closed(); }

    // Asks the chip on each call and caches nothing. read() and write() call it first, so its open
    // check guards them too.
    int size() {
        requireOpen();
        std::uint16_t words = 0;
        deviceCall([&] {
            if (const quadrom::error result = rom_.GetSize(words); result != quadrom::no_error)
                eepromFailed("size", result);
        });
        return words;
    }

    // Without a count the read runs to the end: address 2000 of 2048 words gives n = 48. An
    // address at or past the end makes n zero or negative, which checkRange refuses before the
    // array is allocated.
    py::array_t<std::uint16_t> read(long long address, std::optional<long long> count) {
        const long long size = this->size();
        const long long n = count.value_or(size - address);
        checkRange("read", address, n, size);
        py::array_t<std::uint16_t> words(static_cast<py::ssize_t>(n));
        // The pointer is taken while the GIL is still held; the steps below then touch only raw
        // memory, never the Python object.
        std::uint16_t* out = words.mutable_data();
        stepwise(n, [&](long long at, int step) {
            // checkRange keeps address + at below the size, itself a 16-bit count, so the cast
            // loses nothing.
            if (const quadrom::error result = rom_.Read(static_cast<std::uint16_t>(address + at), out + at, step);
                result != quadrom::no_error)
                eepromFailed("read of " + std::to_string(step) + " words at " + hexWord(address + at), result);
        });
        return words;
    }

    // Steps run in ascending order and nothing is rolled back: after Ctrl-C or a failed step, the
    // words of the earlier steps have already been written.
    void write(long long address, const Words& words) {
        const long long n = static_cast<long long>(words.size());
        checkRange("write", address, n, size());
        const std::uint16_t* in = words.data();
        stepwise(n, [&](long long at, int step) {
            if (const quadrom::error result = rom_.Write(static_cast<std::uint16_t>(address + at), in + at, step);
                result != quadrom::no_error)
                eepromFailed("write of " + std::to_string(step) + " words at " + hexWord(address + at), result);
        });
    }

private:
    void requireOpen() const {
        if (transport_.closed()) throw Failure(FailureKind::Eeprom, std::nullopt, "the Eeprom is closed");
    }

    // The message clamps twice so that it stays sensible for a bad address: 50 words at 1000 of
    // 1024 reports at most 24 from there, a negative address reports the whole size, and one past
    // the end reports 0.
    static void checkRange(const char* what, long long address, long long count, long long size) {
        if (address < 0 || address >= size || count < 1 || address + count > size)
            throw py::value_error(std::string(what) + ": " + std::to_string(count) + " words at word " +
                                  std::to_string(address) + " do not fit the EEPROM of " + std::to_string(size) +
                                  " words; address 0 to " + std::to_string(size - 1) + ", at most " +
                                  std::to_string(std::max(0LL, size - std::max(0LL, address))) + " words from there");
    }

    // Runs `step(at, words)` over count words in steps, with the GIL
    // released and a safe point for Ctrl-C before each step.
    template <typename Step>
    void stepwise(long long count, Step&& step) {
        // Lives outside deviceCall because both the loop and the rethrow after it need it. For
        // 2500 words the loop calls step with 1024, 1024 and 452.
        InterruptPoll poll;
        deviceCall([&] {
            for (long long at = 0; at < count && !poll.raised(); at += kStepWords)
                step(at, static_cast<int>(std::min(kStepWords, count - at)));
        });
        // Runs once deviceCall is over. Without it a loop cut short by Ctrl-C would look like a
        // complete transfer.
        poll.rethrow();
    }

    // Declared before rom_, so the transport is constructed first and destroyed last.
    TransportSession transport_;
    quadrom rom_;
};

}  // namespace

void bindEeprom(py::module_& m) {
    py::class_<EepromSession>(m, "EepromSession", "Holds the transport to the Wi-Fi chip's EEPROM (benchkit.Eeprom).")
        .def(py::init<const std::optional<std::string>&>(), py::arg("settings"))
        .def("close", &EepromSession::close)
        .def_property_readonly("closed", &EepromSession::closed)
        .def("size", &EepromSession::size)
        .def("read", &EepromSession::read, py::arg("address"), py::arg("count"))
        .def("write", &EepromSession::write, py::arg("address"), py::arg("words").noconvert());
}

}  // namespace benchkit::python
