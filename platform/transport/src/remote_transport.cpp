#include "remote_transport.h"

#include "settings.h"

#include "bytes/byte_cursor.h"
#include "netspan.h"
#include "wire/remote_protocol.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace quellink {

namespace {

using namespace remote;
using benchkit::ByteCursor;

// The plug-in's exports, found once per process.
struct Plugin {
    void* handle = nullptr;
    std::string error; // why it could not be loaded
    decltype(&spifns_sequence) sequence = nullptr;
    decltype(&spifns_remote_cmd) command = nullptr;
    decltype(&spifns_close) close = nullptr;
    decltype(&spifns_get_last_error) lastError = nullptr;
    decltype(&spifns_enumerate_ports) enumeratePorts = nullptr;

    std::string lastErrorText() const {
        const char* text = nullptr;
        const int code = lastError(0, &text);
        return "netspan error " + std::to_string(code) + ": " + (text ? text : "");
    }
};

// The folder of the file that holds this code: libquellink.so, or a program
// that carries the library's static twin (then the lib folder beside its
// bin/ or tests/ folder holds the plug-in).
std::string ownFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || info.dli_fname == nullptr) return ".";
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

Plugin loadPlugin() {
    Plugin plugin;
    const std::string folder = ownFolder();
    std::string tried;
    for (const std::string& path : {folder + "/libnetspan.so", folder + "/../lib/libnetspan.so"}) {
        plugin.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (plugin.handle) break;
        tried += (tried.empty() ? "" : ", ") + path;
    }
    if (!plugin.handle) {
        plugin.error = "remote plug-in libnetspan.so not found (looked for " + tried + ")";
        return plugin;
    }
    auto find = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(plugin.handle, name));
        if (!function && plugin.error.empty()) plugin.error = std::string("remote plug-in lacks ") + name;
    };
    find(plugin.sequence, "spifns_sequence");
    find(plugin.command, "spifns_remote_cmd");
    find(plugin.close, "spifns_close");
    find(plugin.lastError, "spifns_get_last_error");
    find(plugin.enumeratePorts, "spifns_enumerate_ports");
    return plugin;
}

// Loaded on first use and kept for the life of the process, as the
// plug-in's connection is process-wide.
const Plugin& plugin() {
    static const Plugin loaded = loadPlugin();
    return loaded;
}

class RemoteBackend final : public Backend {
public:
    explicit RemoteBackend(const Plugin& p) : plugin_(p) {}
    ~RemoteBackend() override { close(); }

    bool open(const Items& items, std::string& error) override {
        std::string address = "127.0.0.1";
        for (const auto& [name, value] : items)
            if (name == "SPIREMOTEIP") address = value;
        if (!connect(address, error)) return false;
        for (const auto& [name, value] : items) {
            if (!name.starts_with("SIM")) continue;
            if (!setVariable(name, value, error)) {
                close();
                return false;
            }
        }
        return true;
    }

    void close() override {
        if (connected_) plugin_.close();
        connected_ = false;
    }

    bool read(uint16_t address, uint16_t& word) override { return readBlock(address, 1, &word); }
    bool write(uint16_t address, uint16_t word) override { return writeBlock(address, 1, &word); }
    bool readBlock(uint16_t address, uint16_t count, uint16_t* words) override {
        return readWords(address, count, words, false);
    }
    bool writeBlock(uint16_t address, uint16_t count, const uint16_t* words) override {
        return writeWords(address, count, words, false);
    }
    // Pointer-based accesses travel only as verified writes (below).
    bool readSpace(uint32_t, uint32_t, uint32_t, uint16_t*) override { return unsupported("unverified space read"); }
    bool writeSpace(uint32_t, uint32_t, uint32_t, const uint16_t*) override {
        return unsupported("unverified space write");
    }

    bool verifiesNearDevice() const override { return true; }
    bool readBlockVerified(uint16_t address, uint16_t count, uint16_t* words) override {
        return readWords(address, count, words, true);
    }
    bool writeBlockVerified(uint16_t address, uint16_t count, const uint16_t* words) override {
        return writeWords(address, count, words, true);
    }
    bool writeSpaceVerified(uint32_t space, uint32_t byteAddress, uint32_t count, const uint16_t* words) override {
        for (uint32_t done = 0; done < count;) {
            const uint32_t part = std::min(count - done, kMaxBlockWords);
            Writer w = request(Op::WriteSpace);
            w.u32(space).u32(byteAddress + 2 * done).u32(part).words(words + done, part);
            if (!exchange(w)) return false;
            done += part;
        }
        return true;
    }

    bool setCoreType(int type) override { return exchange(request(Op::SetCoreType).u32(static_cast<uint32_t>(type))); }
    int coreType() override { return valueOf(Op::GetCoreType); }
    bool setProcType(int type) override { return exchange(request(Op::SetProcType).u32(static_cast<uint32_t>(type))); }
    bool processor(ProcessorOp op) override {
        const uint8_t which = op == ProcessorOp::ResetAndStop ? 0 : op == ProcessorOp::Go ? 1 : 2;
        return exchange(request(Op::Processor).u8(which));
    }
    int stopped() override { return valueOf(Op::Stopped); }
    bool zqcmdInit(uint16_t doorbell, uint16_t commandBuffer) override {
        return exchange(request(Op::ZqcmdInit).u16(doorbell).u16(commandBuffer));
    }
    bool selectSubsystem(int type) override {
        return exchange(request(Op::SelectSubsystem).u32(static_cast<uint32_t>(type)));
    }

    // SIM* settings belong to the far DUT; SPIREMOTEIP makes a new connection.
    bool setVariable(const std::string& name, const std::string& value, std::string& error) override {
        if (name == "SPIREMOTEIP") {
            close();
            return connect(value, error);
        }
        if (!name.starts_with("SIM")) return true;
        if (name.size() > 255 || value.size() > kMaxText) {
            error = name + ": name or value too long for the remote DUT";
            return false;
        }
        Writer w = request(Op::SetVariable);
        w.u8(static_cast<uint8_t>(name.size()));
        for (char c : name) w.u8(static_cast<uint8_t>(c));
        w.text(value);
        if (exchange(w)) return true;
        error = name + "=" + value + ": " + failure_.text;
        return false;
    }

    FailureDetail failureDetail() const override { return failure_; }

    bool runsSequences() const override { return true; }
    // Packs consecutive steps into requests that fit; a step too large for
    // one request runs alone, split like any block.
    bool runSequence(const std::vector<SequenceStep>& steps) override {
        std::vector<const SequenceStep*> batch;
        size_t requestBytes = 4, replyWords = 0;
        for (const SequenceStep& step : steps) {
            const size_t stepBytes = 5 + (step.write ? 2u * step.count : 0u);
            const size_t stepWords = step.write ? 0 : step.count;
            if (stepBytes + 4 > kMaxMessage || stepWords > kMaxBlockWords) {
                if (!runBatch(batch)) return false;
                batch.clear();
                requestBytes = 4;
                replyWords = 0;
                const bool done = step.write ? writeWords(step.address, step.count, step.words, false)
                                             : readWords(step.address, step.count, step.words, false);
                if (!done) return false;
                continue;
            }
            if (requestBytes + stepBytes > kMaxMessage || replyWords + stepWords > kMaxBlockWords ||
                batch.size() == 0xFFFF) {
                if (!runBatch(batch)) return false;
                batch.clear();
                requestBytes = 4;
                replyWords = 0;
            }
            batch.push_back(&step);
            requestBytes += stepBytes;
            replyWords += stepWords;
        }
        return runBatch(batch);
    }

private:
    bool unsupported(const char* what) {
        failure_ = {0, std::string(what) + " is not carried by the REMOTE transport"};
        return false;
    }

    bool connect(const std::string& address, std::string& error) {
        const spifns_sequence_item item{SPIFNS_SET_VARIABLE, "SPIREMOTEIP", address.c_str()};
        if (plugin_.sequence(&item, 1) != 0) {
            error = "no quellinkd reached at SPIREMOTEIP=" + address + " port 10122 (" + plugin_.lastErrorText() +
                    "); is quellinkd running there?";
            return false;
        }
        connected_ = true;
        ByteCursor body(nullptr, 0);
        if (!exchange(request(Op::Hello), &body)) {
            error = "the peer at " + address + " port 10122 did not answer as quellinkd: " + failure_.text;
            // quellinkd serves one client at a time: a busy daemon keeps a
            // new client waiting until its reply time-out.
            if (failure_.text.find("no reply within") != std::string::npos)
                error += " (quellinkd serves one client at a time: is another client connected to it?)";
            close();
            return false;
        }
        return true;
    }

    // Sends one request and checks the reply's header; `body` (when given)
    // reads the result.  A reply that cannot be trusted ends the connection.
    bool exchange(const Writer& w, ByteCursor* body = nullptr) {
        if (!connected_) {
            failure_ = {0, "the connection to quellinkd was lost; open the transport again"};
            return false;
        }
        const uint8_t* replyBytes = nullptr;
        uint32_t replyLength = 0;
        const auto& bytes = w.bytes();
        if (plugin_.command(bytes.data(), static_cast<uint32_t>(bytes.size()), &replyBytes, &replyLength) != 0)
            return linkLost(plugin_.lastErrorText());
        ByteCursor in(replyBytes, replyLength);
        uint8_t version = 0, status = 0;
        if (!in.readBytes(&version, 1) || !in.readBytes(&status, 1)) return linkLost("reply shorter than its header");
        if (version != kProtocolVersion)
            return linkLost("quellinkd speaks protocol version " + std::to_string(version) + ", this library version " +
                            std::to_string(kProtocolVersion) + "; use a matching quellinkd");
        if (status == static_cast<uint8_t>(Status::Refused)) return linkLost("quellinkd refused the request: " + readText(in));
        if (status == static_cast<uint8_t>(Status::Failed)) {
            uint32_t code = 0;
            if (!in.readU32(code)) return linkLost("failure reply without its code");
            failure_ = {static_cast<int>(code), "quellinkd: " + readText(in)};
            return false;
        }
        if (status != static_cast<uint8_t>(Status::Ok)) return linkLost("reply status " + std::to_string(status) + " unknown");
        if (body) *body = in;
        else if (!in.atEnd()) return linkLost("reply longer than expected");
        return true;
    }

    static std::string readText(ByteCursor& in) {
        uint16_t length = 0;
        std::string text;
        if (!in.readU16(length)) return "(no text)";
        text.resize(std::min<size_t>(length, in.remaining()));
        if (!in.readBytes(text.data(), text.size())) return "(no text)";
        return text;
    }

    bool linkLost(std::string why) {
        failure_ = {0, std::move(why)};
        close();
        return false;
    }

    bool readWords(uint16_t address, uint16_t count, uint16_t* words, bool verify) {
        for (uint32_t done = 0; done < count;) {
            const auto part = static_cast<uint16_t>(std::min<uint32_t>(count - done, kMaxBlockWords));
            ByteCursor body(nullptr, 0);
            if (!exchange(request(Op::ReadBlock).u16(static_cast<uint16_t>(address + done)).u16(part).u8(verify ? 1 : 0),
                          &body))
                return false;
            if (body.remaining() != 2u * part || !body.readWords(words + done, part))
                return linkLost("read reply of " + std::to_string(body.remaining()) + " bytes for " +
                                std::to_string(part) + " words");
            done += part;
        }
        return true;
    }

    bool writeWords(uint16_t address, uint16_t count, const uint16_t* words, bool verify) {
        for (uint32_t done = 0; done < count;) {
            const auto part = static_cast<uint16_t>(std::min<uint32_t>(count - done, kMaxBlockWords));
            Writer w = request(Op::WriteBlock);
            w.u16(static_cast<uint16_t>(address + done)).u16(part).u8(verify ? 1 : 0).words(words + done, part);
            if (!exchange(w)) return false;
            done += part;
        }
        return true;
    }

    bool runBatch(const std::vector<const SequenceStep*>& batch) {
        if (batch.empty()) return true;
        Writer w = request(Op::Sequence);
        w.u16(static_cast<uint16_t>(batch.size()));
        for (const SequenceStep* step : batch) {
            w.u8(step->write ? kSequenceWrite : kSequenceRead).u16(step->address).u16(step->count);
            if (step->write) w.words(step->words, step->count);
        }
        ByteCursor body(nullptr, 0);
        if (!exchange(w, &body)) return false;
        for (const SequenceStep* step : batch)
            if (!step->write && !body.readWords(step->words, step->count))
                return linkLost("sequence reply shorter than its reads");
        if (!body.atEnd()) return linkLost("sequence reply longer than its reads");
        return true;
    }

    int valueOf(Op op) {
        ByteCursor body(nullptr, 0);
        uint32_t value = 0;
        if (!exchange(request(op), &body)) return -1;
        if (!body.readU32(value) || !body.atEnd()) {
            linkLost("value reply does not decode");
            return -1;
        }
        return static_cast<int32_t>(value);
    }

    const Plugin& plugin_;
    bool connected_ = false;
    FailureDetail failure_;
};

using Scope = VariableScope;

const std::array<TransportVariable, 1> kRemoteVariables{{
    {"SPIREMOTEIP", "IPv4 address of the machine running quellinkd (port 10122)", "127.0.0.1", Scope::Connection},
}};

} // namespace

std::unique_ptr<Backend> openRemote(const TransportKind& kind, const Settings&, std::string& error) {
    const Plugin& p = plugin();
    if (!p.error.empty()) {
        error = std::string("Unable to open transport ") + kind.name + ": " + p.error;
        return nullptr;
    }
    return std::make_unique<RemoteBackend>(p);
}

bool enumerateRemote(const TransportKind&, std::vector<AdapterEntry>& adapters, std::string&) {
    adapters.clear();
    const Plugin& p = plugin();
    if (!p.error.empty()) return true;
    auto found = [](uint32_t port, const char* name, void* context) {
        static_cast<std::vector<AdapterEntry>*>(context)->push_back({port, name ? name : ""});
        return 0;
    };
    // No daemon answering at the default address lists nothing.
    p.enumeratePorts(found, &adapters);
    return true;
}

std::span<const TransportVariable> remoteVariables() { return kRemoteVariables; }

} // namespace quellink
