#include "sim_transport.h"

#include "quellink_testing.h"
#include "settings.h"

#include "sim_variables.h"
#include "vdut/dut.h"
#include "vdut/dut_stores.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace quellink {

namespace {

class SimBackend final : public Backend {
public:
    explicit SimBackend(vdut::Dut& dut) : dut_(dut) {}

    // Every value is parsed before any acts, so a malformed setting leaves
    // the DUT as it was; a file that cannot serve its store shows only when
    // it is attached.  Sizes act first, so that a file is checked against
    // the size given with it whatever the order of the two.  The DUT's store
    // files are held while the transport is open (vdut/dut_stores.h).
    bool open(const Items& items, std::string& error) override {
        if (applyAll(items, error) && vdut::holdStores(dut_, error)) return true;
        std::string ignored;  // the open's own failure is the one to report
        (void)vdut::releaseStores(dut_, ignored);
        return false;
    }
    // A store that cannot be saved stays held; its save is tried again at
    // the next close and at exit.  close() has no status to carry the
    // failure, so it is said on stderr rather than lost without a word.
    void close() override {
        std::string error;
        if (!vdut::releaseStores(dut_, error))
            std::fprintf(stderr,
                         "quellink: warning: the virtual DUT's %s; its changes stay in memory and are saved again "
                         "when the transport closes or the process exits\n",
                         error.c_str());
    }

    bool read(uint16_t address, uint16_t& word) override {
        detail_ = {};
        return dut_.read(address, word);
    }
    bool write(uint16_t address, uint16_t word) override {
        detail_ = {};
        return dut_.write(address, word);
    }

    bool readBlock(uint16_t address, uint16_t count, uint16_t* words) override {
        detail_ = {};
        for (uint32_t i = 0; i < count; ++i)
            if (!dut_.read(static_cast<uint16_t>(address + i), words[i])) return false;
        return true;
    }
    bool writeBlock(uint16_t address, uint16_t count, const uint16_t* words) override {
        detail_ = {};
        for (uint32_t i = 0; i < count; ++i)
            if (!dut_.write(static_cast<uint16_t>(address + i), words[i])) return false;
        return true;
    }
    // A block that does not lie wholly in the space fails before any word
    // is accessed; the text says where the space's memory lies.
    bool readSpace(uint32_t space, uint32_t byteAddress, uint32_t count, uint16_t* words) override {
        if (!insideSpace(space, byteAddress, count)) return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!dut_.readSpace(space, byteAddress + 2 * i, words[i])) return false;
        return true;
    }
    bool writeSpace(uint32_t space, uint32_t byteAddress, uint32_t count, const uint16_t* words) override {
        if (!insideSpace(space, byteAddress, count)) return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!dut_.writeSpace(space, byteAddress + 2 * i, words[i])) return false;
        return true;
    }

    bool setCoreType(int type) override {
        detail_ = {};
        if (type != vdut::kCoreTypeRadio && type != vdut::kCoreTypeWifiSelect) return false;
        dut_.selectCoreType(type);
        return true;
    }
    int coreType() override { return dut_.coreType(); }
    bool setProcType(int type) override {
        detail_ = {};
        return dut_.selectProcType(type);
    }
    bool processor(ProcessorOp op) override {
        detail_ = {};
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
    bool selectSubsystem(int type) override {
        detail_ = {};
        return type >= 1 && type <= 6;
    }

    // Names outside the SIM table are the generic layer's (SPIPORT, ...).
    bool setVariable(const std::string& name, const std::string& value, std::string& error) override {
        // A single variable acts at once, with no parse-only round before it.
        return applyVariable(&dut_, name, value, error);
    }

    // The chain runs here against the DUT itself, without the library's
    // texts for each access; the accesses are the same ones.
    ExchangesOutcome runExchanges(const CommandExchanges& batch, WordAccess&) override {
        VerifyingAccess direct(*this);
        return runExchangeChain(batch, direct);
    }

    FailureDetail failureDetail() const override { return detail_; }

private:
    bool insideSpace(uint32_t space, uint32_t byteAddress, uint32_t count) {
        detail_ = {0, vdut::Dut::outsideSpace(space, byteAddress, count)};
        return detail_.text.empty();
    }

    bool applyAll(const Items& items, std::string& error) {
        for (const auto& [name, value] : items)
            if (!applyVariable(nullptr, name, value, error)) return false;
        for (const bool first : {true, false})
            for (const auto& [name, value] : items) {
                const SimVariable* variable = findSimVariable(name);
                if ((variable && variable->appliedFirst) == first && !applyVariable(&dut_, name, value, error))
                    return false;
            }
        return true;
    }

    static bool applyVariable(vdut::Dut* dut, const std::string& name, const std::string& value, std::string& error) {
        const SimVariable* variable = findSimVariable(name);
        if (!variable || variable->apply(dut, value, error)) return true;
        // The reason from apply is put behind the item it concerns, so that a failure among many
        // items names the one at fault.
        error = name + "=" + value + ": " + error;
        return false;
    }

    vdut::Dut& dut_;
    // What the latest operation adds to its failure: every operation that
    // can fail clears it; only an address outside a space sets it.
    FailureDetail detail_;
};

bool findItem(const Items& items, const char* name, std::string& value) {
    // The last item of that name wins, and an empty value counts as not given; value must
    // therefore come in empty.
    for (const auto& [itemName, itemValue] : items)
        if (itemName == name) value = itemValue;
    return !value.empty();
}

// The adapters QUELLINK_SIM_ADAPTERS puts the virtual DUT behind, for one
// kind: entries "KIND:PORT[:NAME]" separated by ';'.  False with `error` when
// the setting is malformed.
bool environmentAdapters(const TransportKind& kind, std::vector<AdapterEntry>& adapters, std::string& error) {
    // Read anew on each call, so a changed setting shows at the next listing or opening. Unset
    // means no extra adapters, not an error.
    const char* setting = std::getenv(kSimAdaptersSetting);
    if (setting == nullptr) return true;
    std::string_view rest = setting;
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        const std::string entry(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Doubled or trailing separators leave empty entries, which are passed over.
        if (entry.empty()) continue;
        const size_t colon = entry.find(':');
        // Without a first colon the search is skipped, because npos + 1 wraps to 0 and would start
        // it from the beginning.
        const size_t nameColon = colon == std::string::npos ? colon : entry.find(':', colon + 1);
        const std::string entryKind = upperCase(entry.substr(0, colon));
        // In "usb:2:Bench" the colons are at 3 and 5, so the port text is 5 - 3 - 1 = 1 character,
        // "2". The name is all that follows the second colon, further colons included.
        const std::string portText =
            colon == std::string::npos ? "" : entry.substr(colon + 1, nameColon == std::string::npos ? nameColon : nameColon - colon - 1);
        unsigned long port = 0;
        const bool knownKind = entryKind == "LPT" || entryKind == "USB" || entryKind == "PCI" || entryKind == "SDIO" ||
                               entryKind == "DSPEMU";
        // Entries are checked before those of other kinds are skipped, so one malformed entry
        // fails the call whichever kind was asked for. An entry with no colon has an empty port
        // text and fails in parseNumber.
        if (!knownKind || !parseNumber(portText, 0xFFFFFFFFul, port)) {
            error = std::string(kSimAdaptersSetting) + ": entry '" + entry +
                    "' is not KIND:PORT[:NAME] with KIND one of LPT, USB, PCI, SDIO, DSPEMU and PORT 0 to 4294967295";
            return false;
        }
        if (entryKind != kind.name) continue;
        std::string name = nameColon == std::string::npos ? "" : entry.substr(nameColon + 1);
        // The default name keeps the port as it was written: "usb:0x10" becomes "Virtual DUT USB
        // 0x10" at port 16.
        if (name.empty()) name = "Virtual DUT " + entryKind + " " + portText;
        adapters.push_back({static_cast<uint32_t>(port), name});
    }
    return true;
}

// The DUT's own adapters, then those of the environment setting.
bool simAdapters(const TransportKind& kind, std::vector<AdapterEntry>& adapters, std::string& error) {
    // Cleared here because environmentAdapters only appends. Entries with equal ports are kept,
    // and after a failure the list may be partly filled.
    adapters.clear();
    for (const vdut::Adapter& adapter : vdut::dut().adapters(kind.name)) adapters.push_back({adapter.port, adapter.name});
    return environmentAdapters(kind, adapters, error);
}

} // namespace

// Cannot refuse: the settings are not looked at here, and their items take effect only in the back
// end's open().
std::unique_ptr<Backend> openSim(const TransportKind&, const Settings&, std::string&) {
    return std::make_unique<SimBackend>(vdut::dut());
}

std::unique_ptr<Backend> openSimAdapter(const TransportKind& kind, const Settings& settings, std::string& error) {
    const std::string unable = std::string("Unable to open transport ") + kind.name + ": ";
    std::vector<AdapterEntry> adapters;
    if (!simAdapters(kind, adapters, error)) {
        error = unable + error;
        return nullptr;
    }
    if (adapters.empty()) {
        error = unable + "no " + kind.name + " adapter found";
        return nullptr;
    }
    std::string portText;
    // With no port given, the presence of one adapter is enough.
    if (!findItem(settings.items, "SPIPORT", portText)) return openSim(kind, settings, error);
    unsigned long port;
    if (!parseNumber(portText, 0xFFFFFFFFul, port)) {
        error = unable + "SPIPORT '" + portText + "' is not a number";
        return nullptr;
    }
    // The port only decides whether opening is allowed; the back end is the same for every
    // adapter.
    for (const AdapterEntry& adapter : adapters)
        if (adapter.port == port) return openSim(kind, settings, error);
    error = unable + "no " + kind.name + " adapter at port " + portText;
    return nullptr;
}

bool enumerateSimAdapters(const TransportKind& kind, std::vector<AdapterEntry>& adapters, std::string& error) {
    // Finding no adapter is a success with an empty list here, whereas openSimAdapter refuses it.
    return simAdapters(kind, adapters, error);
}

void testing::resetDeviceForTest() { vdut::dut().resetForTest(); }

} // namespace quellink
