// Building an XbvFile: loading the file, reading the chunk tree through a
// bounds-checked cursor, and the status message.
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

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
struct Level {
    ByteCursor bytes;
    std::uint64_t budget;
    std::unique_ptr<XbvChunk>* link;
};

bool isTag(const char* tag, const char* name) { return xbvTagEquals(tag, name); }

// Reads one chunk that holds no sub-chunks from its payload bytes.
// `payload` may be shorter than `length` when the file ends early.
int readLeaf(const char* tag, std::uint32_t length, ByteCursor payload, std::unique_ptr<XbvChunk>& chunk) {
    if (payload.remaining() < length) return kXbvCorrupt;  // short read
    if (isTag(tag, "VERF")) {
        std::uint16_t version = 0;
        if (length != 2 || !payload.readU16(version)) return kXbvCorrupt;
        if (version >= 0x100) return kXbvVersionTooNew;
        chunk = std::make_unique<XbvChunkVerf>(tag, version);
        return kXbvOk;
    }
    if (isTag(tag, "SLTP")) {
        std::uint32_t pointer = 0;
        if (length != 4 || !payload.readU32(pointer)) return kXbvCorrupt;
        chunk = std::make_unique<XbvChunkSltp>(tag, pointer);
        return kXbvOk;
    }
    if (isTag(tag, "VMEQ")) {
        std::uint32_t first = 0;
        std::uint16_t second = 0, third = 0;
        if (length != 8 || !payload.readU32(first) || !payload.readU16(second) || !payload.readU16(third)) {
            return kXbvCorrupt;
        }
        chunk = std::make_unique<XbvChunkVmeq>(tag, first, second, third);
        return kXbvOk;
    }
    if (isTag(tag, "FWDL")) {
        std::uint32_t address = 0;
        if (length < 6 || length % 2 != 0 || !payload.readU32(address)) return kXbvCorrupt;
        std::vector<std::uint16_t> words((length - 4) / 2);
        if (!payload.readWords(words.data(), words.size())) return kXbvCorrupt;
        chunk = std::make_unique<XbvChunkFwdl>(tag, address, std::move(words));
        return kXbvOk;
    }
    if (length > XbvFile::kMaxGeneralLength || length % 2 != 0) return kXbvCorrupt;
    std::vector<std::uint16_t> words(length / 2);
    if (!payload.readWords(words.data(), words.size())) return kXbvCorrupt;
    chunk = std::make_unique<XbvChunkGeneral>(tag, std::move(words));
    return kXbvOk;
}

// Reads the chunk tree.  The levels are kept on an explicit stack so that
// deeply nested lists cannot exhaust the call stack.  Any failure fails the
// whole file: the caller gets the status and discards what was read.
int readTree(ByteCursor file, std::unique_ptr<XbvChunk>& top) {
    std::vector<Level> levels;
    levels.push_back(Level{file, XbvFile::kTopLevelBudget, &top});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.budget == 0) {
            levels.pop_back();
            continue;
        }
        char tag[4];
        std::uint32_t length = 0;
        if (!level.bytes.readBytes(tag, sizeof tag) || !level.bytes.readU32(length)) return kXbvCorrupt;
        const std::uint64_t size = std::uint64_t{length} + 8;
        if (size > level.budget) return kXbvCorrupt;
        level.budget -= size;
        ByteCursor payload = level.bytes.take(length);

        std::unique_ptr<XbvChunk> chunk;
        std::optional<Level> contents;
        if (isTag(tag, "XBV1")) {
            // The level ends after an XBV1 chunk; bytes behind it are ignored.
            level.budget = 0;
            chunk = std::make_unique<XbvChunk>(tag);
            contents = Level{payload, length, &chunk->child};
        } else if (isTag(tag, "LIST")) {
            char listType[4];
            if (!payload.readBytes(listType, sizeof listType)) return kXbvCorrupt;
            chunk = std::make_unique<XbvChunkList>(tag, listType);
            contents = Level{payload, std::uint64_t{length} - 4, &chunk->child};
        } else {
            const int status = readLeaf(tag, length, payload, chunk);
            if (status != kXbvOk) return status;
        }
        *level.link = std::move(chunk);
        level.link = &(*level.link)->next;
        if (contents) levels.push_back(*contents);  // `level` is not used after this
    }
    return kXbvOk;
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
            status = parse(bytes.data(), bytes.size());
        }
    } catch (const std::bad_alloc&) {
        root_.reset();
        status = kXbvOutOfMemory;
    }
    setStatus(status, path != nullptr ? path : "", cause);
}

XbvFile::XbvFile(const std::uint8_t* bytes, std::size_t size, const char* name) {
    int status = kXbvOk;
    try {
        status = parse(bytes, size);
    } catch (const std::bad_alloc&) {
        root_.reset();
        status = kXbvOutOfMemory;
    }
    setStatus(status, name != nullptr ? name : "");
}

XbvFile::~XbvFile() = default;

int XbvFile::parse(const std::uint8_t* bytes, std::size_t size) {
    static const std::uint8_t kNoBytes = 0;
    std::unique_ptr<XbvChunk> top;
    const int status = readTree(ByteCursor(bytes != nullptr ? bytes : &kNoBytes, bytes != nullptr ? size : 0), top);
    if (status == kXbvOk) root_ = std::move(top);
    return status;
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
    const std::string_view tail = text.substr(marker + 2);
    // A cause keeps at most half of the message, so the path shows too.
    const std::string_view separator = cause.empty() ? "" : ": ";
    cause = cause.substr(0, kMessageSize / 2);
    std::string_view shownPath = path;
    std::string_view ellipsis;
    const std::size_t room = kMessageSize - 1 - head.size() - tail.size() - separator.size() - cause.size();
    if (shownPath.size() > room) {
        // Keep the end of the path (the file name) and the template's own words.
        ellipsis = "...";
        shownPath = shownPath.substr(shownPath.size() - (room - ellipsis.size()));
    }
    char* out = message_;
    for (std::string_view part : {head, ellipsis, shownPath, tail, separator, cause}) {
        out = std::copy(part.begin(), part.end(), out);
    }
    *out = '\0';
}

}  // namespace vormak
