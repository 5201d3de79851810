#include "remote_transport.h"

#include "quellink_testing.h"
#include "settings.h"

#include "bytes/byte_cursor.h"
#include "netspan.h"
#include "wire/access_token.h"
#include "wire/batch_requests.h"
#include "wire/remote_protocol.h"
#include "wire/remote_settings.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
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
    decltype(&spifns_reconnect) reconnect = nullptr;
    decltype(&spifns_remote_cmd) command = nullptr;
    decltype(&spifns_remote_cmd_within) commandWithin = nullptr;
    decltype(&spifns_close) close = nullptr;
    decltype(&spifns_get_last_error) lastError = nullptr;
    decltype(&spifns_enumerate_ports) enumeratePorts = nullptr;
    // Requests sent through the plug-in by this process (test seam).
    mutable std::atomic<uint64_t> requests{0};

    // Needs lastError to be resolved, so it may be used only on a plug-in whose error text is
    // empty.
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
    // Looks up which loaded file contains this function's own address. If that fails, or the path
    // has no slash, the current directory is used.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || info.dli_fname == nullptr) return ".";
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

void loadPlugin(Plugin& plugin) {
    const std::string folder = ownFolder();
    std::string tried;
    for (const std::string& path : {folder + "/libnetspan.so", folder + "/../lib/libnetspan.so"}) {
        plugin.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (plugin.handle) break;
        tried += (tried.empty() ? "" : ", ") + path;
    }
    if (!plugin.handle) {
        plugin.error = "remote plug-in libnetspan.so not found (looked for " + tried + ")";
        return;
    }
    auto find = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(plugin.handle, name));
        if (!function && plugin.error.empty()) plugin.error = std::string("remote plug-in lacks ") + name;
    };
    find(plugin.sequence, "spifns_sequence");
    find(plugin.reconnect, "spifns_reconnect");
    find(plugin.command, "spifns_remote_cmd");
    find(plugin.commandWithin, "spifns_remote_cmd_within");
    find(plugin.close, "spifns_close");
    find(plugin.lastError, "spifns_get_last_error");
    find(plugin.enumeratePorts, "spifns_enumerate_ports");
}

// Loaded on first use and kept for the life of the process, as the
// plug-in's connection is process-wide.
const Plugin& plugin() {
    static Plugin instance;
    [[maybe_unused]] static const bool loaded = (loadPlugin(instance), true);
    return instance;
}

using Scope = VariableScope;

// Where the daemon is, how long to wait for it, and the token it asks for:
// the values of the REMOTE settings (their defaults from the table).
struct Link {
    std::string address;
    std::string port;
    std::string connectTimeout;
    std::string wait;
    std::string tokenFile;

    std::string where() const { return "SPIREMOTEIP=" + address + " port " + port; }
};

// A REMOTE setting: its row of the variables table (the values it takes
// among them), the check of a value, the field of the link it sets, and
// whether a new value makes a new connection.
struct RemoteVariable {
    TransportVariable variable;
    bool (*check)(const std::string& value);
    std::string Link::*field;
    bool reconnects = false;
};

template <uint32_t kMinMs, uint32_t kMaxMs>
bool checkSeconds(const std::string& value) {
    uint32_t ms = 0;
    return parseSeconds(value, kMinMs, kMaxMs, ms);
}

bool checkPort(const std::string& value) {
    uint16_t port = 0;
    return parsePort(value, 1, port);
}

bool checkAddress(const std::string& value) { return !value.empty(); }

bool anyFile(const std::string&) { return true; }

// Each row: name, meaning, default, scope, the values its check accepts.
const std::array<RemoteVariable, 5> kRemoteVariables{{
    {{"SPIREMOTEIP", "the machine running quellinkd", "127.0.0.1", Scope::Connection,
      "an IPv4 address, or a host name (looked up once per open, IPv4)"},
     checkAddress, &Link::address, true},
    {{"SPIREMOTEPORT", "TCP port of quellinkd there: one quellinkd per DUT, each on its own port", "10122",
      Scope::Connection, "a port from 1 to 65535"},
     checkPort, &Link::port, true},
    {{"SPIREMOTETIMEOUT", "seconds a connect to quellinkd may take before the open fails", "5", Scope::Connection,
      "seconds from 0.001 to 600, fractions allowed"},
     checkSeconds<1, 600 * 1000>, &Link::connectTimeout},
    {{"SPIREMOTEWAIT",
      "seconds to wait while quellinkd serves its DUT to another client; 0 fails at once, saying who has it", "0",
      Scope::Connection, "seconds from 0 to 3600, fractions allowed"},
     checkSeconds<0, kMaxWaitMs>, &Link::wait},
    {{"SPIREMOTETOKENFILE",
      "file holding the access token that quellinkd --token-file asks for (the token itself is never shown); empty: "
      "none",
      "", Scope::Connection, "the path of a regular file of at most 4 KiB, or empty"},
     anyFile, &Link::tokenFile},
}};

const std::array<TransportVariable, kRemoteVariables.size()> kRemoteVariableInfo = variableRows(kRemoteVariables);

const RemoteVariable* findRemoteVariable(std::string_view upperName) {
    for (const RemoteVariable& variable : kRemoteVariables)
        if (upperName == variable.variable.name) return &variable;
    return nullptr;
}

// How a request fared: answered, ended by the server (before the request
// was carried out), or left without a reply to trust.
enum class Sent { Replied, ClosedByServer, Broken };

// How long quellinkd may go on starting the exchanges of one request, so
// that its reply comes in bounded time; a long batch takes more requests.
constexpr uint32_t kFarStartWithinMs = 10000;
// What a reply may take beyond the work asked for: the plug-in's usual wait.
constexpr uint32_t kReplySlackMs = 30000;

// The items from `next` on that one request carries: at least one, then as
// many as keep it within the message and word limits.  `alone` says that the
// first one by itself exceeds them.
struct RequestRun {
    size_t end;
    bool alone;
};
template <class Item, class BytesOf, class WordsOf>
RequestRun requestRun(std::span<const Item> items, size_t next, size_t headerBytes, BytesOf bytesOf, WordsOf wordsOf) {
    size_t end = next, bytes = headerBytes, words = 0;
    for (; end < items.size() && end - next < 0xFFFF; ++end) {
        const size_t itemBytes = bytesOf(items[end]), itemWords = wordsOf(items[end]);
        if (end > next && (bytes + itemBytes > kMaxMessage || words + itemWords > kMaxBlockWords)) break;
        bytes += itemBytes;
        words += itemWords;
    }
    return {end, bytes > kMaxMessage || words > kMaxBlockWords};
}

// The longest one exchange with this timing can take: four waits for a
// state (each up to every signal's time-out, and as long again when
// reproducible) and the wait for the response.
uint32_t longestExchangeMs(const ExchangeTiming& t) {
    const uint64_t wait = (uint64_t{t.signalAttempts} + 1) * (uint64_t{t.stateTimeoutMs} + 1);
    const uint64_t total = 4 * wait + t.responseTimeoutMs;
    return static_cast<uint32_t>(std::min<uint64_t>(total, NETSPAN_MAX_REPLY_MS));
}

class RemoteBackend final : public Backend {
public:
    explicit RemoteBackend(const Plugin& p) : plugin_(p) {
        for (const RemoteVariable& variable : kRemoteVariables) link_.*variable.field = variable.variable.defaultValue;
    }
    ~RemoteBackend() override { close(); }

    bool open(const Items& items, std::string& error) override {
        for (const auto& [name, value] : items)
            if (const RemoteVariable* variable = findRemoteVariable(name))
                if (!setLinkVariable(*variable, value, error)) return false;
        if (!loadToken(error) || !connect(error)) return false;
        for (const auto& [name, value] : items) {
            if (!name.starts_with("SIM")) continue;
            if (!sendSetting(name, value, error, true)) {
                close();
                return false;
            }
        }
        return true;
    }

    void close() override {
        // The flag makes repeated calls harmless, which matters because the destructor, linkLost
        // and the failure paths all end up here.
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
            if (!exchangeForNothing(w)) return false;
            done += part;
        }
        return true;
    }

    bool setCoreType(int type) override {
        return exchangeForNothing(request(Op::SetCoreType).u32(static_cast<uint32_t>(type)));
    }
    int coreType() override { return valueOf(Op::GetCoreType); }
    bool setProcType(int type) override {
        return exchangeForNothing(request(Op::SetProcType).u32(static_cast<uint32_t>(type)));
    }
    bool processor(ProcessorOp op) override {
        const uint8_t which = op == ProcessorOp::ResetAndStop ? 0 : op == ProcessorOp::Go ? 1 : 2;
        return exchangeForNothing(request(Op::Processor).u8(which));
    }
    int stopped() override { return valueOf(Op::Stopped); }
    bool zqcmdInit(uint16_t doorbell, uint16_t commandBuffer) override {
        return exchangeForNothing(request(Op::ZqcmdInit).u16(doorbell).u16(commandBuffer));
    }
    bool selectSubsystem(int type) override {
        return exchangeForNothing(request(Op::SelectSubsystem).u32(static_cast<uint32_t>(type)));
    }

    // SIM* settings belong to the far DUT; a new address or port makes a
    // new connection, the other REMOTE settings serve the next one.
    bool setVariable(const std::string& name, const std::string& value, std::string& error) override {
        if (const RemoteVariable* variable = findRemoteVariable(name)) {
            if (!setLinkVariable(*variable, value, error)) return false;
            if (variable->field == &Link::tokenFile) return loadToken(error);
            if (!variable->reconnects) return true;
            close();
            return connect(error) && replaySettings(error);
        }
        if (!name.starts_with("SIM")) return true;
        return sendSetting(name, value, error, true);
    }

    FailureDetail failureDetail() const override { return failure_; }

    // From version 3 on, as many exchanges per request as fit; quellinkd
    // runs them beside its DUT.  An older quellinkd gets the chain.
    ExchangesOutcome runExchanges(const CommandExchanges& batch, WordAccess& chain) override {
        if (version_ < 3) return Backend::runExchanges(batch, chain);
        failure_ = {};
        const std::span<const CommandExchange> all = batch.exchanges;
        const uint32_t startWithin =
            batch.startWithinMs == 0 ? kFarStartWithinMs : std::min(batch.startWithinMs, kFarStartWithinMs);
        const uint32_t replyWait = std::min<uint64_t>(
            uint64_t{startWithin} + longestExchangeMs(batch.timing) + kReplySlackMs, NETSPAN_MAX_REPLY_MS);
        ExchangesOutcome outcome;
        size_t next = 0;
        while (next < all.size()) {
            const RequestRun run = requestRun(
                all, next, kExchangesRequestHeaderBytes, [](const CommandExchange& e) { return encodedSize(e); },
                [](const CommandExchange& e) { return e.request.size(); });
            const size_t end = run.end;
            const std::span<const CommandExchange> part = all.subspan(next, end - next);
            ExchangesOutcome done;
            if (run.alone) {
                // Too large for one request: this one goes as the chain.
                CommandExchanges alone{batch.stateWord, batch.doorbell, batch.timing, batch.startWithinMs,
                                       {part.begin(), part.end()}};
                done = Backend::runExchanges(alone, chain);
            } else {
                ByteCursor body(nullptr, 0);
                std::string problem;
                if (!exchange(commandExchangesRequest(batch, part, startWithin, version_), body, true, replyWait) ||
                    !decodeCommandExchangesReply(body, done, problem) || done.completed > part.size()) {
                    if (failure_.text.empty())
                        linkLost(problem.empty() ? "command exchanges reply for more exchanges than sent" : problem);
                    outcome.last = {};
                    outcome.last.result = ExchangeResult::AccessFailed;
                    outcome.last.step = ExchangeStep::EndBefore;
                    return outcome;
                }
            }
            outcome.completed = next + done.completed;
            outcome.last = std::move(done.last);
            if (done.completed < part.size()) {
                // Out of time for this request, not for the caller: go on.
                if (outcome.last.result == ExchangeResult::NotStarted && batch.startWithinMs == 0) {
                    next = outcome.completed;
                    continue;
                }
                return outcome;
            }
            next = end;
        }
        return outcome;
    }

    bool runsSpaceBatches() const override { return version_ >= 3; }
    // As many blocks per request as fit; a block too large for one request
    // goes alone, split like any verified space write.
    size_t writeSpaceBatch(std::span<const SpaceWrite> blocks) override {
        failure_ = {};
        size_t next = 0;
        while (next < blocks.size()) {
            const RequestRun run = requestRun(
                blocks, next, kWriteSpacesRequestHeaderBytes, [](const SpaceWrite& w) { return encodedSize(w); },
                [](const SpaceWrite& w) { return size_t{w.count}; });
            const size_t end = run.end;
            if (run.alone) {
                const SpaceWrite& b = blocks[next];
                if (!writeSpaceVerified(b.space, b.byteAddress, b.count, b.words)) return next;
                ++next;
                continue;
            }
            const std::span<const SpaceWrite> part = blocks.subspan(next, end - next);
            ByteCursor body(nullptr, 0);
            SpacesWritten result;
            std::string problem;
            if (!exchange(writeSpacesRequest(part, version_), body)) return next;
            if (!decodeWriteSpacesReply(body, part.size(), result, problem)) {
                linkLost(problem);
                return next;
            }
            if (result.written < part.size()) {
                failure_ = {static_cast<int>(result.code), "quellinkd: " + result.text};
                return next + result.written;
            }
            next = end;
        }
        return blocks.size();
    }

    bool runsSequences() const override { return true; }
    // Packs consecutive steps into requests that fit; a step too large for
    // one request runs alone, split like any block.
    bool runSequence(const std::vector<SequenceStep>& steps) override {
        std::vector<const SequenceStep*> batch;
        size_t requestBytes = 4, readWordCount = 0, writtenWordCount = 0;
        for (const SequenceStep& step : steps) {
            const size_t stepBytes = 5 + (step.write ? 2u * step.count : 0u);
            const size_t stepRead = step.write ? 0 : step.count;
            const size_t stepWritten = step.write ? step.count : 0;
            const bool fitsAlone =
                stepBytes + 4 <= kMaxMessage && stepRead <= kMaxBlockWords && stepWritten <= kMaxBlockWords;
            const bool fitsBatch = requestBytes + stepBytes <= kMaxMessage &&
                                   readWordCount + stepRead <= kMaxBlockWords &&
                                   writtenWordCount + stepWritten <= kMaxBlockWords && batch.size() < 0xFFFF;
            if (!fitsAlone || !fitsBatch) {
                if (!runBatch(batch)) return false;
                batch.clear();
                requestBytes = 4;
                readWordCount = writtenWordCount = 0;
            }
            if (!fitsAlone) {
                const bool done = step.write ? writeWords(step.address, step.count, step.words, false)
                                             : readWords(step.address, step.count, step.words, false);
                if (!done) return false;
                continue;
            }
            batch.push_back(&step);
            requestBytes += stepBytes;
            readWordCount += stepRead;
            writtenWordCount += stepWritten;
        }
        return runBatch(batch);
    }

private:
    // A request of the connection's protocol version.
    Writer request(Op op) const { return remote::request(op, version_); }

    bool unsupported(const char* what) {
        // Code 0 leaves the error code chosen by the export in place and adds just the text.
        failure_ = {0, std::string(what) + " is not carried by the REMOTE transport"};
        return false;
    }

    bool setLinkVariable(const RemoteVariable& variable, const std::string& value, std::string& error) {
        if (!variable.check(value)) {
            error = std::string(variable.variable.name) + "='" + value + "' is not " + variable.variable.accepted;
            return false;
        }
        link_.*variable.field = value;
        return true;
    }

    bool loadToken(std::string& error) {
        token_ = AccessToken();
        if (link_.tokenFile.empty()) return true;
        std::string warning;
        if (!AccessToken::load(link_.tokenFile, token_, error, warning)) {
            error = "SPIREMOTETOKENFILE: " + error;
            return false;
        }
        // The library has no other channel for a warning than stderr.
        if (!warning.empty()) std::fprintf(stderr, "quellink: warning: %s\n", warning.c_str());
        return true;
    }

    // Connects to the link's daemon and greets it.
    bool connect(std::string& error) {
        const spifns_sequence_item items[4] = {
            {SPIFNS_SET_VARIABLE, "SPIREMOTEPORT", link_.port.c_str()},
            {SPIFNS_SET_VARIABLE, "SPIREMOTETIMEOUT", link_.connectTimeout.c_str()},
            {SPIFNS_SET_VARIABLE, "SPIREMOTEWAIT", link_.wait.c_str()},
            {SPIFNS_SET_VARIABLE, "SPIREMOTEIP", link_.address.c_str()},
        };
        if (plugin_.sequence(items, 4) != 0) {
            error = "no quellinkd reached at " + link_.where() + " (" + plugin_.lastErrorText() +
                    "); is quellinkd running there?";
            return false;
        }
        connected_ = true;
        version_ = kProtocolVersion;
        if (!greet(error)) {
            close();
            return false;
        }
        return true;
    }

    // The hello: the peer is a quellinkd that speaks our version or an
    // older one we still speak (then the connection speaks that), and lets
    // us in (proving the token when it asks for one).  Sets the instance id.
    bool greet(std::string& error) {
        HelloRequest hello;
        uint32_t waitMs = 0;
        (void)parseSeconds(link_.wait, 0, kMaxWaitMs, waitMs);  // checked when set
        hello.waitMs = waitMs;
        HelloReply answer;
        uint8_t older = 0;
        if (!helloRound(hello, answer, error, &older)) {
            if (older == 0) return false;
            // It refused our version and closed the connection: a new one
            // speaks its version.
            plugin_.close();
            if (plugin_.reconnect() != 0) {
                error = "quellinkd at " + link_.where() + " speaks protocol version " + std::to_string(older) +
                        "; connecting again in that version failed (" + plugin_.lastErrorText() + ")";
                return false;
            }
            version_ = older;
            if (!helloRound(hello, answer, error)) return false;
        }
        if (answer.tokenRequired) {
            if (token_.empty()) {
                error = "quellinkd at " + link_.where() +
                        " requires an access token: set SPIREMOTETOKENFILE to a file " + "that holds it";
                return false;
            }
            hello.proof = token_.proofFor(answer.challenge);
            if (!helloRound(hello, answer, error)) return false;
            if (answer.tokenRequired) {
                error = "quellinkd at " + link_.where() + " asked for the access token again after its proof";
                return false;
            }
        }
        instanceId_ = answer.instanceId;
        return true;
    }

    // `older`, when given, receives the version of a server that refused
    // ours for an older one this client speaks too.
    bool helloRound(const HelloRequest& hello, HelloReply& answer, std::string& error, uint8_t* older = nullptr) {
        Reply reply;
        std::string why;
        const Sent sent = roundTrip(helloRequest(hello, version_), reply, why);
        if (sent == Sent::Replied && reply.status == Status::Refused) {
            if (older != nullptr && reply.version < version_ && reply.version >= kOldestSpokenVersion) {
                *older = reply.version;
                return false;
            }
            error = "quellinkd at " + link_.where() + " refused the connection: " + reply.text;
            if (reply.version < kOldestSpokenVersion)
                error += " (it speaks protocol version " + std::to_string(reply.version) + ", this library versions " +
                         std::to_string(kOldestSpokenVersion) + " to " + std::to_string(kProtocolVersion) +
                         ": use a newer quellinkd)";
            return false;
        }
        if (sent == Sent::Replied && reply.status == Status::Ok && decodeHelloReply(reply.body, answer, why))
            return true;
        if (sent == Sent::Replied && reply.status == Status::Failed) why = "hello failed: " + reply.text;
        error = "the peer at " + link_.where() + " did not answer as quellinkd: " + why;
        // A quellinkd of version 1 keeps a new client waiting silently while
        // it serves another one, until the reply time-out.
        if (why.find("no reply within") != std::string::npos)
            error += " (quellinkd serves one client at a time: is another client connected to it?)";
        return false;
    }

    // Sends one request and reads its reply's header.  The plug-in finds
    // bytes that wait unread before a request: the server's parting notice
    // (it closed the connection) or a stale reply (the stream is out of
    // step); the request then was not sent.
    // `replyWaitMs`: how long the reply may take, 0 the plug-in's usual.
    Sent roundTrip(const Writer& w, Reply& reply, std::string& why, uint32_t replyWaitMs = 0) {
        const uint8_t* replyBytes = nullptr;
        uint32_t replyLength = 0;
        const auto& bytes = w.bytes();
        const auto size = static_cast<uint32_t>(bytes.size());
        ++plugin_.requests;
        const int rc = replyWaitMs == 0
                           ? plugin_.command(bytes.data(), size, &replyBytes, &replyLength)
                           : plugin_.commandWithin(bytes.data(), size, replyWaitMs, &replyBytes, &replyLength);
        if (rc != 0) {
            const int code = plugin_.lastError(0, nullptr);
            if (code != NETSPAN_CLOSED_BY_PEER && code != NETSPAN_OUT_OF_STEP) {
                why = plugin_.lastErrorText();
                return Sent::Broken;
            }
            std::string ignored;
            if (replyLength > 0 && decodeReply(replyBytes, replyLength, version_, reply, ignored) &&
                reply.status == Status::Closing) {
                why = reply.text;
                return Sent::ClosedByServer;
            }
            if (code == NETSPAN_CLOSED_BY_PEER) {
                why.clear();
                return Sent::ClosedByServer;
            }
            why = "reply stream out of step (" + plugin_.lastErrorText() + ")";
            return Sent::Broken;
        }
        if (!decodeReply(replyBytes, replyLength, version_, reply, why)) return Sent::Broken;
        // A notice that crossed the request: the server did not carry it out.
        if (reply.status == Status::Closing) {
            why = reply.text;
            return Sent::ClosedByServer;
        }
        return Sent::Replied;
    }

    // One request with its reply's body in `body`, valid until the next
    // request.  When the server has closed the connection, connects once
    // more to the same daemon instance, restores the settings and sends the
    // request again.  A reply that cannot be trusted ends the connection.
    bool exchange(const Writer& w, ByteCursor& body, bool mayReconnect = true, uint32_t replyWaitMs = 0) {
        if (!connected_) {
            failure_ = {0, "the connection to quellinkd was lost; open the transport again"};
            return false;
        }
        Reply reply;
        std::string why;
        Sent sent = roundTrip(w, reply, why, replyWaitMs);
        if (sent == Sent::ClosedByServer) {
            const std::string closed = "quellinkd at " + link_.where() + " closed the connection (" +
                                       (why.empty() ? "without saying why: killed, or the network broke" : why) + ")";
            std::string error;
            if (!mayReconnect || !reconnect(closed, error)) return linkLost(mayReconnect ? error : closed);
            sent = roundTrip(w, reply, why, replyWaitMs);
            if (sent == Sent::ClosedByServer)
                return linkLost(closed + "; it closed the new connection too (" + why + ")");
        }
        if (sent == Sent::Broken) return linkLost(why);
        if (reply.status == Status::Refused) return linkLost("quellinkd refused the request: " + reply.text);
        if (reply.status == Status::Failed) {
            failure_ = {static_cast<int>(reply.code), "quellinkd: " + reply.text};
            return false;
        }
        body = reply.body;
        return true;
    }

    bool exchangeForNothing(const Writer& w, bool mayReconnect = true) {
        ByteCursor body(nullptr, 0);
        std::string problem;
        if (!exchange(w, body, mayReconnect)) return false;
        return decodeNothing(body, problem) || linkLost(problem);
    }

    // Carries on after the server closed the connection (an idle client is
    // dropped to free the DUT for others), but only with the same daemon:
    // a restarted one has a DUT that starts afresh, which the caller must know.
    bool reconnect(const std::string& closed, std::string& error) {
        plugin_.close();
        if (plugin_.reconnect() != 0) {
            error = closed + "; no quellinkd answers there now (" + plugin_.lastErrorText() + ")";
            return false;
        }
        const uint64_t instance = instanceId_;
        std::string why;
        if (!greet(why)) {
            error = closed + "; connecting again failed: " + why;
            return false;
        }
        if (instanceId_ != instance) {
            error = closed +
                    "; quellinkd was restarted since, so its DUT started afresh: open the transport again "
                    "and set the DUT up anew";
            return false;
        }
        if (!replaySettings(why)) {
            error = closed + "; connected again, but " + why;
            return false;
        }
        return true;
    }

    bool replaySettings(std::string& error) {
        const auto settings = simSettings_;
        simSettings_.clear();
        for (const auto& [name, value] : settings)
            if (!sendSetting(name, value, error, false)) return false;
        return true;
    }

    // A SIM* setting for the far DUT; kept, so that a new connection gets it too.
    bool sendSetting(const std::string& name, const std::string& value, std::string& error, bool mayReconnect) {
        if (name.size() > 255 || value.size() > kMaxText) {
            error = name + ": name or value too long for the remote DUT";
            return false;
        }
        Writer w = request(Op::SetVariable);
        w.u8(static_cast<uint8_t>(name.size()));
        w.raw(name.data(), name.size());
        w.text(value);
        if (!exchangeForNothing(w, mayReconnect)) {
            error = name + "=" + value + ": " + failure_.text;
            return false;
        }
        simSettings_.emplace_back(name, value);
        return true;
    }

    // Returns false so that callers can return its result directly. The object itself stays, and
    // connecting again takes a new open or a new SPIREMOTEIP.
    bool linkLost(std::string why) {
        failure_ = {0, std::move(why)};
        close();
        return false;
    }

    bool readWords(uint16_t address, uint16_t count, uint16_t* words, bool verify) {
        for (uint32_t done = 0; done < count;) {
            const auto part = static_cast<uint16_t>(std::min<uint32_t>(count - done, kMaxBlockWords));
            ByteCursor body(nullptr, 0);
            std::string problem;
            if (!exchange(
                    request(Op::ReadBlock).u16(static_cast<uint16_t>(address + done)).u16(part).u8(verify ? 1 : 0),
                    body))
                return false;
            if (!decodeWords(body, words + done, part, problem)) return linkLost("read " + problem);
            done += part;
        }
        return true;
    }

    bool writeWords(uint16_t address, uint16_t count, const uint16_t* words, bool verify) {
        for (uint32_t done = 0; done < count;) {
            const auto part = static_cast<uint16_t>(std::min<uint32_t>(count - done, kMaxBlockWords));
            Writer w = request(Op::WriteBlock);
            w.u16(static_cast<uint16_t>(address + done)).u16(part).u8(verify ? 1 : 0).words(words + done, part);
            if (!exchangeForNothing(w)) return false;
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
        if (!exchange(w, body)) return false;
        for (const SequenceStep* step : batch)
            if (!step->write && !body.readWords(step->words, step->count))
                return linkLost("sequence reply shorter than its reads");
        if (!body.atEnd()) return linkLost("sequence reply longer than its reads");
        return true;
    }

    int valueOf(Op op) {
        ByteCursor body(nullptr, 0);
        int32_t value = 0;
        std::string problem;
        if (!exchange(request(op), body)) return -1;
        if (!decodeValue(body, value, problem)) {
            linkLost(problem);
            return -1;
        }
        return value;
    }

    const Plugin& plugin_;
    bool connected_ = false;
    FailureDetail failure_;
    Link link_;
    AccessToken token_;
    uint64_t instanceId_ = 0;
    uint8_t version_ = kProtocolVersion;  // the connection's: ours, or an older quellinkd's
    // The SIM* settings sent on this open, in order: a new connection gets them again.
    std::vector<std::pair<std::string, std::string>> simSettings_;
};

} // namespace

std::unique_ptr<Backend> openRemote(const TransportKind& kind, const Settings&, std::string& error) {
    // Only the plug-in is needed at this point. The address arrives later with the items given to
    // open, so the settings are not used here.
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
    // A missing plug-in counts as having no adapters and not as an error, so listing devices works
    // on machines without it.
    if (!p.error.empty()) return true;
    // The lambda captures nothing, so it converts to the plain function pointer the plug-in takes;
    // the vector reaches it through the context pointer.
    auto found = [](uint32_t port, const char* name, void* context) {
        static_cast<std::vector<AdapterEntry>*>(context)->push_back({port, name ? name : ""});
        return 0;
    };
    // No daemon answering at 127.0.0.1 lists nothing.
    p.enumeratePorts(found, &adapters);
    return true;
}

uint64_t testing::remoteRequests() { return plugin().requests; }

std::span<const TransportVariable> remoteVariables() {
    return kRemoteVariableInfo;
}

} // namespace quellink
