// Building an XbvFile: loading the file, reading the chunk tree through a
// bounds-checked cursor, and the status message.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bytes/byte_cursor.h"
#include "bytes/file_bytes.h"
#include "vormak/xbv.h"

namespace vormak {

namespace {

using benchkit::ByteCursor;

constexpr const char* kStatusTemplates[] = {
    "No error",
    "Out of memory",
    "Couldn't open %s",
    "%s corrupt",
    "%s uses a version later than I know about",
};

constexpr benchkit::FileFormat kXbvFileFormat{"XBV image", XbvFile::kMaxFileSize};

// Reads the file whole.  False when it cannot be opened or read; `cause` is
// left empty when it could not be opened at all (the template says enough)
// and otherwise says why it was refused.
bool loadFile(const char* path, std::vector<std::uint8_t>& bytes, std::string& cause) {
    std::string error;
    benchkit::FileReadProblem problem;
    if (benchkit::readFileBytes(path, bytes, error, kXbvFileFormat, &problem)) return true;
    if (problem.kind != benchkit::FileReadProblem::Kind::CannotOpen) cause = std::move(problem.reason);
    return false;
}

// One level of the tree being read: the bytes its container gave it, the
// length its container declared for them, and where its next chunk goes.
// `start` is where its bytes begin in the file; `container` is the chunk
// that holds it (none at the top level), for the messages.
struct Level {
    ByteCursor bytes;
    std::uint64_t budget;
    std::unique_ptr<XbvChunk>* link;
    std::size_t start = 0;
    const XbvChunk* container = nullptr;
    std::size_t containerAt = 0;
};

bool isTag(const char* tag, const char* name) { return xbvTagEquals(tag, name); }

// A tag as the message shows it: its characters, or escapes for bytes
// that are not printable (a file that is no image has any bytes there).
std::string shownTag(const char* tag) {
    std::string shown = "'";
    for (int k = 0; k < 4; ++k) {
        const auto byte = static_cast<unsigned char>(tag[k]);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += static_cast<char>(byte);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        }
    }
    return shown + "'";
}

// Why reading failed: the status and what was expected and found where.
struct Failure {
    int status = kXbvOk;
    std::string detail;
};

Failure failed(int status, std::string detail) { return Failure{status, std::move(detail)}; }

std::string chunkAt(const char* tag, std::size_t at) {
    return "chunk " + shownTag(tag) + " at byte " + std::to_string(at);
}

// Reads one chunk that holds no sub-chunks from its payload bytes.
// `payload` may be shorter than `length` when the file ends early; `at` is
// where the chunk's header begins in the file.
Failure readLeaf(const char* tag, std::uint32_t length, ByteCursor payload, std::size_t at,
                 std::unique_ptr<XbvChunk>& chunk) {
    const std::string chunkText = chunkAt(tag, at);
    const std::string declares = chunkText + " declares " + std::to_string(length) + " bytes";
    if (payload.remaining() < length) {  // short read
        return failed(kXbvCorrupt, declares + ", but the file ends " + std::to_string(payload.remaining()) +
                                       " bytes after its header");
    }
    const auto fixedSize = [&](std::uint32_t size) {
        return failed(kXbvCorrupt, declares + "; it holds exactly " + std::to_string(size));
    };
    if (isTag(tag, "VERF")) {
        std::uint16_t version = 0;
        if (length != 2 || !payload.readU16(version)) return fixedSize(2);
        if (version >= 0x100)
            return failed(kXbvVersionTooNew, "format version " + std::to_string(version) + " (" + chunkText +
                                                 "); this reader knows versions up to 255");
        chunk = std::make_unique<XbvChunkVerf>(tag, version);
        return {};
    }
    if (isTag(tag, "SLTP")) {
        std::uint32_t pointer = 0;
        if (length != 4 || !payload.readU32(pointer)) return fixedSize(4);
        chunk = std::make_unique<XbvChunkSltp>(tag, pointer);
        return {};
    }
    if (isTag(tag, "VMEQ")) {
        std::uint32_t first = 0;
        std::uint16_t second = 0, third = 0;
        if (length != 8 || !payload.readU32(first) || !payload.readU16(second) || !payload.readU16(third)) {
            return fixedSize(8);
        }
        chunk = std::make_unique<XbvChunkVmeq>(tag, first, second, third);
        return {};
    }
    if (isTag(tag, "FWDL")) {
        std::uint32_t address = 0;
        if (length < 6 || length % 2 != 0 || !payload.readU32(address))
            return failed(kXbvCorrupt, declares + "; a load block holds a 4-byte address and at least one "
                                                  "2-byte word (an even length of 6 or more)");
        std::vector<std::uint16_t> words((length - 4) / 2);
        if (!payload.readWords(words.data(), words.size())) return failed(kXbvCorrupt, declares);
        chunk = std::make_unique<XbvChunkFwdl>(tag, address, std::move(words));
        return {};
    }
    if (length > XbvFile::kMaxGeneralLength || length % 2 != 0)
        return failed(kXbvCorrupt, declares + "; a chunk of words holds an even length of at most " +
                                       std::to_string(XbvFile::kMaxGeneralLength));
    std::vector<std::uint16_t> words(length / 2);
    if (!payload.readWords(words.data(), words.size())) return failed(kXbvCorrupt, declares);
    chunk = std::make_unique<XbvChunkGeneral>(tag, std::move(words));
    return {};
}

// What a level failed on, said from where it stands: inside its container,
// or at the top level, where a file that is no image fails.
Failure inLevel(const Level& level, Failure failure) {
    if (failure.status != kXbvCorrupt) return failure;
    if (level.container != nullptr) {
        failure.detail = "inside " + chunkAt(level.container->tag, level.containerAt) + ", " + failure.detail;
    } else {
        failure.detail = "expected an XBV image (a chunk tagged XBV1): " + failure.detail;
    }
    return failure;
}

// Reads the chunk tree.  The levels are kept on an explicit stack so that
// deeply nested lists cannot exhaust the call stack.  Any failure fails the
// whole file: the caller gets the status, with what was expected and
// found, and discards what was read.
Failure readTree(ByteCursor file, std::unique_ptr<XbvChunk>& top) {
    std::vector<Level> levels;
    levels.push_back(Level{file, XbvFile::kTopLevelBudget, &top});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.budget == 0) {
            levels.pop_back();
            continue;
        }
        const std::size_t at = level.start + level.bytes.offset();
        const std::size_t left = level.bytes.remaining();
        char tag[4];
        std::uint32_t length = 0;
        if (!level.bytes.readBytes(tag, sizeof tag) || !level.bytes.readU32(length)) {
            if (at == 0 && left == 0) return inLevel(level, failed(kXbvCorrupt, "the file is empty"));
            if (left == 0 && level.container)
                return inLevel(level, failed(kXbvCorrupt, "the file ends at byte " + std::to_string(at) + ", " +
                                                              std::to_string(level.budget) +
                                                              " bytes before the end that chunk declares"));
            if (left == 0)
                return inLevel(level, failed(kXbvCorrupt, "the file ends at byte " + std::to_string(at)));
            return inLevel(level, failed(kXbvCorrupt, "the file ends " + std::to_string(left) +
                                                          " bytes into the 8-byte chunk header at byte " +
                                                          std::to_string(at)));
        }
        const std::uint64_t size = std::uint64_t{length} + 8;
        if (size > level.budget) {
            return inLevel(level, failed(kXbvCorrupt, chunkAt(tag, at) + " declares " + std::to_string(length) +
                                                          " bytes; with its 8-byte header that is more than the " +
                                                          std::to_string(level.budget) +
                                                          (level.container ? " bytes left in its container"
                                                                           : " bytes an image may hold")));
        }
        level.budget -= size;
        ByteCursor payload = level.bytes.take(length);

        std::unique_ptr<XbvChunk> chunk;
        std::optional<Level> contents;
        if (isTag(tag, "XBV1")) {
            // The level ends after an XBV1 chunk; bytes behind it are ignored.
            level.budget = 0;
            chunk = std::make_unique<XbvChunk>(tag);
            contents = Level{payload, length, &chunk->child, at + 8, chunk.get(), at};
        } else if (isTag(tag, "LIST")) {
            char listType[4];
            if (!payload.readBytes(listType, sizeof listType)) {
                return inLevel(level, failed(kXbvCorrupt, chunkAt(tag, at) + " declares " + std::to_string(length) +
                                                              " bytes, too few for its 4-byte list type"));
            }
            chunk = std::make_unique<XbvChunkList>(tag, listType);
            contents = Level{payload, std::uint64_t{length} - 4, &chunk->child, at + 12, chunk.get(), at};
        } else {
            Failure failure = readLeaf(tag, length, payload, at, chunk);
            if (failure.status != kXbvOk) return inLevel(level, std::move(failure));
        }
        *level.link = std::move(chunk);
        level.link = &(*level.link)->next;
        if (contents) levels.push_back(*contents);  // `level` is not used after this
    }
    return {};
}

}  // namespace

XbvFile::XbvFile(const char* path) {
    int status = kXbvOk;
    std::string cause;
    try {
        std::vector<std::uint8_t> bytes;
        if (path == nullptr || !loadFile(path, bytes, cause)) {
            status = kXbvCannotOpen;
        } else {
            status = parse(bytes.data(), bytes.size(), cause);
        }
    } catch (const std::bad_alloc&) {
        root_.reset();
        status = kXbvOutOfMemory;
    }
    setStatus(status, path != nullptr ? path : "", cause);
}

XbvFile::XbvFile(const std::uint8_t* bytes, std::size_t size, const char* name) {
    int status = kXbvOk;
    std::string cause;
    try {
        status = parse(bytes, size, cause);
    } catch (const std::bad_alloc&) {
        root_.reset();
        status = kXbvOutOfMemory;
    }
    setStatus(status, name != nullptr ? name : "", cause);
}

XbvFile::~XbvFile() = default;

int XbvFile::parse(const std::uint8_t* bytes, std::size_t size, std::string& cause) {
    static const std::uint8_t kNoBytes = 0;
    std::unique_ptr<XbvChunk> top;
    Failure failure = readTree(ByteCursor(bytes != nullptr ? bytes : &kNoBytes, bytes != nullptr ? size : 0), top);
    if (failure.status == kXbvOk) root_ = std::move(top);
    cause = std::move(failure.detail);
    return failure.status;
}

void XbvFile::setStatus(int status, const char* path, std::string_view cause) {
    status_ = status;
    const std::string_view text = kStatusTemplates[status];
    const std::size_t marker = text.find("%s");
    if (marker == std::string_view::npos) {
        std::memcpy(message_, text.data(), text.size());
        message_[text.size()] = '\0';
        return;
    }
    const std::string_view head = text.substr(0, marker);
    // The template's words, then the cause, which is cut where it would
    // leave the path less than kPathRoom characters.
    std::string tailText(text.substr(marker + 2));
    if (!cause.empty()) tailText += ": " + std::string(cause);
    const std::size_t longestTail = kMessageSize - 1 - head.size() - std::min(kPathRoom, std::strlen(path));
    if (tailText.size() > longestTail) tailText = tailText.substr(0, longestTail - 3) + "...";
    const std::string_view tail = tailText;
    std::string_view shownPath = path;
    std::string_view ellipsis;
    const std::size_t room = kMessageSize - 1 - head.size() - tail.size();
    if (shownPath.size() > room) {
        // Keep the end of the path (the file name) and the template's own words.
        ellipsis = "...";
        shownPath = shownPath.substr(shownPath.size() - (room - ellipsis.size()));
    }
    char* out = message_;
    for (std::string_view part : {head, ellipsis, shownPath, tail}) {
        out = std::copy(part.begin(), part.end(), out);
    }
    *out = '\0';
}

}  // namespace vormak
