// The debug transport (quellink.h): the process's one transport, opened and
// closed by a session object, block reads and writes into and out of numpy
// arrays without a copy per word, transport variables and adapter lists.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "binding.h"
#include "quellink.h"
#include "transport_session.h"

namespace benchkit::python {

namespace {

constexpr long long kWordSpace = 0x10000;
// The transport's block calls take a 16-bit count.
constexpr long long kLargestBlock = 0xFFFF;

std::string lastTransportError() {
    const char* text = nullptr;
    quell_get_last_error(0, &text);
    return text != nullptr && *text != '\0' ? text : "the transport gave no reason";
}

// Under the device lock: the failure with the transport's own reason.
[[noreturn]] void transportFailed(const std::string& what) {
    throw Failure(FailureKind::Transport, 1, what + ": " + lastTransportError());
}

// An access's failure: the transport's reason names the access itself.
[[noreturn]] void accessFailed(const std::string& what) {
    const char* text = nullptr;
    quell_get_last_error(0, &text);
    if (text == nullptr || *text == '\0') transportFailed(what);
    throw Failure(FailureKind::Transport, 1, text);
}

void requireOpen() {
    if (quell_isopen() == 0)
        throw Failure(FailureKind::Transport, std::nullopt,
                      "the transport is closed; open a benchkit.Transport, Dut or Eeprom first");
}

// A block must lie within the chip's word addresses.
void checkBlock(const char* what, long long address, long long count) {
    if (address < 0 || address >= kWordSpace)
        throw py::value_error(std::string(what) + ": address " + std::to_string(address) +
                              " is outside the chip's word addresses, 0 to 65535 (0xFFFF)");
    if (count < 1 || address + count > kWordSpace)
        throw py::value_error(std::string(what) + ": " + std::to_string(count) + " words at " + hexWord(address) +
                              " do not fit; a block there holds 1 to " + std::to_string(kWordSpace - address) +
                              " words (it ends at word 0xFFFF)");
}

// Runs access(where, n, offset) over a checked block in pieces the
// transport's calls take, with the GIL released; a piece that fails (the
// calls give 0 when done) raises the transport's reason.
template <typename Access>
void blockwise(const char* what, long long address, long long count, Access&& access) {
    checkBlock(what, address, count);
    deviceCall([&] {
        requireOpen();
        for (long long at = 0; at < count;) {
            const auto n = static_cast<std::uint16_t>(std::min(kLargestBlock, count - at));
            if (access(static_cast<std::uint16_t>(address + at), n, at) != 0)
                accessFailed(std::string(what) + " of " + std::to_string(n) + " words at " + hexWord(address + at) +
                             " failed");
            at += n;
        }
    });
}

py::array_t<std::uint16_t> read(long long address, long long count, bool verify) {
    checkBlock("read", address, count);
    py::array_t<std::uint16_t> words(static_cast<py::ssize_t>(count));
    std::uint16_t* out = words.mutable_data();
    blockwise(verify ? "verified read" : "read", address, count,
              [&](std::uint16_t where, std::uint16_t n, long long at) {
                  return verify ? quell_read_block_verify(where, n, out + at) : quell_read_block(where, n, out + at);
              });
    return words;
}

void write(long long address, const Words& words, bool verify) {
    const std::uint16_t* in = words.data();
    blockwise(verify ? "verified write" : "write", address, static_cast<long long>(words.size()),
              [&](std::uint16_t where, std::uint16_t n, long long at) {
                  return verify ? quell_write_block_verify(where, n, in + at) : quell_write_block(where, n, in + at);
              });
}

// Pointer-based verified writes: the only way into the processors'
// memories (spaces 17, 32, 33); byte addresses.
void writeSpace(long long space, long long address, const Words& words) {
    if (space < 0 || space > 255)
        throw py::value_error("write_space: space " + std::to_string(space) +
                              " is not a memory space code, 0 to 255 (e.g. 1, 4, 16, 17, 32, 33)");
    if (address < 0 || address > 0xFFFFFF || address % 2 != 0)
        throw py::value_error("write_space: address " + std::to_string(address) +
                              " is not an even byte address from 0 to 0xFFFFFE");
    const auto count = static_cast<std::uint32_t>(words.size());
    if (count == 0) throw py::value_error("write_space: no words to write");
    if (address + 2LL * count > 0x1000000)
        throw py::value_error("write_space: " + std::to_string(count) + " words at byte " + std::to_string(address) +
                              " run past the space's last byte address, 0xFFFFFF");
    const GenericPointer where{static_cast<std::uint32_t>(space), static_cast<std::uint32_t>(address)};
    const std::uint16_t* in = words.data();
    deviceCall([&] {
        requireOpen();
        if (quell_writegp_block_verify(where, count, in) != 0)
            accessFailed("verified write of " + std::to_string(count) + " words at space " + std::to_string(space) +
                         ", byte " + hexWord(address) + " failed");
    });
}

std::string getvar(const std::string& name) {
    return deviceCall([&] {
        const char* value = quell_getvar(name.c_str());
        return std::string(value != nullptr ? value : "");
    });
}

void setvar(const std::string& name, const std::string& value) {
    deviceCall([&] {
        if (quell_setvar(name.c_str(), value.c_str()) != 0)
            transportFailed("the transport refused " + name + "=" + value);
    });
}

struct Adapter {
    std::string kind;
    std::uint32_t port;
    std::string name;
};

std::vector<Adapter> adaptersOf(const std::string& kind) {
    return deviceCall([&] {
        quell_device_entry* list = nullptr;
        int count = 0;
        if (quell_enumerate(kind.c_str(), &list, &count) != 0)
            transportFailed("listing the " + kind + " adapters failed");
        std::vector<Adapter> adapters;
        for (int i = 0; i < count; ++i)
            adapters.push_back({kind, list[i].port, list[i].name != nullptr ? list[i].name : ""});
        quell_enumerate_free(list, count);
        return adapters;
    });
}

}  // namespace

TransportSession::TransportSession(const std::optional<std::string>& settings) {
    const std::string described = settings ? "'" + *settings + "'" : "the default settings";
    deviceCall([&] {
        if (quell_isopen() != 0) throw Failure(FailureKind::Transport, std::nullopt, kTransportAlreadyOpen);
        const bool usb = settings && settings->find("SPITRANS=USB") != std::string::npos;
        if (quell_open(settings ? settings->c_str() : nullptr, usb ? 0 : 1, usb ? 0 : -1) == 0)
            transportFailed("the transport did not open with " + described);
    });
    open_ = true;
}

void TransportSession::close() {
    if (!open_) return;
    open_ = false;
    deviceCall([] { quell_close(); });
}

void bindTransport(py::module_& m) {
    py::class_<TransportSession>(m, "TransportSession", "Holds the process's transport open (benchkit.Transport).")
        .def(py::init<const std::optional<std::string>&>(), py::arg("settings"))
        .def("close", &TransportSession::close)
        .def_property_readonly("closed", &TransportSession::closed);
    m.def("transport_is_open", [] { return deviceCall([] { return quell_isopen() != 0; }); });
    m.def("read", &read, py::arg("address"), py::arg("count"), py::arg("verify"));
    m.def("write", &write, py::arg("address"), py::arg("words").noconvert(), py::arg("verify"));
    m.def("write_space", &writeSpace, py::arg("space"), py::arg("address"), py::arg("words").noconvert());
    m.def("getvar", &getvar, py::arg("name"));
    m.def("setvar", &setvar, py::arg("name"), py::arg("value"));
    m.def(
        "adapters",
        [](const std::string& kind) {
            py::list result;
            for (const Adapter& a : adaptersOf(kind))
                result.append(py::make_tuple(a.kind, a.port, a.name));
            return result;
        },
        py::arg("kind"));
}

}  // namespace benchkit::python
