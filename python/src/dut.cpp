// The radio test library (vormak/*.h): the connection with the DUT and its
// firmware download, the radio test commands with their records, register
// commands, firmware configuration values and flash programming.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "binding.h"
#include "quellink.h"
#include "transport_session.h"
#include "vormak/download.h"
#include "vormak/flash.h"
#include "vormak/radio.h"
#include "vormak/vormak.h"

namespace benchkit::python {

namespace {

// Under the device lock: the library's status and its last-error text.
[[noreturn]] void dutFailed(const std::string& command, int status) {
    throw Failure(FailureKind::Dut, status, command + ": " + vormak_get_last_error());
}

// Call this inside the same deviceCall as the command itself: on failure dutFailed reads the
// library's last-error text, which another thread's call could replace once the lock is released.
void check(const std::string& command, int status) {
    if (status != VORMAK_OK) dutFailed(command, status);
}

// Connects to the DUT for as long as the object lives.
class DutSession {
public:
    // The checks, the connect and the cleanup after a failure run in one deviceCall, so no other
    // thread can connect or open a transport between them.
    explicit DutSession(const std::optional<std::string>& settings) {
        deviceCall([&] {
            if (vormak_is_connected() != 0)
                throw Failure(FailureKind::Dut, std::nullopt,
                              "a DUT is already connected in this process (one at a time); close the other "
                              "benchkit.Dut first");
            // The connection opens its own transport and close() shuts it again. A transport that
            // is already open belongs to someone else, so it is refused here instead of being
            // shared and later closed under its owner.
            if (quell_isopen() != 0) throw Failure(FailureKind::Transport, std::nullopt, kTransportAlreadyOpen);
            const int status = vormak_connect(settings ? settings->c_str() : nullptr);
            if (status == VORMAK_OK) return;
            // A transport that did not open is the transport's failure, with its reason.
            const FailureKind kind = quell_isopen() == 0 ? FailureKind::Transport : FailureKind::Dut;
            // The failure kind and the text are both taken before quell_close() below, so closing
            // the transport cannot change what is reported.
            const std::string text = vormak_get_last_error();
            // The destructor does not run for an object whose constructor throws, so a transport
            // that opened without a DUT behind it is closed here. Left open, it would make the
            // next attempt fail as already open.
            if (quell_isopen() != 0 && vormak_is_connected() == 0) quell_close();
            throw Failure(kind, status, "connect: " + text);
        });
        // Set only after success, so connected_ is true just when there is something for close()
        // to undo.
        connected_ = true;
    }
    ~DutSession() { close(); }
    // A copy would disconnect a second time, possibly ending a connection made later by another
    // session.
    DutSession(const DutSession&) = delete;
    DutSession& operator=(const DutSession&) = delete;

    void download(const std::string& path) {
        deviceCall([&] { check("download of '" + path + "'", vormak_load_firmware(path.c_str())); });
    }
    // Drops the connection and closes the transport it opened.
    void close() {
        // Makes a second close() do nothing, which also covers the destructor after an explicit
        // close. The flag is cleared before deviceCall releases the GIL, so another thread that
        // calls close() in the meantime returns here.
        if (!connected_) return;
        connected_ = false;
        deviceCall([] {
            vormak_disconnect();
            quell_close();
        });
    }
    bool closed() const { return !connected_; }

private:
    // Read and written with the GIL held. closed() answers from this flag alone and does not ask
    // the library.
    bool connected_ = false;
};

// Commands without a record.
struct PlainCommand {
    const char* name;
    int (*run)();
};
// sendCommand looks commands up here and recordFields lists them, so a new row is enough to make a
// command known to both. Names must differ from those in kRecordCommands, which is searched first.
constexpr PlainCommand kPlainCommands[] = {
    {"init_radio", vormak_init_radio}, {"deinit_radio", vormak_deinit_radio}, {"cw_stop", vormak_cw_stop},
    {"tx_start", vormak_tx_start},     {"tx_stop", vormak_tx_stop},           {"rx_stop", vormak_rx_stop},
};

// Commands that send one record of 16-bit members, listed with the
// record's member names in member order: Python passes them as keyword
// arguments of those names.
struct RecordCommand {
    const char* name;
    // The length of this list is also the number of words that sendCommand allocates for the
    // record.
    std::span<const char* const> fields;
    // Expects one word per entry of fields, in the same order.
    int (*send)(const std::uint16_t* words);
};

// Gives every record command the same signature, so one table can hold them all. The record type
// and the library function are template arguments, and each pair becomes a plain function.
template <typename Record, int (*Send)(const Record*)>
int sendRecord(const std::uint16_t* words) {
    Record record;
    // Copies the words over the record's bytes instead of casting the pointer, which would break
    // the aliasing rules. The copy reads sizeof record bytes, so the caller's array must cover the
    // whole record.
    std::memcpy(&record, words, sizeof record);
    return Send(&record);
}

// The position in these lists decides which member receives the value: amplitude is third, so it
// fills bytes 4 and 5 of the record. Two swapped names would still compile and pass the size
// checks below, but each value would land in the other's member.
constexpr const char* kCwFields[] = {"band_num", "type", "amplitude", "carrier_num"};
constexpr const char* kTxFields[] = {"interval", "band_group", "tfc",      "rate",  "power",
                                     "length",   "dest_addr",  "src_addr", "flags", "data_param"};
constexpr const char* kRxFields[] = {"band_group", "tfc", "flags", "src_addr", "dest_addr"};
constexpr const char* kGpioAssignFields[] = {"direction"};
constexpr const char* kGpioLevelFields[] = {"mask", "value"};
constexpr const char* kXtalTrimFields[] = {"trim"};
constexpr const char* kPcieTxLevelFields[] = {"pcieTxLevel"};
constexpr const char* kPcieDeEmphasisFields[] = {"pcieDeEmphasis"};
constexpr const char* kRegisterFields[] = {"regId", "regWord1", "regWord2"};

// Ties the name lists to the library's records at two bytes per member: four names need a record
// of 8 bytes, the ten transmit names one of 20. A member added on one side only stops the build.
static_assert(sizeof(vormak_cw_params) == sizeof kCwFields / sizeof(char*) * 2);
static_assert(sizeof(vormak_tx_params) == sizeof kTxFields / sizeof(char*) * 2);
static_assert(sizeof(vormak_rx_params) == sizeof kRxFields / sizeof(char*) * 2);
static_assert(sizeof(vormak_gpio_levels) == 4 && sizeof(vormak_register) == 6);

const RecordCommand kRecordCommands[] = {
    {"cw_start", kCwFields, sendRecord<vormak_cw_params, vormak_cw_start>},
    {"tx_set_params", kTxFields, sendRecord<vormak_tx_params, vormak_tx_set_params>},
    {"rx_start", kRxFields, sendRecord<vormak_rx_params, vormak_rx_start>},
    {"gpio_assign", kGpioAssignFields, sendRecord<vormak_gpio_assignment, vormak_gpio_assign>},
    {"gpio_set", kGpioLevelFields, sendRecord<vormak_gpio_levels, vormak_gpio_set>},
    {"set_xtal_trim", kXtalTrimFields, sendRecord<vormak_xtal_trim, vormak_set_xtal_trim>},
    {"set_pcie_tx_level", kPcieTxLevelFields, sendRecord<vormak_pcie_tx_level, vormak_set_pcie_tx_level>},
    {"set_pcie_de_emphasis", kPcieDeEmphasisFields, sendRecord<vormak_pcie_de_emphasis, vormak_set_pcie_de_emphasis>},
    {"register_set", kRegisterFields, sendRecord<vormak_register, vormak_register_set>},
};

std::string fieldList(std::span<const char* const> fields) {
    std::string list;
    for (const char* f : fields)
        list += (list.empty() ? "" : ", ") + std::string(f);
    return list;
}

// A 16-bit word from a keyword argument; ValueError names the field and
// the range.
std::uint16_t fieldWord(const char* command, const char* field, const py::handle& value) {
    const std::string where = std::string(command) + ": " + field;
    // Objects with __index__, such as numpy integers, pass; floats do not, not even 3.0. bool is
    // refused by name because it is an int to Python.
    if (!PyIndex_Check(value.ptr()) || PyBool_Check(value.ptr()))
        throw py::value_error(where + " must be a whole number from 0 to 65535, not " + std::string(py::repr(value)));
    const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    const long long v = PyLong_AsLongLong(number.ptr());
    // A plain -1 sets no Python error and is caught by v < 0, while an integer too large for long
    // long returns -1 with an error set. That error must be cleared before repr runs and the
    // ValueError is thrown.
    if ((v == -1 && PyErr_Occurred()) || v < 0 || v > 0xFFFF) {
        PyErr_Clear();
        throw py::value_error(where + " = " + std::string(py::repr(number)) +
                              " is out of range; it is a 16-bit word from 0 to 65535");
    }
    return static_cast<std::uint16_t>(v);
}

// All names and values are checked with the GIL held before the device is touched, so a bad field
// raises ValueError and sends nothing.
void sendCommand(const std::string& name, const py::dict& fields) {
    for (const RecordCommand& c : kRecordCommands) {
        if (name != c.name) continue;
        // Fields the caller leaves out are sent as 0: gpio_set with only mask = 1 sends the words
        // 1, 0.
        std::vector<std::uint16_t> words(c.fields.size(), 0);
        for (const auto& [key, value] : fields) {
            const std::string field = py::str(key);
            std::size_t k = 0;
            // Stops at the matching name, whose index is also the word's place in the record;
            // reaching the end means the name is unknown.
            while (k < c.fields.size() && field != c.fields[k])
                ++k;
            if (k == c.fields.size())
                throw py::value_error(name + ": no field '" + field + "'; the fields are " + fieldList(c.fields));
            words[k] = fieldWord(c.name, c.fields[k], value);
        }
        // The work runs without the GIL, so it uses only the C++ words and must not touch the
        // fields dict.
        deviceCall([&] { check(name, c.send(words.data())); });
        return;
    }
    for (const PlainCommand& c : kPlainCommands) {
        if (name != c.name) continue;
        if (!fields.empty()) throw py::value_error(name + " takes no fields");
        deviceCall([&] { check(name, c.run()); });
        return;
    }
    throw py::value_error("no radio command '" + name + "'");
}

// Built from the same tables that sendCommand searches, so its keys are the names that function
// accepts. A command without a record maps to an empty tuple.
py::dict recordFields() {
    py::dict result;
    for (const RecordCommand& c : kRecordCommands) {
        py::list names;
        for (const char* f : c.fields)
            names.append(f);
        result[c.name] = py::tuple(names);
    }
    for (const PlainCommand& c : kPlainCommands)
        result[c.name] = py::tuple();
    return result;
}

// The counters are read into a C++ record first; the dict is built after deviceCall returns,
// because creating Python objects needs the GIL.
py::dict rxRead() {
    vormak_rx_counters c{};
    deviceCall([&] { check("rx_read", vormak_rx_read(&c)); });
    // word5 means nothing to a caller.
    py::dict d;
    d["count_total"] = c.count_total;
    d["count_error_all"] = c.count_error_all;
    d["count_error_fcs"] = c.count_error_fcs;
    d["count_error_hcs"] = c.count_error_hcs;
    d["count_error_discard"] = c.count_error_discard;
    d["count_rate53"] = c.count_rate53;
    d["count_rate80"] = c.count_rate80;
    d["count_rate106"] = c.count_rate106;
    d["count_rate160"] = c.count_rate160;
    d["count_rate200"] = c.count_rate200;
    d["count_rate320"] = c.count_rate320;
    d["count_rate400"] = c.count_rate400;
    d["count_rate480"] = c.count_rate480;
    d["fail_map"] = c.fail_map;
    d["sum_snr"] = c.sum_snr;
    d["sum_lna_gain_index"] = c.sum_lna_gain_index;
    d["sum_band_1_gain_index"] = c.sum_band_1_gain_index;
    d["sum_band_2_gain_index"] = c.sum_band_2_gain_index;
    d["sum_band_3_gain_index"] = c.sum_band_3_gain_index;
    d["pkt_len_bytes"] = c.pkt_len_bytes;
    return d;
}

py::array_t<std::uint32_t> rxReadBand(int band) {
    constexpr int (*kReads[])(vormak_rx_gain_bins*) = {vormak_rx_read_band_1, vormak_rx_read_band_2,
                                                       vormak_rx_read_band_3};
    // Must come before the lookup, which uses band - 1 as the index into kReads.
    if (band < 1 || band > 3) throw py::value_error("rx_read_band: band " + std::to_string(band) + " is not 1, 2 or 3");
    vormak_rx_gain_bins bins{};
    deviceCall([&] { check("rx_read_band(" + std::to_string(band) + ")", kReads[band - 1](&bins)); });
    py::array_t<std::uint32_t> out(VORMAK_RX_GAIN_BINS);
    // Copies the whole member, so it must be no larger than the VORMAK_RX_GAIN_BINS 32-bit
    // elements allocated for the result.
    std::memcpy(out.mutable_data(), bins.rx_gain_index_bin, sizeof bins.rx_gain_index_bin);
    return out;
}

// The record goes both ways: the mask is sent in it, and the levels come back in its value member.
int gpioGet(const py::handle& mask) {
    vormak_gpio_levels levels{fieldWord("gpio_get", "mask", mask), 0};
    deviceCall([&] { check("gpio_get", vormak_gpio_get(&levels)); });
    return levels.value;
}

// The id goes out in the first word, and the call's answer is taken from the other two.
py::tuple registerGet(const py::handle& regId) {
    vormak_register record{fieldWord("register_get", "regId", regId), 0, 0};
    deviceCall([&] { check("register_get", vormak_register_get(&record)); });
    return py::make_tuple(record.regWord1, record.regWord2);
}

// Takes a long long so that an id such as 65536 is still intact here and gets a message with its
// value, instead of being cut to 16 bits first.
void checkVariable(const char* command, long long varId) {
    if (varId < 0 || varId > 0xFFFF)
        throw py::value_error(std::string(command) + ": variable id " + std::to_string(varId) +
                              " is out of range, 0 to 65535");
}

py::bytes firmwareMibGet(long long varId) {
    checkVariable("firmware_mib_get", varId);
    std::vector<std::uint8_t> buffer(256);
    deviceCall([&] {
        // In and out: the room in the buffer before the call, the length of the answer after it.
        // For an answer of 300 octets the first call fails with length 300, the buffer grows to
        // 300, and the second call passes that same 300 as its room.
        std::uint16_t length = static_cast<std::uint16_t>(buffer.size());
        int status = vormak_mib_get(static_cast<int>(varId), buffer.data(), &length);
        // Too small a buffer: the call says how much the answer needs.
        if (status == VORMAK_READ_FAILED && length > buffer.size()) {
            buffer.resize(length);
            // Tried again only once and under the same lock; if this call fails too, check()
            // raises its status.
            status = vormak_mib_get(static_cast<int>(varId), buffer.data(), &length);
        }
        check("firmware_mib_get(" + std::to_string(varId) + ")", status);
        // Runs only after check() has passed, and cuts the buffer to the octets actually received
        // so that no padding reaches Python.
        buffer.resize(length);
    });
    return py::bytes(reinterpret_cast<const char*>(buffer.data()), buffer.size());
}

void firmwareMibSet(long long varId, const py::bytes& octets) {
    checkVariable("firmware_mib_set", varId);
    // A C++ copy made while the GIL is held, so the library reads no Python object once deviceCall
    // has released it.
    const std::string data = octets;
    if (data.size() > 0xFFFF)
        throw py::value_error("firmware_mib_set: " + std::to_string(data.size()) +
                              " octets are too many; a value holds at most 65535");
    deviceCall([&] {
        check("firmware_mib_set(" + std::to_string(varId) + ")",
              vormak_mib_set(static_cast<int>(varId), reinterpret_cast<const std::uint8_t*>(data.data()),
                             static_cast<int>(data.size())));
    });
}

std::string buildId(const std::optional<std::string>& path) {
    char text[256] = {};
    // A missing path reaches the library as a null pointer, which keeps it distinct from an empty
    // string.
    deviceCall([&] { check("build id", vormak_get_firmware_build_id(path ? path->c_str() : nullptr, text)); });
    return text;
}

// The flash progress callback's and stop hook's context: the caller's
// callable (None: no progress) and the poll that keeps Ctrl-C or the
// callable's exception.  Either stops the flashing before its next command.
// Python is asked at most every 20 ms: the hook comes before each of the
// 16384 pieces of a MiB, and taking the GIL may wait for another thread.
struct FlashProgress {
    py::object callback;
    InterruptPoll poll;
    // Starts at the clock's epoch, so in practice the first stop() asks Python at once.
    std::chrono::steady_clock::time_point lastAsked{};

    // Called by the library inside flash()'s deviceCall, where the GIL is released, so it is taken
    // again for the callable. Once an exception is kept, the callable is not called any more.
    static void report(int phase, std::uint32_t done, std::uint32_t total, void* context) {
        auto* self = static_cast<FlashProgress*>(context);
        if (self->poll.raised() || self->callback.is_none()) return;
        py::gil_scoped_acquire gil;
        try {
            self->callback(phase == VORMAK_FLASH_ERASE ? "erase" : "program", done, total);
        } catch (py::error_already_set& error) {
            // The exception must not unwind through the library's own code, so it is kept here;
            // the next stop() sees it and ends the flashing.
            self->poll.keep(std::move(error));
        }
    }

    static int stop(void* context) {
        auto* self = static_cast<FlashProgress*>(context);
        // Comes before the time limit, so an exception from the callable stops the work at the
        // next hook and not up to 20 ms later.
        if (self->poll.holds()) return 1;
        const auto now = std::chrono::steady_clock::now();
        if (now - self->lastAsked < std::chrono::milliseconds(20)) return 0;
        self->lastAsked = now;
        return self->poll.raised() ? 1 : 0;
    }
};

void flash(const std::string& path, const py::object& callback) {
    FlashProgress progress{callback, {}};
    std::string stoppedText;
    const int status = deviceCall([&] {
        // Both hooks point at the local progress object, so they are set and removed within one
        // deviceCall. No other thread's flash can run with them, and none remains set after this
        // function returns.
        vormak_set_flash_progress(&FlashProgress::report, &progress);
        vormak_set_flash_stop(&FlashProgress::stop, &progress);
        const int result = vormak_flash_firmware(path.c_str());
        vormak_set_flash_progress(nullptr, nullptr);
        vormak_set_flash_stop(nullptr, nullptr);
        // Kept for the note that rethrow() adds to the exception when the flashing was cut short.
        if (result != VORMAK_OK) stoppedText = vormak_get_last_error();
        return result;
    });
    // Stopped (or failed) with an exception kept: that exception, noting
    // what the flash holds; finished: the exception alone.
    if (progress.poll.holds()) progress.poll.rethrow(status != VORMAK_OK ? stoppedText + "; run flash again" : "");
    // Reached only when no exception was kept, since rethrow() throws; the failure is then the
    // library's own and becomes a DutError.
    if (status != VORMAK_OK) deviceCall([&] { dutFailed("flash of '" + path + "'", status); });
}

}  // namespace

void bindDut(py::module_& m) {
    // The session only governs how long the connection lasts. The functions below take no session
    // and act on the library's process-wide state.
    py::class_<DutSession>(m, "DutSession", "Holds the connection with the DUT (benchkit.Dut).")
        .def(py::init<const std::optional<std::string>&>(), py::arg("settings"))
        .def("download", &DutSession::download, py::arg("path"))
        .def("close", &DutSession::close)
        .def_property_readonly("closed", &DutSession::closed);
    m.def("record_fields", &recordFields);
    m.def("command", &sendCommand, py::arg("name"), py::arg("fields"));
    m.def("rx_read", &rxRead);
    m.def("rx_read_band", &rxReadBand, py::arg("band"));
    m.def("gpio_get", &gpioGet, py::arg("mask"));
    m.def("register_get", &registerGet, py::arg("regId"));
    m.def("firmware_mib_get", &firmwareMibGet, py::arg("var_id"));
    m.def("firmware_mib_set", &firmwareMibSet, py::arg("var_id"), py::arg("octets"));
    m.def("build_id", &buildId, py::arg("path"));
    m.def("library_version", [] { return vormak_get_version2(); });
    m.def("firmware_version", [] { return vormak_get_firmware_version2(); });
    m.def("chip_id", [] { return deviceCall([] { return vormak_get_chip_id(); }); });
    // progress may be None: report() then skips the call, while Ctrl-C is still noticed.
    m.def("flash", &flash, py::arg("path"), py::arg("progress"));
}

}  // namespace benchkit::python
