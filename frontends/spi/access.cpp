// The numeric call forms: processor reset, reads of an address array, mixed
// writes and reads (NaN values read), and the packed-word configuration.
// All accesses of a call go to the transport as one sequence, consecutive
// addresses of the same kind merged into one block item.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "buslink.h"
#include "kit/messages.h"
#include "quellink.h"

namespace orxbuslink {

namespace {

// Numbers accepted as addresses and values: the signed and unsigned 32-bit
// ranges; the low 16 bits of the truncated number are used.
constexpr double kLowest = -2147483648.0;
constexpr double kHighest = 4294967295.0;
// The 16-bit count of a sequence item.
constexpr size_t kMaxBlock = 0xFFFF;

uint16_t lowWord(double value) { return static_cast<uint16_t>(static_cast<int64_t>(std::trunc(value)) & 0xFFFF); }

bool inRange(double value) { return std::isfinite(value) && std::trunc(value) >= kLowest && std::trunc(value) <= kHighest; }

const double* numbers(const ovaArray* a, const char* name) {
    if (!ovaIsNumeric(a) || ovaIsChar(a)) kit::raise("%s must be a numeric array", name);
    return ovaGetPr(a);
}

// Refuses an element that has no 16-bit form; NaN values are reads and pass.
void checkElements(const double* data, size_t count, const char* name, bool nanReads) {
    for (size_t k = 0; k < count; ++k) {
        if (nanReads && std::isnan(data[k])) continue;
        if (!inRange(data[k]))
            kit::raise("%s element %zu is %g; give numbers from -2147483648 to 4294967295%s", name, k + 1, data[k],
                  nanReads ? " (NaN to read)" : "");
    }
}

void processorReset(kit::Call& call) {
    const int status = quell_xap_reset_and_stop();
    if (call.resultsRequested() >= 1) call.setResult(0, ovaCreateDoubleScalar(status));
    if (status == 1) orxPrintf("Reset failed\n");
    else if (verbose()) orxPrintf("Reset successful\n");
}

// One sequence over `count` accesses; values == nullptr reads every address.
void runSequence(kit::Call& call, const double* addresses, const double* values, size_t count) {
    std::vector<uint16_t> data(count);
    std::vector<quell_item> items;
    items.reserve(count);
    const auto isRead = [values](size_t k) { return values == nullptr || std::isnan(values[k]); };
    for (size_t first = 0; first < count;) {
        const bool read = isRead(first);
        size_t end = first + 1;
        // Extend while the next address follows on, the kind stays the same,
        // the 16-bit address does not wrap and the count fits the item.
        while (end < count && addresses[end] == addresses[end - 1] + 1 && isRead(end) == read &&
               lowWord(addresses[end]) != 0 && end - first < kMaxBlock)
            ++end;
        const auto length = static_cast<uint16_t>(end - first);
        items.emplace_back();
        if (read) {
            quell_makeread(&items.back(), lowWord(addresses[first]), length, &data[first]);
        } else {
            for (size_t k = first; k < end; ++k) data[k] = lowWord(values[k]);
            quell_makewrite(&items.back(), lowWord(addresses[first]), length, &data[first]);
        }
        first = end;
    }
    const int status = quell_sequence(items.data(), static_cast<int>(items.size()));
    ovaArray* result = ovaCreateDoubleMatrix(count, 1, ovaREAL);
    double* out = ovaGetPr(result);
    for (size_t k = 0; k < count; ++k) out[k] = status == 0 ? data[k] : ovaGetNaN();
    call.setResult(0, result);
}

void checkPacked(double packed) {
    if (!std::isfinite(packed) || std::trunc(packed) < -2147483648.0 || std::trunc(packed) > 2147483647.0)
        kit::raise("the packed configuration word %g is not a signed 32-bit number; give -2147483648 to 2147483647 "
              "(a word with its top bit set as a negative number)",
              packed);
}

void configure(kit::Call& call, double packed) {
    const auto word = static_cast<uint32_t>(static_cast<int32_t>(std::trunc(packed)));
    static const char* const kItems[] = {"SPIMUL", "SPICMDBITS", "SPIPORT", "SPI_DELAY"};
    std::string options = "SPITRANS=LPT ";
    for (int byte = 0; byte < 4; ++byte) {
        const unsigned value = (word >> (8 * byte)) & 0xFF;
        if (value == 0xFF) continue;
        char item[32];
        std::snprintf(item, sizeof item, "%s=%u ", kItems[byte], value);
        options += item;
    }
    const int status = reopen(options) ? 0 : 1;
    if (status != 0 && call.resultsRequested() == 0) raiseTransportError();
    if (call.resultsRequested() >= 1) call.setResult(0, ovaCreateDoubleScalar(status));
}

}  // namespace

void accessCall(kit::Call& call) {
    const ovaArray* first = call.argument(1);
    if (call.resultsRequested() == 1 && call.argumentCount() == 1 && ovaIsNumeric(first) &&
        ovaGetNumberOfElements(first) > 0 && std::isnan(ovaGetScalar(first)))
        kit::raise("First and only input is NaN.\n");
    if (call.argumentCount() > 2)
        kit::raise("\n%d right-hand-side argument(s) passed, (1 or 2 required).\n", call.argumentCount());
    if (call.argumentCount() == 0) {
        ensureOpenForAccess();
        processorReset(call);
        return;
    }
    const double* addresses = numbers(first, "ADDR");
    const size_t addressCount = ovaGetNumberOfElements(first);
    if (call.argumentCount() == 1) {
        checkElements(addresses, addressCount, "ADDR", false);
        ensureOpenForAccess();
        runSequence(call, addresses, nullptr, addressCount);
        return;
    }
    const ovaArray* val = call.argument(2);
    if (ovaGetNumberOfElements(val) == 0) {
        if (addressCount == 0) kit::raise("first parameter was null");
        checkPacked(addresses[0]);
        ensureOpenForAccess();
        configure(call, addresses[0]);
        return;
    }
    const double* values = numbers(val, "VAL");
    const size_t count = std::min(addressCount, ovaGetNumberOfElements(val));
    checkElements(addresses, count, "ADDR", false);
    checkElements(values, count, "VAL", true);
    ensureOpenForAccess();
    runSequence(call, addresses, values, count);
}

}  // namespace orxbuslink
