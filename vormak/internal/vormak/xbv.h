// XBV firmware images: a tree of tagged chunks that carries the words to load
// into chip memory, the pointer to the image's symbol look-up table, a format
// version and texts such as the build id.
//
// File layout (little-endian): a chunk is a 4-character tag (compared without
// regard to case), a uint32 payload length (header not included) and the
// payload.  A file is one "XBV1" chunk; "XBV1" and "LIST" (4-character list
// type first) hold sub-chunks that fill their payload exactly.
//
//   XBV1
//     LIST "FW  "
//       FWDL ...          load blocks, in load order
//       SLTP              packed pointer to the look-up table
//       LIST "INFO"
//         IBIS ...        text chunks (at any depth below INFO)
//   VERF (anywhere)       format version, below 256
//
// The library only reads images; writers live in tools/xbvtool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vormak/memory_reader.h"

namespace vormak {

// Four tag characters compared without regard to case.
bool xbvTagEquals(const char* a, const char* b);

// Base of every chunk; also the class of "XBV1" chunks.  Each level of the
// tree is a singly linked chain: a chunk owns its first sub-chunk (`child`)
// and the chunk after it (`next`).
class XbvChunk {
public:
    explicit XbvChunk(const char* tagText);
    XbvChunk(const XbvChunk&) = delete;
    XbvChunk& operator=(const XbvChunk&) = delete;
    // Frees the `next` chain and the `child` subtree without recursing, so a
    // long chain or a deep tree cannot exhaust the stack.
    virtual ~XbvChunk();

    // Writes the payload bytes (not the header, not the sub-chunks) in file
    // layout when `file` is given, and returns their number in all cases.
    // A writer adds the sub-chunks' sizes for a container's length field.
    virtual std::uint32_t writePayload(std::FILE* file) const;
    // Answered with 0 by every chunk class; nothing in the library calls it.
    virtual int reservedQuery() const { return 0; }

    char tag[5];                        // four characters plus terminator
    std::unique_ptr<XbvChunk> child;    // first sub-chunk, containers only
    std::unique_ptr<XbvChunk> next;     // next chunk at the same level
};

// "VERF": the image format version.
class XbvChunkVerf : public XbvChunk {
public:
    XbvChunkVerf(const char* tagText, std::uint16_t formatVersion);
    std::uint32_t writePayload(std::FILE* file) const override;  // 2

    std::uint16_t version;
};

// "LIST": a container with a list type such as "FW  " or "INFO".
class XbvChunkList : public XbvChunk {
public:
    XbvChunkList(const char* tagText, const char* listTypeText);
    std::uint32_t writePayload(std::FILE* file) const override;  // 4

    char listType[5];  // four characters plus terminator
};

// "SLTP": packed pointer (space in bits 31-24, byte address in 23-0) to the
// symbol look-up table inside the image.
class XbvChunkSltp : public XbvChunk {
public:
    XbvChunkSltp(const char* tagText, std::uint32_t packedPointer);
    std::uint32_t writePayload(std::FILE* file) const override;  // 4

    std::uint32_t pointer;
};

// "VMEQ": three values kept in the tree; the library gives them no meaning.
class XbvChunkVmeq : public XbvChunk {
public:
    XbvChunkVmeq(const char* tagText, std::uint32_t first, std::uint16_t second, std::uint16_t third);
    std::uint32_t writePayload(std::FILE* file) const override;  // 8

    std::uint32_t value0;
    std::uint16_t value1;
    std::uint16_t value2;
};

// Any other tag: the payload as 16-bit words.  Text chunks ("IBIN", "IBIS",
// "ICMT", "ICOP", "ICRO") hold one character per word, in the low byte.
class XbvChunkGeneral : public XbvChunk {
public:
    XbvChunkGeneral(const char* tagText, std::vector<std::uint16_t> payloadWords);
    std::uint32_t writePayload(std::FILE* file) const override;  // 2 * wordCount()

    std::uint32_t wordCount() const { return static_cast<std::uint32_t>(words.size()); }

    std::vector<std::uint16_t> words;
};

// "FWDL": a load block.  Its words go to consecutive chip word addresses
// from word address (byte address / 2) in the memory space of `address`.
class XbvChunkFwdl : public XbvChunkGeneral {
public:
    XbvChunkFwdl(const char* tagText, std::uint32_t packedAddress, std::vector<std::uint16_t> payloadWords);
    std::uint32_t writePayload(std::FILE* file) const override;  // 4 + 2 * wordCount()

    GenericPointer loadPointer() const { return unpackPointer(address); }

    std::uint32_t address;  // packed: space in bits 31-24, byte address in 23-0
};

// Status codes of XbvFile::status().
enum XbvStatus : int {
    kXbvOk = 0,
    kXbvOutOfMemory = 1,
    kXbvCannotOpen = 2,
    kXbvCorrupt = 3,
    kXbvVersionTooNew = 4,
};

// One firmware image read whole into memory.  Construction never throws for
// file problems: callers test status() first and, when it is non-zero, report
// message().  After construction the object does not change.
class XbvFile : public IMemoryReaderGP {
public:
    // Room for message(), terminator included.
    static constexpr std::size_t kMessageSize = 256;
    // The most bytes the top level of a file may hold; bytes past it are
    // never looked at.
    static constexpr std::uint32_t kTopLevelBudget = 0x80000000u;
    // The largest image file read: room for four whole 16 MiB memory
    // spaces, far more than any chip's firmware.  A larger file is refused.
    static constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;
    // Largest payload of a chunk read as words (text and unknown tags).
    static constexpr std::uint32_t kMaxGeneralLength = 0x10000u;
    // Characters of the path that message() keeps before it cuts the cause.
    static constexpr std::size_t kPathRoom = 80;

    // Reads the regular file at `path`.  One that is not a regular file or
    // is larger than kMaxFileSize gets kXbvCannotOpen with the cause after
    // the path ("Couldn't open /dev/zero: it is a character device, ...").
    explicit XbvFile(const char* path);
    // Reads an image already in memory; `name` stands for the path in message().
    XbvFile(const std::uint8_t* bytes, std::size_t size, const char* name);
    XbvFile(const XbvFile&) = delete;
    XbvFile& operator=(const XbvFile&) = delete;
    virtual ~XbvFile();

    // One of XbvStatus.
    int status() const { return status_; }
    // The status text with the path and the cause: for a corrupt file or a
    // version too new, what was expected and found where ("fw.xbv corrupt:
    // expected an XBV image (a chunk tagged XBV1): the file is empty").  A
    // path too long for kMessageSize is shortened at its start ("..."),
    // after the cause is cut to leave it kPathRoom characters.
    const char* message() const { return message_; }
    // First top-level chunk; none after a failed read.
    const XbvChunk* root() const { return root_.get(); }

    // Packed pointer of XBV1 / "FW  " / SLTP; 0 when a step is missing.
    std::uint32_t sltpPointer() const;
    // The first FWDL directly below XBV1 / "FW  " (no `previous`), or the
    // first one after `previous`; none at the end.
    const XbvChunkFwdl* nextFwdl(const XbvChunkFwdl* previous = nullptr) const;
    // Copies the text chunk `tagText` found below XBV1 / "FW  " / "INFO"
    // (depth first) into `buffer` as at most size - 1 characters plus a
    // terminator.  False for a tag that is not a text tag, or when the chunk
    // is missing.  `size` is at least 1.
    bool infoText(const char* tagText, char* buffer, std::size_t size) const;

    // Words of the FWDL blocks in `where`'s space; words no block covers read
    // 0xFFFF, and where blocks overlap the later one wins.  Always true.
    bool read(GenericPointer where, std::uint16_t count, std::uint16_t* words) override;

private:
    // Reads the tree; `cause` says what was expected and found on a failure.
    int parse(const std::uint8_t* bytes, std::size_t size, std::string& cause);
    // The status template with the path, then ": " and `cause` when given.
    void setStatus(int status, const char* path, std::string_view cause = {});

    int status_ = kXbvOk;
    char message_[kMessageSize] = {};
    std::unique_ptr<XbvChunk> root_;
};

}  // namespace vormak
