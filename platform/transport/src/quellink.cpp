// The quell_* exports: one open transport per process behind the Backend
// interface, with the verified operations, sequences, variables, the lock
// and the last-error text written once above the back ends.
#include "quellink.h"
#include "quellink_testing.h"

#include "backend.h"
#include "batch_records.h"
#include "exchange_chain.h"
#include "settings.h"
#include "transport_kinds.h"
#include "transport_lock.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

// Callers step through arrays of these structs with their own compiled layout, so a field added or
// widened must stop the build here. Otherwise the second and later entries would be read at the
// wrong offset.
static_assert(sizeof(quell_device_entry) == 32, "enumerate entries are 32 octets in 64-bit programs");
static_assert(sizeof(quell_item) == 24, "sequence items are 24 octets in 64-bit programs");

namespace quellink {
namespace {

constexpr int kVersion = 0x104;
// Neither kind is 0, so an item that was only zero-filled is rejected by quell_sequence instead of
// running as a read.
constexpr uint32_t kItemRead = 1;
constexpr uint32_t kItemWrite = 2;

// Codes returned by quell_get_last_error.
enum ErrorCode {
    // quell_get_last_error can also return values outside this list, because addDetail replaces
    // the code with a nonzero one supplied by the back end.
    kNoError = 0,
    kBadSettings = 1,
    kUnavailable = 2,
    kNotOpen = 3,
    kAccessFailed = 4,
    kVerifyFailed = 5,
    kBadArgument = 6,
    kLockNotHeld = 7,
    kBadVariable = 8,
};

struct Library {
    std::mutex mutex; // guards every member; never held while waiting for the transport lock
    std::unique_ptr<Backend> backend; // set while open
    Variables variables;
    Items pending; // variables set while closed, handed to the next open
    int errorCode = kNoError;
    char errorText[512] = "No error";
    int version = kVersion;          // what quell_get_version reports (test seam)
    std::string lastSettings = "(none)"; // settings text of the latest quell_open (test seam)
    std::vector<testing::SequenceItem> lastSequence; // items of the latest quell_sequence (test seam)
    bool exchangesAsChain = false; // command exchanges as single accesses whatever the back end (test seam)

    // Call with the mutex held. The format attribute counts the implicit this as argument 1, hence
    // 3 and 4. Text longer than 511 characters is cut, and the buffer stays terminated.
    void fail(int code, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(errorText, sizeof errorText, format, args);
        va_end(args);
        errorCode = code;
    }
    // Passing the text through "%s" keeps a percent sign in a settings string or file name from
    // being taken as a conversion.
    void fail(int code, const std::string& text) { fail(code, "%s", text.c_str()); }

    // Adds what the back end knows about its failure (the far side's text
    // and code over REMOTE) to the text just recorded.
    void addDetail(const Backend& from) {
        // This appends to errorText, so fail must have run first. A detail without text is dropped
        // together with its code; a detail with text but code 0 keeps the code that fail recorded.
        const FailureDetail detail = from.failureDetail();
        if (detail.text.empty()) return;
        // The used length is at most 511, so at least one octet is left for the terminator and the
        // size passed on cannot wrap below zero.
        const size_t used = std::strlen(errorText);
        std::snprintf(errorText + used, sizeof errorText - used, ": %s", detail.text.c_str());
        if (detail.code != 0) errorCode = detail.code;
    }

    // The back end, or nullptr after recording that `operation` found the
    // transport closed.
    Backend* open(const char* operation) {
        // The caller must keep the mutex for as long as it uses the returned pointer, since
        // quell_close on another thread would destroy the back end.
        if (!backend) fail(kNotOpen, "%s: transport not open", operation);
        return backend.get();
    }
};

// Built on first use, so an export called during another file's static initialisation still finds
// a constructed object.
Library& library() {
    static Library instance;
    return instance;
}

// Kept outside Library so that a thread waiting here does not hold the mutex that the other
// exports need.
TransportLock& transportLock() {
    static TransportLock instance;
    return instance;
}

using Guard = std::lock_guard<std::mutex>;

bool hasBuffer(Library& lib, const char* operation, uint32_t count, const void* words) {
    if (count > 0 && !words) {
        lib.fail(kBadArgument, "%s: no word buffer for %u words", operation, count);
        return false;
    }
    return true;
}

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Where a block access goes: its bounds, how texts name the place and one
// of its words, and the back end's accesses of that kind.
struct WordMapBlock {
    uint16_t address;

    bool reachable(Library& lib, const char* operation, uint32_t count, const void* words) const {
        if (!hasBuffer(lib, operation, count, words)) return false;
        if (address + count > 0x10000u) {
            lib.fail(kBadArgument, "%s: %u words at 0x%04X run past the end of the word map", operation, count, address);
            return false;
        }
        return true;
    }
    std::string place() const { return formatted("at 0x%04X", address); }
    std::string word(uint32_t i) const { return formatted("word 0x%04X", address + i); }
    // Word-map counts fit in 16 bits: the exports take them so.
    bool read(Backend& b, uint32_t count, uint16_t* words) const {
        return b.readBlock(address, static_cast<uint16_t>(count), words);
    }
    bool write(Backend& b, uint32_t count, const uint16_t* words) const {
        return b.writeBlock(address, static_cast<uint16_t>(count), words);
    }
    bool readVerified(Backend& b, uint32_t count, uint16_t* words) const {
        return b.readBlockVerified(address, static_cast<uint16_t>(count), words);
    }
    bool writeVerified(Backend& b, uint32_t count, const uint16_t* words) const {
        return b.writeBlockVerified(address, static_cast<uint16_t>(count), words);
    }
};

// A block of a memory space, reached by the pointer translation.  Spaces
// are only written (always verified), so it has no verified read.
struct SpaceBlock {
    GenericPointer where;

    bool reachable(Library& lib, const char* operation, uint32_t count, const void* words) const {
        if (!hasBuffer(lib, operation, count, words)) return false;
        switch (where.space) {
        case 1: case 4: case 16: case 17: case 32: case 33: break;
        default:
            lib.fail(kBadArgument, "%s: memory space %u cannot be reached", operation, where.space);
            return false;
        }
        if (static_cast<uint64_t>(where.address) + 2ull * count > 0x100000000ull) {
            lib.fail(kBadArgument, "%s: %u words at space %u, byte address 0x%X run past the end of the space",
                     operation, count, where.space, where.address);
            return false;
        }
        return true;
    }
    std::string place() const { return formatted("at space %u, byte address 0x%X", where.space, where.address); }
    std::string word(uint32_t i) const {
        return formatted("space %u, byte address 0x%X", where.space, where.address + 2 * i);
    }
    bool read(Backend& b, uint32_t count, uint16_t* words) const {
        return b.readSpace(where.space, where.address, count, words);
    }
    bool write(Backend& b, uint32_t count, const uint16_t* words) const {
        return b.writeSpace(where.space, where.address, count, words);
    }
    bool writeVerified(Backend& b, uint32_t count, const uint16_t* words) const {
        return b.writeSpaceVerified(where.space, where.address, count, words);
    }
};

// The first word at which `expected` and `found` differ.
std::optional<uint32_t> firstMismatch(const uint16_t* expected, const uint16_t* found, uint32_t count) {
    // The lowest differing index is returned, so error texts name the first bad word. A count of 0
    // compares as equal.
    for (uint32_t i = 0; i < count; ++i)
        if (expected[i] != found[i]) return i;
    return std::nullopt;
}

enum class Direction { Read, Write };

// The one block access behind every read and write export: the transport
// open and the block reachable; then a verified access runs next to the
// device when the back end can, else the library accesses the block and,
// when verifying, reads it again and compares with the words read first or
// written.  Every failure text names the operation and the place.
template <class Block>
int transferFailed(Library& lib, Backend& backend, int code, const char* operation, const char* what,
                   const Block& block, uint32_t count) {
    lib.fail(code, "%s: %s of %u words %s failed", operation, what, count, block.place().c_str());
    lib.addDetail(backend);
    return 1;
}

// With the library's mutex held.
template <Direction kDirection, class Block>
int transferHeld(Library& lib, const char* operation, const Block& block, uint32_t count,
                 std::conditional_t<kDirection == Direction::Read, uint16_t*, const uint16_t*> words, bool verify) {
    constexpr bool reading = kDirection == Direction::Read;
    Backend* backend = lib.open(operation);
    if (!backend || !block.reachable(lib, operation, count, words)) return 1;
    if (count == 0) return 0;
    const auto failed = [&](int code, const char* what) {
        return transferFailed(lib, *backend, code, operation, what, block, count);
    };
    if (verify && backend->verifiesNearDevice()) {
        bool done;
        if constexpr (reading) done = block.readVerified(*backend, count, words);
        else done = block.writeVerified(*backend, count, words);
        return done ? 0 : failed(kVerifyFailed, reading ? "verified read" : "verified write");
    }
    bool done;
    if constexpr (reading) done = block.read(*backend, count, words);
    else done = block.write(*backend, count, words);
    if (!done) return failed(kAccessFailed, reading ? "read" : "write");
    if (!verify) return 0;
    std::vector<uint16_t> again(count);
    if (!block.read(*backend, count, again.data())) return failed(kAccessFailed, reading ? "second read" : "read-back");
    const auto i = firstMismatch(words, again.data(), count);
    if (!i) return 0;
    if constexpr (reading)
        lib.fail(kVerifyFailed, "%s: %s read 0x%04X, then 0x%04X", operation, block.word(*i).c_str(), words[*i],
                 again[*i]);
    else
        lib.fail(kVerifyFailed, "%s: %s read back 0x%04X after writing 0x%04X", operation, block.word(*i).c_str(),
                 again[*i], words[*i]);
    return 1;
}

template <Direction kDirection, class Block>
int transfer(const char* operation, const Block& block, uint32_t count,
             std::conditional_t<kDirection == Direction::Read, uint16_t*, const uint16_t*> words, bool verify) {
    Library& lib = library();
    Guard guard(lib.mutex);
    return transferHeld<kDirection>(lib, operation, block, count, words, verify);
}

int readWords(const char* operation, uint16_t address, uint16_t count, uint16_t* words, bool verify) {
    return transfer<Direction::Read>(operation, WordMapBlock{address}, count, words, verify);
}

int writeWords(const char* operation, uint16_t address, uint16_t count, const uint16_t* words, bool verify) {
    return transfer<Direction::Write>(operation, WordMapBlock{address}, count, words, verify);
}

int writeSpaceVerified(const char* operation, GenericPointer where, uint32_t count, const uint16_t* words) {
    return transfer<Direction::Write>(operation, SpaceBlock{where}, count, words, true);
}

// The verified accesses of the quell_* exports, for a batch that runs with
// the library's mutex held: the same checks, texts and device accesses as
// the calls a caller would make one by one.
class LibraryAccess final : public WordAccess {
public:
    explicit LibraryAccess(Library& lib) : lib_(lib) {}
    bool readVerified(uint16_t address, uint16_t& word) override {
        return transferHeld<Direction::Read>(lib_, "quell_read_verify", WordMapBlock{address}, 1, &word, true) == 0;
    }
    bool writeVerified(uint16_t address, uint16_t word) override {
        return transferHeld<Direction::Write>(lib_, "quell_write_verify", WordMapBlock{address}, 1, &word, true) == 0;
    }
    bool write(uint16_t address, uint16_t word) override {
        return transferHeld<Direction::Write>(lib_, "quell_write", WordMapBlock{address}, 1, &word, false) == 0;
    }
    bool readBlockVerified(uint16_t address, uint16_t count, uint16_t* words) override {
        return transferHeld<Direction::Read>(lib_, "quell_read_block_verify", WordMapBlock{address}, count, words,
                                             true) == 0;
    }
    bool writeBlockVerified(uint16_t address, uint16_t count, const uint16_t* words) override {
        return transferHeld<Direction::Write>(lib_, "quell_write_block_verify", WordMapBlock{address}, count, words,
                                              true) == 0;
    }
    bool writeSpaceVerified(const SpaceWrite& block) {
        return transferHeld<Direction::Write>(lib_, "quell_writegp_block_verify",
                                              SpaceBlock{{block.space, block.byteAddress}}, block.count, block.words,
                                              true) == 0;
    }

private:
    Library& lib_;
};

// Holds the transport lock for one scope (it is recursive, so a caller that
// holds it already keeps it).
class TransportLockScope {
public:
    TransportLockScope() { transportLock().lock(-1); }
    ~TransportLockScope() { transportLock().unlock(); }
    TransportLockScope(const TransportLockScope&) = delete;
    TransportLockScope& operator=(const TransportLockScope&) = delete;
};

// The command exchanges of a checked batch, with the transport lock and the
// library's mutex held; a failed exchange leaves its text.
ExchangesOutcome runExchangesHeld(Library& lib, CommandExchanges& batch) {
    // The transport's own variable slows every wait down too.
    if (strcasecmp(lib.variables.get("SPIDEBUG_REPRODUCIBLE"), "ON") == 0) batch.timing.reproducible = true;
    LibraryAccess chain(lib);
    Backend* backend = lib.backend.get();
    const ExchangesOutcome outcome = backend && !lib.exchangesAsChain ? backend->runExchanges(batch, chain)
                                                                      : runExchangeChain(batch, chain);
    if (exchangeFailed(outcome, batch.exchanges.size())) {
        lib.fail(kAccessFailed, describeExchangeFailure(batch, outcome));
        if (backend) lib.addDetail(*backend);
    }
    return outcome;
}

// Verified space writes in order, with the library's mutex held, up to the
// first that fails (its text the last error).  Returns how many were written.
size_t writeSpacesHeld(Library& lib, std::span<const SpaceWrite> blocks) {
    constexpr const char* kOperation = "quell_writegp_block_verify";
    size_t written = 0;
    // Back ends that carry batches get every block up to the first that
    // cannot be reached; the loop below fails on that one with its text.
    if (Backend* backend = lib.backend.get(); backend && backend->runsSpaceBatches()) {
        size_t reachable = 0;
        while (reachable < blocks.size() &&
               SpaceBlock{{blocks[reachable].space, blocks[reachable].byteAddress}}.reachable(
                   lib, kOperation, blocks[reachable].count, blocks[reachable].words))
            ++reachable;
        written = backend->writeSpaceBatch(blocks.first(reachable));
        if (written < reachable) {
            const SpaceWrite& failed = blocks[written];
            transferFailed(lib, *backend, kVerifyFailed, kOperation, "verified write",
                           SpaceBlock{{failed.space, failed.byteAddress}}, failed.count);
            return written;
        }
    }
    LibraryAccess chain(lib);
    for (; written < blocks.size(); ++written)
        if (!chain.writeSpaceVerified(blocks[written])) break;
    return written;
}

// Shared by the three processor exports, which differ in the operation and in the name put into
// the error text. The back end's own reason, if it has one, follows the general text.
int processorOp(const char* operation, ProcessorOp op) {
    Library& lib = library();
    Guard guard(lib.mutex);
    Backend* backend = lib.open(operation);
    if (!backend) return 1;
    if (!backend->processor(op)) {
        lib.fail(kAccessFailed, "%s: no processor selected", operation);
        lib.addDetail(*backend);
        return 1;
    }
    return 0;
}

// A query that answers -1 when it fails; the back end's reason, when it gave
// one, becomes the last error.
int queryOp(const char* operation, int (Backend::*ask)()) {
    Library& lib = library();
    Guard guard(lib.mutex);
    Backend* backend = lib.open(operation);
    if (!backend) return -1;
    // Taking the query as a member pointer lets exports with different questions share the locking
    // and error handling.
    const int answer = (backend->*ask)();
    // With no text from the back end, -1 is returned and the last error is left as it was, so -1
    // alone does not mean that a new error was recorded.
    if (answer == -1 && !backend->failureDetail().text.empty()) {
        lib.fail(kAccessFailed, "%s: failed", operation);
        lib.addDetail(*backend);
    }
    return answer;
}

} // namespace

void testing::resetForTest() {
    Library& lib = library();
    Guard guard(lib.mutex);
    if (lib.backend) lib.backend->close();
    lib.backend.reset();
    lib.variables = Variables();
    lib.pending.clear();
    lib.errorCode = kNoError;
    std::snprintf(lib.errorText, sizeof lib.errorText, "No error");
    lib.version = kVersion;
    lib.lastSettings = "(none)";
    lib.lastSequence.clear();
    lib.exchangesAsChain = false;
}

void testing::runExchangesAsChain(bool asChain) {
    Library& lib = library();
    Guard guard(lib.mutex);
    lib.exchangesAsChain = asChain;
}

std::vector<testing::SequenceItem> testing::lastSequence() {
    Library& lib = library();
    Guard guard(lib.mutex);
    return lib.lastSequence;
}

void testing::setVersionForTest(int version) {
    Library& lib = library();
    Guard guard(lib.mutex);
    lib.version = version;
}

std::string testing::lastOpenSettings() {
    Library& lib = library();
    Guard guard(lib.mutex);
    return lib.lastSettings;
}

} // namespace quellink

using namespace quellink;

extern "C" {

// Returns 1 on success and 0 on failure, the reverse of the read and write exports. The new
// connection is built completely in local variables and stored in the library at the end.
int quell_open(const char* settingsText, int /*mode1*/, int /*mode2*/) {
    // The open modes (0, 0 / 1, -1 / -1, -1) select adapter behaviour of
    // hardware transports; the virtual DUT behaves the same in each.
    Library& lib = library();
    Guard guard(lib.mutex);
    // The old connection goes before the new settings are even parsed, so a failed open leaves the
    // transport closed rather than on the earlier device. It also means two back ends are never
    // connected at once.
    if (lib.backend) {
        lib.backend->close();
        lib.backend.reset();
    }
    // Stored before parsing, so tests can see the text of an open that was refused as well.
    lib.lastSettings = settingsText ? settingsText : "(null)";
    // Variables set while closed are for the next open that succeeds.
    const Items pending = lib.pending;
    Settings settings;
    std::string error;
    if (!parseSettings(settingsText, settings, error)) {
        lib.fail(kBadSettings, error);
        return 0;
    }
    // The lookup result is dereferenced directly, so parsing has to have settled on a transport
    // that the table knows.
    const TransportKind& kind = *findTransportKind(settings.transport);
    // Every open starts from the defaults of the link conditions, so nothing
    // of an earlier connection stays in force; the device's own state stays.
    Items items;
    for (const TransportVariable& variable : kind.variables())
        if (variable.scope == VariableScope::Connection) items.emplace_back(variable.name, variable.defaultValue);
    // The order sets the priority for a back end that lets the last entry win, as RemoteBackend
    // does with SPIREMOTEIP: a value in the settings text beats one set while closed, which beats
    // the default.
    items.insert(items.end(), pending.begin(), pending.end());
    items.insert(items.end(), settings.items.begin(), settings.items.end());
    // Names are checked before a back end exists, so a misspelt one is reported without touching a
    // device or a network.
    for (const auto& [name, value] : items) {
        if (!checkVariableName(name, error)) {
            lib.fail(kBadVariable, "Unable to open transport " + settings.transport + ": " + error);
            return 0;
        }
    }
    // Creating and connecting are two steps. For REMOTE, this one loads the plug-in and the open
    // call below makes the connection, and each failure gets its own error code.
    std::unique_ptr<Backend> backend = kind.open(kind, settings, error);
    if (!backend) {
        lib.fail(kUnavailable, error);
        return 0;
    }
    // On failure the local pointer destroys the half-opened back end on return, and the library
    // stays closed.
    if (!backend->open(items, error)) {
        lib.fail(kBadVariable, "Unable to open transport " + settings.transport + ": " + error);
        return 0;
    }
    // Reached only after a successful open. Clearing the pending values any earlier would lose
    // them for a retry after a failed attempt.
    lib.pending.clear();
    lib.variables.startConnection();
    // Recorded in the order the back end received them, so when both lists name a variable
    // quell_getvar reports the value from the settings text.
    for (const auto& [name, value] : pending) lib.variables.set(name, value);
    for (const auto& [name, value] : settings.items) lib.variables.set(name, value);
    lib.backend = std::move(backend);
    return 1;
}

// Closing a closed transport does nothing. The recorded variables and the last error stay readable
// afterwards, and a held transport lock stays held.
void quell_close(void) {
    Library& lib = library();
    Guard guard(lib.mutex);
    if (!lib.backend) return;
    lib.backend->close();
    lib.backend.reset();
}

int quell_isopen(void) {
    Library& lib = library();
    Guard guard(lib.mutex);
    return lib.backend ? 1 : 0;
}

int quell_get_version(void) {
    Library& lib = library();
    Guard guard(lib.mutex);
    return lib.version;
}

// The text pointer leads into the library's own buffer, which the next failure rewrites, so a
// caller that needs the text for longer must copy it. Successful calls do not reset the code or
// the text.
int quell_get_last_error(int /*reserved*/, const char** text) {
    Library& lib = library();
    Guard guard(lib.mutex);
    if (text) *text = lib.errorText;
    return lib.errorCode;
}

// Works without an open transport. Finding no adapter is a success with a null list and a count of
// 0, so callers must look at the count and not only at the result.
int quell_enumerate(const char* kind, quell_device_entry** list, int* count) {
    Library& lib = library();
    Guard guard(lib.mutex);
    // With one of the pointers missing nothing is written. Past this check both outputs are reset
    // first, so every later failure leaves an empty list behind.
    if (!kind || !list || !count) {
        lib.fail(kBadArgument, "quell_enumerate: kind, list and count are required");
        return 1;
    }
    *list = nullptr;
    *count = 0;
    const TransportKind* found = findTransportKind(upperCase(kind));
    // A transport that exists but cannot enumerate is answered like an unknown one, and the text
    // lists the names of the transport kinds.
    if (!found || !found->enumerate) {
        lib.fail(kBadArgument, "quell_enumerate: unknown transport '%s' (%s)", kind,
                 transportKindNames(true).c_str());
        return 1;
    }
    std::vector<AdapterEntry> adapters;
    std::string error;
    if (!found->enumerate(*found, adapters, error)) {
        lib.fail(kUnavailable, "quell_enumerate: %s", error.c_str());
        return 1;
    }
    if (adapters.empty()) return 0;
    // The trailing parentheses zero each entry before its fields are filled in.
    auto* entries = new quell_device_entry[adapters.size()]();
    for (size_t i = 0; i < adapters.size(); ++i) {
        entries[i].port = adapters[i].port;
        // The names are copied with their terminator, because the adapters vector is destroyed on
        // return. The caller owns the copies and gives them back through quell_enumerate_free.
        char* name = new char[adapters[i].name.size() + 1];
        std::memcpy(name, adapters[i].name.c_str(), adapters[i].name.size() + 1);
        entries[i].name = name;
    }
    *list = entries;
    *count = static_cast<int>(adapters.size());
    return 0;
}

// Takes the list and the count exactly as quell_enumerate returned them: a smaller count leaks
// names and a larger one reads past the array. A null list is accepted, which covers the result
// with no adapters.
void quell_enumerate_free(quell_device_entry* list, int count) {
    if (!list) return;
    for (int i = 0; i < count; ++i) delete[] list[i].name;
    delete[] list;
}

// Answers from the library's own record and not from the back end, so it works while the transport
// is closed too.
const char* quell_getvar(const char* name) {
    if (!name) return "";
    Library& lib = library();
    Guard guard(lib.mutex);
    return lib.variables.get(name);
}

int quell_setvar(const char* name, const char* value) {
    Library& lib = library();
    Guard guard(lib.mutex);
    if (!name || !isValidVariableName(name)) {
        lib.fail(kBadVariable, "quell_setvar: '%s' is not a variable name", name ? name : "(null)");
        return 1;
    }
    // Upper-casing before the check and the storing makes different spellings of a name refer to
    // one variable. A null value counts as empty text.
    const std::string upper = upperCase(name);
    const std::string text = value ? value : "";
    std::string error;
    if (!checkVariableName(upper, error)) {
        lib.fail(kBadVariable, "quell_setvar: %s", error.c_str());
        return 1;
    }
    // The back end has to accept the value before it is recorded. After a refusal quell_getvar
    // therefore still gives the previous value.
    if (lib.backend) {
        if (!lib.backend->setVariable(upper, text, error)) {
            lib.fail(kBadVariable, "quell_setvar: %s", error.c_str());
            return 1;
        }
    } else {
        // Setting the same name twice while closed appends two entries. They are handed over in
        // order at the next open, the later one last.
        lib.pending.emplace_back(upper, text);
    }
    lib.variables.set(upper, text);
    return 0;
}

int quell_subsystem_select_type(int type) {
    Library& lib = library();
    Guard guard(lib.mutex);
    Backend* backend = lib.open("quell_subsystem_select_type");
    if (!backend) return 1;
    if (!backend->selectSubsystem(type)) {
        lib.fail(kBadArgument, "quell_subsystem_select_type: unknown subsystem type %d", type);
        lib.addDetail(*backend);
        return 1;
    }
    return 0;
}

// Only fills in the item; range and buffer are checked when quell_sequence runs it. The item keeps
// the caller's pointer, so the buffer must live until then.
void quell_makeread(quell_item* item, uint16_t address, uint16_t count, uint16_t* words) {
    if (!item) return;
    *item = quell_item{words, kItemRead, address, count, 0};
}

void quell_makewrite(quell_item* item, uint16_t address, uint16_t count, const uint16_t* words) {
    if (!item) return;
    // The item type is shared with reads; a write item's words are only read.
    *item = quell_item{const_cast<uint16_t*>(words), kItemWrite, address, count, 0};
}

int quell_sequence(quell_item* items, int count) {
    // The count is tested before anything touches the array. An empty sequence is valid, even with
    // a null pointer, and succeeds whether or not the transport is open.
    if (count < 0 || (count > 0 && !items)) {
        Library& lib = library();
        Guard guard(lib.mutex);
        lib.fail(kBadArgument, "quell_sequence: %d items at %p", count, static_cast<void*>(items));
        return 1;
    }
    {
        Library& lib = library();
        Guard guard(lib.mutex);
        // Recorded before anything runs, so tests see the requested items even if the sequence
        // fails or the transport is closed.
        lib.lastSequence.clear();
        for (int i = 0; i < count; ++i)
            lib.lastSequence.push_back({items[i].kind == kItemWrite, items[i].address, items[i].count});
    }
    // Back ends that carry whole sequences (REMOTE) get every item up to
    // the first one that cannot run; the loop below then fails on that one
    // with its own text.
    int first = 0;
    {
        Library& lib = library();
        Guard guard(lib.mutex);
        Backend* backend = lib.backend.get();
        // A closed transport is not reported here: the loop below runs into it at the first item
        // and records the error.
        if (backend && backend->runsSequences()) {
            std::vector<SequenceStep> steps;
            for (; first < count; ++first) {
                const quell_item& item = items[first];
                const bool known = item.kind == kItemRead || item.kind == kItemWrite;
                // Applies the same limits as blockFits. If item 3 of 5 has a null buffer, items 0
                // to 2 are sent together, first stays 3, and the loop starts at item 3 and records
                // why it failed.
                if (!known || (item.count > 0 && !item.words) || item.address + item.count > 0x10000u) break;
                steps.push_back({item.kind == kItemWrite, item.address, item.count, item.words});
            }
            if (!steps.empty() && !backend->runSequence(steps)) {
                lib.fail(kAccessFailed, "quell_sequence: a sequence of %zu items failed", steps.size());
                lib.addDetail(*backend);
                return 1;
            }
        }
    }
    // Runs without the mutex, as readWords and writeWords take it themselves and it is not
    // recursive. Calls from other threads can therefore slip in between items. Items completed
    // before a failure stay done.
    for (int i = first; i < count; ++i) {
        const quell_item& item = items[i];
        int failed;
        if (item.kind == kItemRead) {
            failed = readWords("quell_sequence", item.address, item.count, item.words, false);
        } else if (item.kind == kItemWrite) {
            failed = writeWords("quell_sequence", item.address, item.count, item.words, false);
        } else {
            Library& lib = library();
            Guard guard(lib.mutex);
            lib.fail(kBadArgument, "quell_sequence: item %d was not made by quell_makeread or quell_makewrite", i);
            return 1;
        }
        if (failed) return 1;
    }
    return 0;
}

// Waits without the library mutex, so other threads can go on using the exports. Returns 1 when
// the lock was obtained and 0 otherwise, and records no error text for the latter.
int quell_lock(int timeout_ms) { return transportLock().lock(timeout_ms) ? 1 : 0; }

void quell_unlock(void) {
    // The function has no result, so an unlock by a thread that is not the holder shows up only in
    // the last error.
    if (transportLock().unlock()) return;
    Library& lib = library();
    Guard guard(lib.mutex);
    lib.fail(kLockNotHeld, "quell_unlock: the calling thread does not hold the transport lock");
}

// A single word is a block of one, so a null pointer is caught by the same check as for blocks.
int quell_read(uint16_t address, uint16_t* word) { return readWords("quell_read", address, 1, word, false); }
int quell_write(uint16_t address, uint16_t word) { return writeWords("quell_write", address, 1, &word, false); }
int quell_read_verify(uint16_t address, uint16_t* word) { return readWords("quell_read_verify", address, 1, word, true); }
int quell_write_verify(uint16_t address, uint16_t word) {
    return writeWords("quell_write_verify", address, 1, &word, true);
}

// The 16-bit count allows at most 65535 words, so covering all 65536 addresses takes two calls.
int quell_read_block(uint16_t address, uint16_t count, uint16_t* words) {
    return readWords("quell_read_block", address, count, words, false);
}
int quell_write_block(uint16_t address, uint16_t count, const uint16_t* words) {
    return writeWords("quell_write_block", address, count, words, false);
}
int quell_read_block_verify(uint16_t address, uint16_t count, uint16_t* words) {
    return readWords("quell_read_block_verify", address, count, words, true);
}
int quell_write_block_verify(uint16_t address, uint16_t count, const uint16_t* words) {
    return writeWords("quell_write_block_verify", address, count, words, true);
}

int quell_writegp_verify(GenericPointer where, uint16_t word) {
    return writeSpaceVerified("quell_writegp_verify", where, 1, &word);
}
int quell_writegp_block_verify(GenericPointer where, uint32_t count, const uint16_t* words) {
    return writeSpaceVerified("quell_writegp_block_verify", where, count, words);
}

int quell_writegp_blocks_verify(const quell_space_write* blocks, uint32_t count, uint32_t* written) {
    if (written) *written = 0;
    Library& lib = library();
    Guard guard(lib.mutex);
    if (count > 0 && !blocks) {
        lib.fail(kBadArgument, "quell_writegp_blocks_verify: no block records for %u writes", count);
        return 1;
    }
    const size_t done = writeSpacesHeld(lib, spaceWritesOf(blocks, count));
    if (written) *written = static_cast<uint32_t>(done);
    return done == count ? 0 : 1;
}

int quell_zqcmd_init(uint16_t doorbell, uint16_t command_buffer) {
    Library& lib = library();
    Guard guard(lib.mutex);
    Backend* backend = lib.open("quell_zqcmd_init");
    if (!backend) return 1;
    if (!backend->zqcmdInit(doorbell, command_buffer)) {
        lib.fail(kAccessFailed, "quell_zqcmd_init: command channel at 0x%04X not accepted", command_buffer);
        lib.addDetail(*backend);
        return 1;
    }
    return 0;
}

int quell_command_exchanges(const quell_exchange_batch* asked, quell_exchange_outcome* outcome) {
    TransportLockScope lock;
    Library& lib = library();
    Guard guard(lib.mutex);
    if (!outcome) {
        lib.fail(kBadArgument, "quell_command_exchanges: no outcome record to fill");
        return 1;
    }
    *outcome = refusedOutcome();
    if (!asked) {
        lib.fail(kBadArgument, "quell_command_exchanges: no batch record");
        return 1;
    }
    if (const std::string refused = refusedBatch(*asked); !refused.empty()) {
        lib.fail(kBadArgument, "command exchanges at word 0x%04X: %s", asked->state_word, refused.c_str());
        return 1;
    }
    CommandExchanges batch = exchangesOf(*asked);
    const ExchangesOutcome done = runExchangesHeld(lib, batch);
    storeOutcome(done, *outcome);
    return done.completed == batch.exchanges.size() ? 0 : 1;
}

void quell_command_exchanges_free(quell_exchange_outcome* outcome) {
    if (!outcome) return;
    delete[] outcome->response;
    outcome->response = nullptr;
    outcome->response_count = 0;
}

int quell_set_core_type(int type) {
    Library& lib = library();
    Guard guard(lib.mutex);
    Backend* backend = lib.open("quell_set_core_type");
    if (!backend) return 1;
    if (!backend->setCoreType(type)) {
        lib.fail(kBadArgument, "quell_set_core_type: unknown core type %d (4 radio chip, 1 Wi-Fi chip)", type);
        lib.addDetail(*backend);
        return 1;
    }
    return 0;
}

int quell_get_core_type(void) { return queryOp("quell_get_core_type", &Backend::coreType); }

int quell_set_proc_type(int type) {
    Library& lib = library();
    Guard guard(lib.mutex);
    Backend* backend = lib.open("quell_set_proc_type");
    if (!backend) return 1;
    if (!backend->setProcType(type)) {
        lib.fail(kBadArgument, "quell_set_proc_type: unknown processor type %d (9 radio chip, 0 Wi-Fi chip)", type);
        lib.addDetail(*backend);
        return 1;
    }
    return 0;
}

int quell_xap_reset_and_stop(void) { return processorOp("quell_xap_reset_and_stop", ProcessorOp::ResetAndStop); }
int quell_xap_go(void) { return processorOp("quell_xap_go", ProcessorOp::Go); }
int quell_xap_stop(void) { return processorOp("quell_xap_stop", ProcessorOp::Stop); }

// Gives the back end's answer unchanged, so callers must tell -1 for a failure apart from a
// nonzero answer that means stopped.
int quell_xap_stopped(void) { return queryOp("quell_xap_stopped", &Backend::stopped); }

} // extern "C"
