/*
 * Turns one request payload into one reply. handleRequest() decodes the bytes whole, fixes or
 * checks the connection's version, holds back all but the hello until a required token is proven,
 * then calls the executor from the table row whose decoder filled the Request. Executors rely on
 * the limits their decoders enforced and do not check them again. Bad news takes two forms: a
 * Failed reply, after which the connection goes on, and a refusal, whose text also makes the
 * server close it. The Session carries version, grant and challenge from one request to the next.
 */
#include "requests.h"

#include "quellink.h"
#include "quellink_client/transport_batches.h"

#include "bytes/byte_cursor.h"

#include <array>
#include <string_view>

namespace quellinkd {
namespace {

using namespace quellink::remote;
using benchkit::ByteCursor;

constexpr std::string_view kServerName = "quellinkd, one virtual DUT";

// The empty second member is what keeps the connection open, so Failed replies are wrapped here
// too; only refusal() fills it.
Handled ok(const Writer& w) {
    return {w.bytes(), {}};
}

// The transport's own failure text travels back to the client.
Handled failed(const Request& request) {
    const char* text = nullptr;
    const int code = quell_get_last_error(0, &text);
    return ok(reply(Status::Failed, request.version).u32(static_cast<uint32_t>(code)).text(text ? text : ""));
}

Handled status(const Request& request, int rc) {
    return rc == 0 ? ok(reply(Status::Ok, request.version)) : failed(request);
}

// `out` is sized before the bytes are known to be there, so the caller bounds `length` first: a
// name by its one-byte length (at most 255), a value by kMaxText.
bool readString(ByteCursor& in, size_t length, std::string& out) {
    out.assign(length, '\0');
    return in.readBytes(out.data(), length);
}

// Settings that name a file on the daemon's machine: the DUT writes its
// flash and EEPROM there, so a client could overwrite any file the daemon
// may write.
constexpr std::string_view kFileSettings[] = {"SIMFLASH", "SIMEEPROM"};

// Clients may change the link conditions and the DUT's identity, but no
// setting that names a file.
bool clientMaySet(std::string_view upperName) {
    // Both comparisons are exact, so the name must come in upper case; executeSetVariable() folds
    // it first.
    if (!upperName.starts_with("SIM")) return false;
    for (std::string_view file : kFileSettings)
        if (upperName == file) return false;
    return true;
}

// Field decoders: false when the fields do not decode (`malformed` may say
// more); every one reads to the end.

bool decodeHello(ByteCursor& in, Request& r, std::string&) {
    // A version 1 hello is the bare 2-byte header, so any byte after it makes the request
    // malformed.
    return r.version >= 2 ? decodeHelloRequest(in, r.hello) : in.atEnd();
}

bool decodeNone(ByteCursor& in, Request&, std::string&) {
    return in.atEnd();
}

bool decodeReadBlock(ByteCursor& in, Request& r, std::string& malformed) {
    uint8_t verify = 0;
    // The verify byte must be 0 or 1; any other value fails the decode rather than counting as
    // true.
    if (!in.readU16(r.address) || !in.readU16(r.count) || !in.readU8(verify) || verify > 1 || !in.atEnd()) return false;
    r.verify = verify == 1;
    // Checked here because executeReadBlock() allocates `count` words without a check of its own.
    // `malformed` comes in empty, so its being empty is the verdict.
    if (r.count > kMaxBlockWords) malformed = overLimit("read", r.count, "words", kMaxBlockWords);
    return malformed.empty();
}

bool decodeWriteBlock(ByteCursor& in, Request& r, std::string& malformed) {
    uint16_t count = 0;
    uint8_t verify = 0;
    if (!in.readU16(r.address) || !in.readU16(count) || !in.readU8(verify) || verify > 1) return false;
    r.verify = verify == 1;
    // Comes before the words are read, so a count over the limit gets its own text even when the
    // words themselves are cut short.
    if (count > kMaxBlockWords) {
        malformed = overLimit("write", count, "words", kMaxBlockWords);
        return false;
    }
    return readWordList(in, count, r.words) && in.atEnd();
}

bool decodeWriteSpace(ByteCursor& in, Request& r, std::string& malformed) {
    // The count is 32 bits wide here, 16 in a write block; the limit below has to come before
    // readWordList() sees it.
    uint32_t count = 0;
    if (!in.readU32(r.space) || !in.readU32(r.byteAddress) || !in.readU32(count)) return false;
    if (count > kMaxBlockWords) {
        malformed = overLimit("write space", count, "words", kMaxBlockWords);
        return false;
    }
    return readWordList(in, count, r.words) && in.atEnd();
}

bool decodeType(ByteCursor& in, Request& r, std::string&) {
    uint32_t type = 0;
    if (!in.readU32(type) || !in.atEnd()) return false;
    // The type travels as unsigned bits and is signed to the transport: 0xFFFFFFFF arrives as -1.
    r.value = static_cast<int32_t>(type);
    return true;
}

bool decodeProcessor(ByteCursor& in, Request& r, std::string& malformed) {
    if (!in.readU8(r.control) || !in.atEnd()) return false;
    // Keeps executeProcessor() inside its table of three functions, which it indexes with this
    // value unchecked.
    if (r.control > 2)
        malformed = "processor control " + std::to_string(r.control) + " (0 reset and stop, 1 go, 2 stop)";
    return malformed.empty();
}

bool decodeZqcmdInit(ByteCursor& in, Request& r, std::string&) {
    return in.readU16(r.doorbell) && in.readU16(r.commandBuffer) && in.atEnd();
}

bool decodeSetVariable(ByteCursor& in, Request& r, std::string& malformed) {
    uint8_t nameLength = 0;
    uint16_t valueLength = 0;
    // The order follows the wire: each length is read just before its text, and the value's is
    // held against kMaxText before the string is made.
    if (!in.readU8(nameLength) || !readString(in, nameLength, r.name) || !in.readU16(valueLength) ||
        valueLength > kMaxText || !readString(in, valueLength, r.text) || !in.atEnd())
        return false;
    // The transport reads both as C texts: a NUL would end the name early,
    // after the check had seen the whole of it.
    if (r.name.find('\0') != std::string::npos || r.text.find('\0') != std::string::npos)
        malformed = "set variable with a NUL byte in its name or value";
    return malformed.empty();
}

// Every count is checked against the bytes there (writes) or the limit
// (reads) before anything is allocated.
bool decodeSequence(ByteCursor& in, Request& r, std::string& malformed) {
    uint16_t count = 0;
    // An item takes at least 5 bytes (kind 1, address 2, count 2), so the bytes left bound the
    // resize below: with 12 left, a count of 2 passes this test and 3 fails it.
    if (!in.readU16(count) || count > in.remaining() / 5) return false;
    r.items.resize(count);
    // Reads and writes are summed apart, each over the whole sequence, so many small items cannot
    // exceed together what one block may hold. One item adds at most 65535 and the sums are tested
    // after each, so 32 bits do not overflow.
    uint32_t read = 0, written = 0;
    for (Request::Item& item : r.items) {
        uint8_t kind = 0;
        if (!in.readU8(kind) || !in.readU16(item.address) || !in.readU16(item.count)) return false;
        if (kind != kSequenceRead && kind != kSequenceWrite) return false;
        item.write = kind == kSequenceWrite;
        (item.write ? written : read) += item.count;
        if (read > kMaxBlockWords || written > kMaxBlockWords) {
            malformed = std::string("sequence ") + (item.write ? "writing" : "reading") + " more than " +
                        std::to_string(kMaxBlockWords) + " words";
            return false;
        }
        // A write's words follow its own 5 bytes directly, before the next item; a read has none.
        if (item.write && !readWordList(in, item.count, item.words)) return false;
    }
    return in.atEnd();
}

bool decodeCommandExchanges(ByteCursor& in, Request& r, std::string& malformed) {
    return decodeCommandExchangesRequest(in, r.exchanges, malformed);
}

bool decodeWriteSpaces(ByteCursor& in, Request& r, std::string& malformed) {
    return decodeWriteSpacesRequest(in, r.spaceWrites, malformed);
}

// Executors.

Handled executeHello(const Request& r, Session& session, const ServerIdentity& server) {
    // Version 1 gets the name alone, with no field for a challenge. When a token is required,
    // handleRequest() has refused such a client before this point.
    if (r.version < 2) return ok(reply(Status::Ok, r.version).text(kServerName));
    HelloReply answer;
    answer.serverName = kServerName;
    answer.instanceId = server.instanceId;
    if (server.asksToken()) {
        // A hello without a proof is not an error: its reply carries the challenge, and a second
        // hello on the same connection can bring the proof for it. A wrong proof is refused, which
        // ends the connection, so there is one try per challenge.
        if (r.hello.proof) {
            if (!server.token->accepts(session.challenge, *r.hello.proof))
                return refusal(
                    "access token proof does not match: the client's SPIREMOTETOKENFILE holds another token "
                    "than quellinkd's --token-file",
                    r.version);
            session.accessGranted = true;
        }
        // Taken from the session, not from this hello: once a proof was accepted, a later hello
        // without one still hears that no token is required.
        answer.tokenRequired = !session.accessGranted;
        answer.challenge = session.challenge;
    }
    return ok(helloReply(answer, r.version));
}

Handled executeReadBlock(const Request& r, Session&, const ServerIdentity&) {
    // decodeReadBlock() has held the count to kMaxBlockWords, which bounds this buffer and the
    // reply.
    std::vector<uint16_t> words(r.count);
    const int rc = r.verify ? quell_read_block_verify(r.address, r.count, words.data())
                            : quell_read_block(r.address, r.count, words.data());
    if (rc != 0) return failed(r);
    return ok(reply(Status::Ok, r.version).words(words.data(), r.count));
}

Handled executeWriteBlock(const Request& r, Session&, const ServerIdentity&) {
    // The cast loses nothing: decodeWriteBlock() read the count from a 16-bit field.
    const auto count = static_cast<uint16_t>(r.words.size());
    return status(r, r.verify ? quell_write_block_verify(r.address, count, r.words.data())
                              : quell_write_block(r.address, count, r.words.data()));
}

Handled executeWriteSpace(const Request& r, Session&, const ServerIdentity&) {
    // There is no plain variant to choose here: the request has no verify field, and the write
    // goes through the verifying call.
    return status(r, quell_writegp_block_verify(GenericPointer{r.space, r.byteAddress},
                                                static_cast<uint32_t>(r.words.size()), r.words.data()));
}

Handled executeSetCoreType(const Request& r, Session&, const ServerIdentity&) {
    return status(r, quell_set_core_type(r.value));
}
Handled executeSetProcType(const Request& r, Session&, const ServerIdentity&) {
    return status(r, quell_set_proc_type(r.value));
}
Handled executeSelectSubsystem(const Request& r, Session&, const ServerIdentity&) {
    return status(r, quell_subsystem_select_type(r.value));
}

// The transport function is a template argument, so that each instance has the plain signature the
// table needs. -1 is taken as failure; any other value goes back as its 32 bits.
template <int (*query)()>
Handled executeQuery(const Request& r, Session&, const ServerIdentity&) {
    const int value = query();
    if (value == -1) return failed(r);
    return ok(reply(Status::Ok, r.version).u32(static_cast<uint32_t>(value)));
}

Handled executeProcessor(const Request& r, Session&, const ServerIdentity&) {
    // The order is the wire's: 0 reset and stop, 1 go, 2 stop. Moving an entry changes what
    // clients' requests do.
    constexpr int (*kControls[3])() = {quell_xap_reset_and_stop, quell_xap_go, quell_xap_stop};
    return status(r, kControls[r.control]());
}

Handled executeZqcmdInit(const Request& r, Session&, const ServerIdentity&) {
    return status(r, quell_zqcmd_init(r.doorbell, r.commandBuffer));
}

Handled executeSetVariable(const Request& r, Session&, const ServerIdentity&) {
    // The folded copy serves the check alone; the transport is given the name as the client
    // spelled it. Only ASCII letters are folded, whatever the locale.
    std::string upper = r.name;
    for (char& c : upper)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // Answered as Failed without a refusal text, so the client keeps its connection and the DUT,
    // and the setting never reaches quell_setvar().
    if (!clientMaySet(upper))
        return ok(reply(Status::Failed, r.version)
                      .u32(8)
                      .text("quellinkd does not let clients set " + r.name +
                            " (only SIM* link and DUT settings, not SIMFLASH or SIMEEPROM, which name files; "
                            "the daemon's --flash-file and --eeprom-file keep its DUT's stores)"));
    return status(r, quell_setvar(r.name.c_str(), r.text.c_str()));
}

Handled executeSequence(const Request& r, Session&, const ServerIdentity&) {
    // One buffer per item, at the item's own index. A write leaves its buffer empty, so the loop
    // that builds the reply adds words for the reads alone, in the order of the items.
    std::vector<std::vector<uint16_t>> buffers(r.items.size());
    std::vector<quell_item> items(r.items.size());
    for (size_t i = 0; i < r.items.size(); ++i) {
        const Request::Item& item = r.items[i];
        if (item.write) {
            quell_makewrite(&items[i], item.address, item.count, item.words.data());
        } else {
            // Sized before its address is handed over; resizing it later could move the words away
            // from where quell_sequence() puts them.
            buffers[i].resize(item.count);
            quell_makeread(&items[i], item.address, item.count, buffers[i].data());
        }
    }
    if (quell_sequence(items.data(), static_cast<int>(items.size())) != 0) return failed(r);
    Writer out = reply(Status::Ok, r.version);
    for (const auto& words : buffers)
        out.words(words.data(), static_cast<uint32_t>(words.size()));
    return ok(out);
}

// The exchanges run beside the DUT, through the same transport operation a
// local caller uses; the reply carries the outcome, the failing exchange's
// response included.
Handled executeCommandExchanges(const Request& r, Session&, const ServerIdentity&) {
    const quellink::ExchangesOutcome outcome = quellink_client::runCommandExchanges(r.exchanges);
    constexpr uint32_t kAccessFailed = 4;  // the transport's code of a failed access
    // The size is known only after the exchanges have run, so this Failed reply does not mean that
    // nothing was carried out.
    if (outcome.last.response.size() > kMaxBlockWords)
        return ok(reply(Status::Failed, r.version)
                      .u32(kAccessFailed)
                      .text("response of " + std::to_string(outcome.last.response.size()) +
                            " words does not fit one reply (at most " + std::to_string(kMaxBlockWords) + ")"));
    return ok(commandExchangesReply(outcome, r.version));
}

Handled executeWriteSpaces(const Request& r, Session&, const ServerIdentity&) {
    std::vector<quellink::SpaceWrite> blocks;
    // By reference, because the blocks keep pointers into the request's word vectors; a copy made
    // for each pass would be gone before the write starts.
    for (const SpaceWriteWords& b : r.spaceWrites)
        blocks.push_back({b.space, b.byteAddress, static_cast<uint32_t>(b.words.size()), b.words.data()});
    SpacesWritten result;
    result.written = static_cast<uint16_t>(quellink_client::writeSpacesVerified(blocks));
    // A count short of the blocks is the sign of a failure, so the transport's error is asked for
    // only then. The reply carries how many were written in either case.
    if (result.written < blocks.size()) {
        const char* text = nullptr;
        result.code = static_cast<uint32_t>(quell_get_last_error(0, &text));
        result.text = text ? text : "";
    }
    return ok(writeSpacesReply(result, blocks.size(), r.version));
}

// One row of the table. `decode` sees neither session nor server, so whether a request is well
// formed does not depend on who sent it; `execute` runs only after `decode` returned true and the
// version and token were checked.
struct Operation {
    Op op;
    const char* name;
    uint8_t sinceVersion;
    bool (*decode)(ByteCursor& in, Request& request, std::string& malformed);
    Handled (*execute)(const Request& request, Session& session, const ServerIdentity& server);
};

// The size must equal the number of rows. With too large a size the surplus elements would be
// zeroed, and their null functions could be called for operation 0.
const std::array<Operation, 15> kOperations{{
    {Op::Hello, "hello", 1, decodeHello, executeHello},
    {Op::ReadBlock, "read block", 1, decodeReadBlock, executeReadBlock},
    {Op::WriteBlock, "write block", 1, decodeWriteBlock, executeWriteBlock},
    {Op::WriteSpace, "write space", 1, decodeWriteSpace, executeWriteSpace},
    {Op::SetCoreType, "set core type", 1, decodeType, executeSetCoreType},
    {Op::GetCoreType, "get core type", 1, decodeNone, executeQuery<quell_get_core_type>},
    {Op::SetProcType, "set processor type", 1, decodeType, executeSetProcType},
    {Op::Processor, "processor control", 1, decodeProcessor, executeProcessor},
    {Op::Stopped, "processor stopped", 1, decodeNone, executeQuery<quell_xap_stopped>},
    {Op::ZqcmdInit, "command channel", 1, decodeZqcmdInit, executeZqcmdInit},
    {Op::SelectSubsystem, "select subsystem", 1, decodeType, executeSelectSubsystem},
    {Op::SetVariable, "set variable", 1, decodeSetVariable, executeSetVariable},
    {Op::Sequence, "sequence", 1, decodeSequence, executeSequence},
    {Op::CommandExchanges, "command exchanges", 3, decodeCommandExchanges, executeCommandExchanges},
    {Op::WriteSpaces, "write spaces", 3, decodeWriteSpaces, executeWriteSpaces},
}};

// An operation newer than the request's version counts as unknown: "command exchanges" is found
// for version 3 but not for version 2.
const Operation* findOperation(uint8_t op, uint8_t version) {
    for (const Operation& operation : kOperations)
        if (static_cast<uint8_t>(operation.op) == op && operation.sinceVersion <= version) return &operation;
    return nullptr;
}

} // namespace

// `reason` must not be empty, since the server reads an empty refusal as leave to go on. The reply
// copies the text first; the move comes last.
Handled refusal(std::string reason, uint8_t version) {
    Handled h;
    h.reply = reply(Status::Refused, version).text(reason).bytes();
    h.refusal = std::move(reason);
    return h;
}

bool decodeRequest(const uint8_t* data, size_t size, Request& request, std::string& refused, uint8_t newestVersion) {
    ByteCursor in(data, size);
    uint8_t op = 0;
    // Clears what an earlier decode left, so fields the operation does not use hold their
    // defaults. The version is kept after a failure, for handleRequest() to choose the reply's
    // version by.
    request = Request{};
    if (!in.readU8(request.version) || !in.readU8(op)) {
        refused = "request shorter than its 2-byte header";
        return false;
    }
    // Comes before the operation is looked up, because which operations exist depends on the
    // version.
    if (request.version < kOldestServedVersion || request.version > newestVersion) {
        refused = "protocol version " + std::to_string(request.version) +
                  " is not served (this quellinkd speaks versions " + std::to_string(kOldestServedVersion) + " to " +
                  std::to_string(newestVersion) + ")";
        return false;
    }
    const Operation* operation = findOperation(op, request.version);
    if (operation == nullptr) {
        refused = "unknown operation " + std::to_string(op) + " in protocol version " + std::to_string(request.version);
        return false;
    }
    request.op = operation->op;
    std::string malformed;
    if (operation->decode(in, request, malformed)) return true;
    // Fields missing, or bytes left over: nothing is carried out.
    refused = !malformed.empty()
                  ? malformed
                  : std::string(operation->name) + " request of " + std::to_string(size) + " bytes does not decode";
    return false;
}

// The order of the checks matters: decode, version, token, then execution, so a request that fails
// any of them has not touched the DUT.
Handled handleRequest(const uint8_t* data, size_t size, Session& session, const ServerIdentity& server) {
    Request request;
    std::string refused;
    const bool decoded = decodeRequest(data, size, request, refused, server.newestVersion);
    // A refusal speaks the connection's version, else the request's when it
    // is served, else ours (which tells an old client what we speak).
    const bool served = request.version >= kOldestServedVersion && request.version <= server.newestVersion;
    // With newestVersion 3, a first request of version 9 is answered in version 3 and one of
    // version 2 in version 2; once the connection is fixed at 2, all its refusals speak 2.
    const uint8_t replyVersion =
        session.version != 0 ? session.version : served ? request.version : server.newestVersion;
    if (!decoded) return refusal(refused, replyVersion);
    // Only a request that decoded fixes the version; one refused above leaves it open.
    if (session.version == 0) session.version = request.version;
    if (request.version != session.version)
        return refusal("request of protocol version " + std::to_string(request.version) +
                           " on a connection of version " + std::to_string(session.version),
                       session.version);
    // The grant belongs to the connection and is set by executeHello(), so hellos have to pass
    // this gate without it.
    if (server.asksToken() && !session.accessGranted) {
        if (request.version < 2)
            return refusal(
                "this quellinkd requires an access token, which clients of protocol version 1 cannot give "
                "(use a newer client, with SPIREMOTETOKENFILE)",
                request.version);
        if (request.op != Op::Hello)
            return refusal(
                "this quellinkd requires an access token: the hello must carry its proof before any other "
                "request (client: set SPIREMOTETOKENFILE)",
                request.version);
    }
    // Cannot be null: decodeRequest() found the same row by the same operation and version.
    return findOperation(static_cast<uint8_t>(request.op), request.version)->execute(request, session, server);
}

} // namespace quellinkd
