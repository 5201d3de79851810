#include "requests.h"

#include "quellink.h"

#include "bytes/byte_cursor.h"
#include "wire/remote_protocol.h"

#include <string_view>

namespace quellinkd {
namespace {

using namespace quellink::remote;
using benchkit::ByteCursor;

Handled refuse(std::string reason) {
    Handled h;
    h.reply = reply(Status::Refused).text(reason).bytes();
    h.refusal = std::move(reason);
    return h;
}

Handled ok(const Writer& w = reply(Status::Ok)) { return {w.bytes(), {}}; }

// The transport's own failure text travels back to the client.
Handled failed() {
    const char* text = nullptr;
    const int code = quell_get_last_error(0, &text);
    return ok(reply(Status::Failed).u32(static_cast<uint32_t>(code)).text(text ? text : ""));
}

Handled status(int rc) { return rc == 0 ? ok() : failed(); }

const char* opName(uint8_t op) {
    switch (static_cast<Op>(op)) {
    case Op::Hello: return "hello";
    case Op::ReadBlock: return "read block";
    case Op::WriteBlock: return "write block";
    case Op::WriteSpace: return "write space";
    case Op::SetCoreType: return "set core type";
    case Op::GetCoreType: return "get core type";
    case Op::SetProcType: return "set processor type";
    case Op::Processor: return "processor control";
    case Op::Stopped: return "processor stopped";
    case Op::ZqcmdInit: return "command channel";
    case Op::SelectSubsystem: return "select subsystem";
    case Op::SetVariable: return "set variable";
    case Op::Sequence: return "sequence";
    }
    return nullptr;
}

bool readText(ByteCursor& in, size_t length, std::string& out) {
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
    if (!upperName.starts_with("SIM")) return false;
    for (std::string_view file : kFileSettings)
        if (upperName == file) return false;
    return true;
}

// The fields of one operation; `malformed` set when they do not decode.
Handled execute(Op op, ByteCursor& in, size_t size, std::string& malformed) {
    std::vector<uint16_t> words;
    switch (op) {
    case Op::Hello:
        if (!in.atEnd()) break;
        return ok(reply(Status::Ok).text("quellinkd, one virtual DUT"));
    case Op::ReadBlock: {
        uint16_t address, count;
        uint8_t verify;
        if (!in.readU16(address) || !in.readU16(count) || !in.readBytes(&verify, 1) || verify > 1 || !in.atEnd()) break;
        if (count > kMaxBlockWords) {
            malformed = "read of " + std::to_string(count) + " words (at most " + std::to_string(kMaxBlockWords) + ")";
            return {};
        }
        words.resize(count);
        const int rc = verify ? quell_read_block_verify(address, count, words.data())
                              : quell_read_block(address, count, words.data());
        if (rc != 0) return failed();
        return ok(reply(Status::Ok).words(words.data(), count));
    }
    case Op::WriteBlock: {
        uint16_t address, count;
        uint8_t verify;
        if (!in.readU16(address) || !in.readU16(count) || !in.readBytes(&verify, 1) || verify > 1) break;
        words.resize(count);
        if (!in.readWords(words.data(), count) || !in.atEnd()) break;
        return status(verify ? quell_write_block_verify(address, count, words.data())
                             : quell_write_block(address, count, words.data()));
    }
    case Op::WriteSpace: {
        uint32_t space, byteAddress, count;
        if (!in.readU32(space) || !in.readU32(byteAddress) || !in.readU32(count)) break;
        if (count > in.remaining() / 2) break;
        words.resize(count);
        if (!in.readWords(words.data(), count) || !in.atEnd()) break;
        return status(quell_writegp_block_verify(GenericPointer{space, byteAddress}, count, words.data()));
    }
    case Op::SetCoreType:
    case Op::SetProcType:
    case Op::SelectSubsystem: {
        uint32_t type;
        if (!in.readU32(type) || !in.atEnd()) break;
        const int value = static_cast<int32_t>(type);
        if (op == Op::SetCoreType) return status(quell_set_core_type(value));
        if (op == Op::SetProcType) return status(quell_set_proc_type(value));
        return status(quell_subsystem_select_type(value));
    }
    case Op::GetCoreType:
    case Op::Stopped: {
        if (!in.atEnd()) break;
        const int value = op == Op::GetCoreType ? quell_get_core_type() : quell_xap_stopped();
        if (value == -1) return failed();
        return ok(reply(Status::Ok).u32(static_cast<uint32_t>(value)));
    }
    case Op::Processor: {
        uint8_t which;
        if (!in.readBytes(&which, 1) || !in.atEnd()) break;
        if (which == 0) return status(quell_xap_reset_and_stop());
        if (which == 1) return status(quell_xap_go());
        if (which == 2) return status(quell_xap_stop());
        malformed = "processor control " + std::to_string(which) + " (0 reset and stop, 1 go, 2 stop)";
        return {};
    }
    case Op::ZqcmdInit: {
        uint16_t doorbell, buffer;
        if (!in.readU16(doorbell) || !in.readU16(buffer) || !in.atEnd()) break;
        return status(quell_zqcmd_init(doorbell, buffer));
    }
    case Op::SetVariable: {
        uint8_t nameLength;
        uint16_t valueLength;
        std::string name, value;
        if (!in.readBytes(&nameLength, 1) || !readText(in, nameLength, name) || !in.readU16(valueLength) ||
            valueLength > kMaxText || !readText(in, valueLength, value) || !in.atEnd())
            break;
        // The transport reads both as C texts: a NUL would end the name
        // early, after the check below had seen the whole of it.
        if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
            malformed = "set variable with a NUL byte in its name or value";
            return {};
        }
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (!clientMaySet(upper))
            return ok(reply(Status::Failed).u32(8).text("quellinkd does not let clients set " + name +
                                                        " (only SIM* link and DUT settings, not SIMFLASH or SIMEEPROM, which name files)"));
        return status(quell_setvar(name.c_str(), value.c_str()));
    }
    case Op::Sequence: {
        // Every count is checked against the bytes there (writes) or the
        // reply's room (reads) before anything is allocated.
        uint16_t count;
        if (!in.readU16(count) || count > in.remaining() / 5) break;
        std::vector<std::vector<uint16_t>> buffers(count);
        std::vector<quell_item> items(count);
        std::vector<bool> isRead(count);
        size_t readWords = 0;
        bool decoded = true;
        for (uint16_t i = 0; i < count && decoded; ++i) {
            uint8_t kind;
            uint16_t address, words16;
            decoded = in.readBytes(&kind, 1) && in.readU16(address) && in.readU16(words16) &&
                      (kind == kSequenceRead || kind == kSequenceWrite);
            if (!decoded) break;
            isRead[i] = kind == kSequenceRead;
            if (isRead[i]) {
                readWords += words16;
                if (readWords > kMaxBlockWords) {
                    malformed = "sequence reading more than " + std::to_string(kMaxBlockWords) + " words";
                    return {};
                }
                buffers[i].resize(words16);
                quell_makeread(&items[i], address, words16, buffers[i].data());
            } else {
                decoded = words16 <= in.remaining() / 2;
                if (!decoded) break;
                buffers[i].resize(words16);
                decoded = in.readWords(buffers[i].data(), words16);
                quell_makewrite(&items[i], address, words16, buffers[i].data());
            }
        }
        if (!decoded || !in.atEnd()) break;
        if (quell_sequence(items.data(), count) != 0) return failed();
        Writer out = reply(Status::Ok);
        for (uint16_t i = 0; i < count; ++i)
            if (isRead[i]) out.words(buffers[i].data(), static_cast<uint32_t>(buffers[i].size()));
        return ok(out);
    }
    }
    // Fields missing, or bytes left over: nothing was carried out.
    if (malformed.empty())
        malformed = std::string(opName(static_cast<uint8_t>(op))) + " request of " + std::to_string(size) +
                    " bytes does not decode";
    return {};
}

} // namespace

Handled handleRequest(const uint8_t* data, size_t size) {
    ByteCursor in(data, size);
    uint8_t version = 0, op = 0;
    if (!in.readBytes(&version, 1) || !in.readBytes(&op, 1)) return refuse("request shorter than its 2-byte header");
    if (version != kProtocolVersion)
        return refuse("protocol version " + std::to_string(version) + " is not served (this quellinkd speaks version " +
                      std::to_string(kProtocolVersion) + ")");
    if (opName(op) == nullptr) return refuse("unknown operation " + std::to_string(op));
    std::string malformed;
    Handled handled = execute(static_cast<Op>(op), in, size, malformed);
    if (!malformed.empty()) return refuse(malformed);
    return handled;
}

} // namespace quellinkd
