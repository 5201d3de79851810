// The brisel_* exports: each keeps the record it received for tests, runs a
// failure a test injected, checks its pointers and hands over to the
// library state.
#include <cstring>

#include "brisel.h"
#include "library.h"

namespace brisel {
namespace {

// Copies the record's raw octets, padding included, under the command's name; a later call with
// the same name replaces them. A null record changes nothing, so the octets of an earlier call
// stay readable.
template <typename Record>
void keep(Library& lib, const char* name, const Record* record) {
    if (record == nullptr) return;
    const auto* octets = reinterpret_cast<const unsigned char*>(record);
    lib.seams().lastRecords[name].assign(octets, octets + sizeof(Record));
}

// Runs `operation` unless a test injected a failure for `name`.
template <typename Operation>
int run(const char* name, Operation operation) {
    Library& lib = library();
    auto& failNext = lib.seams().failNext;
    if (auto injected = failNext.find(name); injected != failNext.end()) {
        // Copied out first, because the erase below destroys the map entry that owns the text.
        const Library::Injected failure = injected->second;
        // An injected failure works once: with the entry gone, the next call under this name
        // reaches its operation again.
        failNext.erase(injected);
        return lib.fail(failure.status, name, failure.text);
    }
    return operation(lib);
}

// An operation on an argument record: kept, checked for null, then run.
template <typename Record, typename Operation>
int withRecord(const char* name, Record* record, Operation operation) {
    // Keeping comes before run, so the octets are there even when the call then ends in an
    // injected failure or a refusal. For a record the command fills in, such as tx_read's, they
    // are the caller's octets from before the call.
    keep(library(), name, record);
    // The null check sits inside the operation, so an injected failure wins over a null pointer,
    // and the reference is formed only once the pointer is known to be set.
    return run(name, [&](Library& lib) {
        if (record == nullptr) return lib.fail(BRISEL_BAD_ARGUMENT, name, "no record given (null pointer)");
        return operation(lib, *record);
    });
}

}  // namespace
}  // namespace brisel

using brisel::Library;
using brisel::run;
using brisel::withRecord;

extern "C" {

// The name given to run or withRecord is the key under which tests inject a failure and, for
// records, read the octets back. It is also the prefix of the error text.
int brisel_connect(const char* settings) {
    return run("connect", [&](Library& lib) { return lib.connect(settings); });
}
// The pointer argument is unnamed and ignored, here and in the other exports taking void*, so null
// will do.
int brisel_disconnect(void*) {
    return run("disconnect", [](Library& lib) { return lib.disconnect(); });
}
int brisel_load_firmware(const char* path) {
    return run("load_firmware", [&](Library& lib) { return lib.loadFirmware(path); });
}
// Calls run directly, so unlike the withRecord commands it leaves nothing in lastRecords and has
// to make its own null check.
int brisel_get_version(brisel_version* version) {
    return run("get_version", [&](Library& lib) {
        if (version == nullptr) return lib.fail(BRISEL_BAD_ARGUMENT, "get_version", "no record given (null pointer)");
        return lib.getVersion(*version);
    });
}
// Neither this getter nor the next goes through run: no failure can be injected for them, and
// reading them leaves the error text as it was.
uint32_t brisel_get_firmware_version(void) { return brisel::library().firmwareVersion(); }
// The pointer leads into the library's own buffer, so a later failure changes the text under a
// caller that has kept it.
const char* brisel_get_last_error(void) { return brisel::library().lastError(); }

int brisel_set_value(const brisel_config_value* value) {
    return withRecord("set_value", value, [](Library& lib, const brisel_config_value& v) { return lib.setValue(v); });
}
int brisel_init_radio(void*) {
    return run("init_radio", [](Library& lib) { return lib.initRadio(); });
}
int brisel_deinit_radio(void*) {
    return run("deinit_radio", [](Library& lib) { return lib.deinitRadio(); });
}
int brisel_set_xtal_trim(const brisel_xtal_trim* trim) {
    return withRecord("set_xtal_trim", trim, [](Library& lib, const brisel_xtal_trim& t) { return lib.setXtalTrim(t); });
}
int brisel_cw_start(const brisel_cw_params* params) {
    return withRecord("cw_start", params, [](Library& lib, const brisel_cw_params& p) { return lib.cwStart(p); });
}
int brisel_cw_stop(void*) {
    return run("cw_stop", [](Library& lib) { return lib.cwStop(); });
}
int brisel_set_fem_txrx_en(const brisel_fem_txrx_en* enables) {
    return withRecord("set_fem_txrx_en", enables,
                      [](Library& lib, const brisel_fem_txrx_en& e) { return lib.setFemTxRxEn(e); });
}
int brisel_set_deep_sleep_coex(const brisel_deep_sleep_coex* coex) {
    return withRecord("set_deep_sleep_coex", coex,
                      [](Library& lib, const brisel_deep_sleep_coex& c) { return lib.setDeepSleepCoex(c); });
}
int brisel_deep_sleep(const brisel_deep_sleep_params* sleep) {
    return withRecord("deep_sleep", sleep, [](Library& lib, const brisel_deep_sleep_params& s) { return lib.deepSleep(s); });
}
int brisel_tx_set_persist_data(const brisel_tx_persist_data* data) {
    return withRecord("tx_set_persist_data", data,
                      [](Library& lib, const brisel_tx_persist_data& d) { return lib.txSetPersistData(d); });
}
int brisel_tx_set_params(const brisel_tx_params* params) {
    return withRecord("tx_set_params", params, [](Library& lib, const brisel_tx_params& p) { return lib.txSetParams(p); });
}
int brisel_tx_start(void*) {
    return run("tx_start", [](Library& lib) { return lib.txStart(); });
}
int brisel_tx_stop(void*) {
    return run("tx_stop", [](Library& lib) { return lib.txStop(); });
}
int brisel_tx_read(brisel_tx_counters* counters) {
    return withRecord("tx_read", counters, [](Library& lib, brisel_tx_counters& c) { return lib.txRead(c); });
}
int brisel_rx_start(const brisel_rx_params* params) {
    return withRecord("rx_start", params, [](Library& lib, const brisel_rx_params& p) { return lib.rxStart(p); });
}
int brisel_rx_stop(void*) {
    return run("rx_stop", [](Library& lib) { return lib.rxStop(); });
}
int brisel_rx_read(brisel_rx_counters* counters) {
    return withRecord("rx_read", counters, [](Library& lib, brisel_rx_counters& c) { return lib.rxRead(c); });
}
int brisel_gpio_assign(const brisel_gpio_assignment* assignment) {
    return withRecord("gpio_assign", assignment,
                      [](Library& lib, const brisel_gpio_assignment& a) { return lib.gpioAssign(a); });
}
// The record goes both ways: its mask is read before the levels are written, so the caller must
// set it first.
int brisel_gpio_get(brisel_gpio_levels* levels) {
    return withRecord("gpio_get", levels, [](Library& lib, brisel_gpio_levels& l) { return lib.gpioGet(l); });
}
int brisel_gpio_set(const brisel_gpio_set_levels* levels) {
    return withRecord("gpio_set", levels, [](Library& lib, const brisel_gpio_set_levels& l) { return lib.gpioSet(l); });
}
// Only the request is kept. Its null check comes before the reply's, so with both pointers null
// the error speaks of the request.
int brisel_debug_cmd(const brisel_debug_request* request, brisel_debug_reply* reply) {
    return withRecord("debug_cmd", request, [&](Library& lib, const brisel_debug_request& r) {
        if (reply == nullptr) return lib.fail(BRISEL_BAD_ARGUMENT, "debug_cmd", "no reply record given (null pointer)");
        return lib.debugCmd(r, *reply);
    });
}

}  // extern "C"
