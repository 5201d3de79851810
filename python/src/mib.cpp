// The library's MIB store (vormak/mib.h): definitions and values files, and
// values by id read and set as integers or bytes.  The store needs no DUT;
// its calls run under the device lock like every library call.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "binding.h"
#include "vormak/mib.h"

namespace benchkit::python {

namespace {

// Room for a definition's info: a definitions line holds at most 1023
// characters, so a name is shorter.
constexpr std::size_t kInfoRoom = 4 + 1024 + 1;
constexpr int kIntegerType = 0;
constexpr int kStringType = 1;

struct Definition {
    int id;
    int type;  // kIntegerType or kStringType
    std::string name;
};

std::uint16_t read16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

// Under the device lock.
std::optional<Definition> definitionOf(int id) {
    std::vector<std::uint8_t> info(kInfoRoom, 0);
    if (mib_get_info(static_cast<std::uint16_t>(id), info.data()) != MIB_OK) return std::nullopt;
    return Definition{id, read16(info.data()), reinterpret_cast<const char*>(info.data() + 4)};
}

std::vector<Definition> definitions() {
    return deviceCall([] {
        std::vector<std::uint8_t> ids(4 + 2 * 0x10000, 0);
        mib_get_ids(ids.data());
        std::vector<Definition> all;
        for (std::size_t k = 0, n = read16(ids.data()); k < n; ++k)
            if (const auto d = definitionOf(read16(ids.data() + 4 + 2 * k))) all.push_back(*d);
        return all;
    });
}

void fileCall(const char* what, int (*call)(const char*), const std::string& path) {
    deviceCall([&] {
        const int status = call(path.c_str());
        if (status != MIB_OK) throw Failure(FailureKind::Dut, status, std::string(what) + ": " + mib_get_last_error());
    });
}

// The definition of an id the caller names; ValueError without one.
Definition requireDefinition(const char* command, long long id) {
    if (id < 0 || id > 0xFFFF)
        throw py::value_error(std::string(command) + ": MIB id " + std::to_string(id) + " is out of range, 0 to 65535");
    const auto d = deviceCall([&] { return definitionOf(static_cast<int>(id)); });
    if (!d)
        throw py::value_error(std::string(command) + ": MIB id " + std::to_string(id) +
                              " has no definition; load a definitions file first");
    if (d->type != kIntegerType && d->type != kStringType)
        throw py::value_error(std::string(command) + ": MIB id " + std::to_string(id) + " has type " +
                              std::to_string(d->type) + ", neither integer (0) nor string (1)");
    return *d;
}

// The raw data of a value; nullopt when the id has none.
std::optional<std::vector<std::uint8_t>> rawValue(int id) {
    return deviceCall([&]() -> std::optional<std::vector<std::uint8_t>> {
        std::uint16_t length = 0;
        if (mib_get_value_data(static_cast<std::uint16_t>(id), nullptr, &length) != MIB_OK) return std::nullopt;
        std::vector<std::uint8_t> data(length);
        if (mib_get_value_data(static_cast<std::uint16_t>(id), data.data(), &length) != MIB_OK) return std::nullopt;
        data.resize(length);
        return data;
    });
}

py::object valueOf(const Definition& d, const std::vector<std::uint8_t>& data) {
    if (d.type == kStringType) return py::bytes(reinterpret_cast<const char*>(data.data()), data.size());
    std::int64_t v = 0;
    std::memcpy(&v, data.data(), std::min(sizeof v, data.size()));
    return py::int_(v);
}

py::object mibGet(long long id) {
    const Definition d = requireDefinition("mib_get", id);
    const auto data = rawValue(d.id);
    return data ? valueOf(d, *data) : py::object(py::none());
}

// Sets a value and reads it back: the store reports no failure itself.
void mibSet(long long id, const py::object& value) {
    const Definition d = requireDefinition("mib_set", id);
    std::vector<std::uint8_t> data;
    if (d.type == kIntegerType) {
        if (!py::isinstance<py::int_>(value) || py::isinstance<py::bool_>(value))
            throw py::value_error("mib_set: '" + d.name + "' is an integer entry; give an int, not " +
                                  std::string(py::repr(value)));
        const py::int_ number = value;
        if (number < py::int_(INT64_MIN) || number > py::int_(INT64_MAX))
            throw py::value_error("mib_set: '" + d.name + "' holds a signed 64-bit integer, " +
                                  "-9223372036854775808 to 9223372036854775807");
        const std::int64_t v = number.cast<std::int64_t>();
        data.resize(8);
        std::memcpy(data.data(), &v, 8);
    } else {
        if (!py::isinstance<py::bytes>(value) && !py::isinstance<py::bytearray>(value))
            throw py::value_error("mib_set: '" + d.name + "' is a string entry; give bytes, not " +
                                  std::string(py::repr(value)));
        const std::string bytes = py::isinstance<py::bytes>(value) ? std::string(value.cast<py::bytes>())
                                                                   : std::string(value.cast<py::bytearray>());
        if (bytes.size() > 0xFFFF)
            throw py::value_error("mib_set: " + std::to_string(bytes.size()) + " bytes for '" + d.name +
                                  "'; a value holds at most 65535");
        data.assign(bytes.begin(), bytes.end());
    }
    deviceCall([&] {
        mib_set_value_data(static_cast<std::uint16_t>(d.id), data.data(), static_cast<std::uint16_t>(data.size()));
    });
    if (rawValue(d.id) != data)
        throw Failure(FailureKind::Dut, std::nullopt,
                      "mib_set: '" + d.name + "' does not read back as set: " + deviceCall([] {
                          return std::string(mib_get_last_error());
                      }));
}

std::string mibText(long long id) {
    const Definition d = requireDefinition("mib_text", id);
    const auto data = rawValue(d.id);
    if (!data) return "";
    // A string of n bytes needs 2n + 3 characters; an integer its decimal
    // form or its longest named value (shorter than a line).
    std::vector<char> text(std::max<std::size_t>(2 * data->size() + 3, kInfoRoom), '\0');
    deviceCall([&] { mib_get_value_string(static_cast<std::uint16_t>(d.id), text.data()); });
    return text.data();
}

}  // namespace

void bindMib(py::module_& m) {
    m.def(
        "mib_load_defs", [](const std::string& path) { fileCall("loading MIB definitions", mib_load_defs, path); },
        py::arg("path"));
    m.def(
        "mib_load_values", [](const std::string& path) { fileCall("loading MIB values", mib_load_values, path); },
        py::arg("path"));
    m.def(
        "mib_save_values", [](const std::string& path) { fileCall("saving MIB values", mib_save_values, path); },
        py::arg("path"));
    m.def("mib_definitions", [] {
        py::list result;
        for (const Definition& d : definitions())
            result.append(py::make_tuple(d.id, d.name, d.type));
        return result;
    });
    m.def("mib_get", &mibGet, py::arg("id"));
    m.def("mib_set", &mibSet, py::arg("id"), py::arg("value"));
    m.def("mib_text", &mibText, py::arg("id"));
    m.def(
        "mib_clear",
        [](long long id) {
            const Definition d = requireDefinition("mib_clear", id);
            deviceCall([&] { mib_clear_value(static_cast<std::uint16_t>(d.id)); });
        },
        py::arg("id"));
    m.def("mib_clear_all", [] { deviceCall([] { mib_clear_all(); }); });
}

}  // namespace benchkit::python
