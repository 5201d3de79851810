/*
 * Chooses a back end for parsed settings and carries its operations out on the in-process virtual
 * DUT. makeBackend hands out a SIM back end directly, refuses REMOTE, and lets other kinds through
 * only when adapterDeclared finds a suitable adapter. Choosing applies no settings: the items take
 * effect when open() is called on the result. The back end holds the DUT by reference and does not
 * own it, so the DUT must outlive it.
 */
#include "sim_backend.h"

#include "sim_variables.h"
#include "vdut/dut.h"

namespace quellink {

namespace {

class SimBackend final : public Backend {
public:
    explicit SimBackend(vdut::Dut& dut) : dut_(dut) {}

    bool open(const Items& items, std::string& error) override {
        // Items act one by one in the order given, and the first refusal ends the loop with the
        // earlier ones already applied.
        for (const auto& [name, value] : items)
            if (!setVariable(name, value, error)) return false;
        return true;
    }
    void close() override {}

    bool read(uint16_t address, uint16_t& word) override { return dut_.read(address, word); }
    bool write(uint16_t address, uint16_t word) override { return dut_.write(address, word); }

    bool readBlock(uint16_t address, uint16_t count, uint16_t* words) override {
        // The cast wraps the address at 16 bits: two words from 0xFFFF come from 0xFFFF and
        // 0x0000. On a failed read, the words before it are already filled in.
        for (uint32_t i = 0; i < count; ++i)
            if (!dut_.read(static_cast<uint16_t>(address + i), words[i])) return false;
        return true;
    }
    bool writeBlock(uint16_t address, uint16_t count, const uint16_t* words) override {
        for (uint32_t i = 0; i < count; ++i)
            if (!dut_.write(static_cast<uint16_t>(address + i), words[i])) return false;
        return true;
    }
    bool readSpace(uint32_t space, uint32_t byteAddress, uint32_t count, uint16_t* words) override {
        // count is in 16-bit words but the address is in bytes, hence the step of two: three words
        // from 0x100 lie at 0x100, 0x102 and 0x104.
        for (uint32_t i = 0; i < count; ++i)
            if (!dut_.readSpace(space, byteAddress + 2 * i, words[i])) return false;
        return true;
    }
    bool writeSpace(uint32_t space, uint32_t byteAddress, uint32_t count, const uint16_t* words) override {
        for (uint32_t i = 0; i < count; ++i)
            if (!dut_.writeSpace(space, byteAddress + 2 * i, words[i])) return false;
        return true;
    }

    bool setCoreType(int type) override {
        if (type != vdut::kCoreTypeRadio && type != vdut::kCoreTypeWifiSelect) return false;
        dut_.selectCoreType(type);
        return true;
    }
    int coreType() override { return dut_.coreType(); }
    bool setProcType(int type) override { return dut_.selectProcType(type); }
    bool processor(ProcessorOp op) override {
        switch (op) {
        case ProcessorOp::ResetAndStop: return dut_.resetAndStop();
        case ProcessorOp::Go: return dut_.go();
        case ProcessorOp::Stop: return dut_.stop();
        }
        return false;
    }
    int stopped() override { return dut_.stopped() ? 1 : 0; }
    bool zqcmdInit(uint16_t doorbell, uint16_t commandBuffer) override {
        dut_.setCommandChannel(doorbell, commandBuffer);
        return true;
    }
    // bt 1, wlan 2, hostio 3, audio 4, nfc 5, curator 6.
    bool selectSubsystem(int type) override { return type >= 1 && type <= 6; }

    bool setVariable(const std::string& name, const std::string& value, std::string& error) override {
        const SimVariable* variable = findSimVariable(name);
        // A name the SIM table lacks counts as success without effect, so open() can be given the
        // whole item list.
        return !variable || variable->apply(dut_, value, error);
    }

private:
    vdut::Dut& dut_;
};

bool findItem(const Items& items, const char* name, std::string& value) {
    // The loop runs to the end, so the last of several equal names wins: SPIPORT=1 SPIPORT=2 gives
    // 2. An empty value counts as not given, which needs value to be empty on entry.
    for (const auto& [itemName, itemValue] : items)
        if (itemName == name) value = itemValue;
    return !value.empty();
}

// A hardware transport reaches the DUT only through an adapter its test API
// declared; SPIPORT, when given, must name one of them.
bool adapterDeclared(const Settings& settings, std::string& error) {
    const auto adapters = vdut::dut().adapters(settings.transport);
    if (adapters.empty()) {
        error = "Unable to open transport " + settings.transport + ": no " + settings.transport + " adapter found";
        return false;
    }
    std::string portText;
    // Without a port, one declared adapter of the kind is enough.
    if (!findItem(settings.items, "SPIPORT", portText)) return true;
    unsigned long port;
    if (!parseNumber(portText, 0xFFFFFFFFul, port)) {
        error = "Unable to open transport " + settings.transport + ": SPIPORT '" + portText + "' is not a number";
        return false;
    }
    // Ports are compared as numbers, so SPIPORT=0x10 finds the adapter at port 16.
    for (const vdut::Adapter& adapter : adapters)
        if (adapter.port == port) return true;
    error = "Unable to open transport " + settings.transport + ": no " + settings.transport + " adapter at port " +
            portText;
    return false;
}

} // namespace

std::unique_ptr<Backend> makeSimBackend(vdut::Dut& dut) { return std::make_unique<SimBackend>(dut); }

std::unique_ptr<Backend> makeBackend(const Settings& settings, std::string& error) {
    if (settings.transport == "SIM") return makeSimBackend(vdut::dut());
    if (settings.transport == "REMOTE") {
        error = "Unable to open transport REMOTE: remote plug-in libnetspan.so not found";
        return nullptr;
    }
    if (!adapterDeclared(settings, error)) return nullptr;
    // The adapter only decides whether opening is allowed; neither it nor its port is passed on to
    // the back end.
    return makeSimBackend(vdut::dut());
}

} // namespace quellink
