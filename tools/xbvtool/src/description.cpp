/*
 * Turns a line-based text description into the chunk tree of a firmware image. parseDescription
 * splits each line into words and hands them to one Parser, which gathers chunks, table entries
 * and the running file size in Collected. The tree is put together at the end, checkComplete first
 * and then build, since a look-up table's words are known only once its entries have been read.
 * The first error stops the parse and comes back as source, line number and message; the caller's
 * image is assigned only on success. readDescriptionFile adds the file reading and the folder that
 * relative binary paths start from.
 */
#include "xbvwriter/description.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

namespace xbvwriter {

// A raw string, so the backslashes and quotes print as they stand. The ranges and tags in it
// repeat limits that the parser enforces separately, so a changed limit has to be changed here as
// well.
const char* const kDescriptionHelp = R"(Image description format
  One directive per line; blank lines are ignored and '#' starts a comment.
  NUMBER is decimal or 0x-prefixed hexadecimal.  TEXT is one word or a
  double-quoted string in which \" and \\ stand for " and \.
  SPACE is a memory space code (0-255), ADDRESS an even byte address within
  it (0-0xFFFFFF).  The image is laid out as
      XBV1 { VERF, LIST "FW  " { LIST "INFO" { texts }, SLTP, VMEQ and FWDL in order } }

  version NUMBER            format version (VERF chunk), 0-255
  buildid TEXT              the build id (IBIS text chunk)
  text TAG TEXT             a text chunk; TAG is one of IBIN IBIS ICMT ICOP ICRO;
                            texts hold at most 32768 characters
  fwdl SPACE ADDRESS [WORD...]
                            starts a load block at SPACE:ADDRESS; words may
                            follow, here or later, and every block needs one
  words WORD...             more 16-bit words for the current load block
  binary PATH               appends a file's bytes to the current load block as
                            little-endian words (even size, not empty; a relative
                            PATH is taken from the description's folder)
  slut SPACE ADDRESS        a load block at SPACE:ADDRESS holding the symbol
                            look-up table, and the SLTP chunk pointing at it
  entry KEY SPACE ADDRESS   an entry of that table (KEY 1-65535, first one wins)
  sltp SPACE ADDRESS        an SLTP chunk alone, for a table made of your own words
  vmeq NUMBER NUMBER NUMBER a VMEQ chunk (32-bit, 16-bit, 16-bit values)

Example
  version 1
  buildid "demo 1.0"
  slut 16 0x200
  entry 9 16 0x400
  fwdl 17 0x0 0x1234 0x5678
  words 0x9abc
)";

namespace {

// What the image reader accepts: text chunks of at most 65536 bytes (one
// character per 16-bit word), and a file of at most 2 GiB in all.
constexpr std::size_t kMaxTextCharacters = 0x10000 / 2;
constexpr std::uint64_t kMaxImageBytes = 0x80000000u;
// A description is text for people; far larger is a wrong file.
constexpr std::uint64_t kMaxDescriptionBytes = std::uint64_t{256} << 20;
constexpr std::size_t kChunkHeaderBytes = 8;
// XBV1 header, and the FW list's header and list type.
constexpr std::size_t kFixedImageBytes = kChunkHeaderBytes + kChunkHeaderBytes + 4;

// Splits a line into words; quoted strings are one word; '#' at the start
// of a word ends the line.
bool splitLine(std::string_view line, std::vector<std::string>& words, std::string& error) {
    // Words are appended, so the caller passes an empty vector. A carriage return counts as a
    // blank, which lets files with CR LF line ends parse the same way.
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') break;
        std::string word;
        if (c == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) d = line[i++];
                word.push_back(d);
            }
            if (!closed) {
                error = "unterminated quoted text";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word.push_back(line[i++]);
        }
        // An empty pair of quotes still yields a word, an empty one. A new word may start right
        // after a closing quote: "ab"cd gives ab and cd.
        words.push_back(std::move(word));
    }
    return true;
}

// Accepts the text only if all of it is digits of its base and the result is at most max. When the
// range check fails, value already holds the rejected number, so callers use it only after true.
bool parseNumber(const std::string& text, std::uint64_t max, std::uint64_t& value, const char* what,
                 std::string& error) {
    std::string_view digits = text;
    int base = 10;
    // The size test leaves a bare 0x in base 10, where parsing stops at the x and the text is
    // refused.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    // from_chars on an unsigned type takes no sign and no leading blanks, so -1 is refused. A
    // number too big for 64 bits gives an error code and is also reported as not a number.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
        error = std::string(what) + " '" + text + "' is not a number";
        return false;
    }
    if (value > max) {
        std::ostringstream out;
        out << what << " " << text << " is out of range (at most 0x" << std::hex << max << ")";
        error = out.str();
        return false;
    }
    return true;
}

constexpr const char* kTextTags[] = {"IBIN", "IBIS", "ICMT", "ICOP", "ICRO"};

// Reads a whole regular file; a folder or a file that cannot be read is
// refused with a message that names it as `what`.
// Reads a regular file of at most `limit` bytes.  Anything else is refused
// before it is opened: a FIFO would block, a device could feed bytes for ever.
bool readRegularFile(const std::string& path, const char* what, std::uint64_t limit, std::vector<std::uint8_t>& bytes,
                     std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        error = std::string(what) + " " + path + (S_ISDIR(info.st_mode) ? " is a folder, not a file" : " is not a regular file");
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = std::string("cannot open ") + what + " " + path;
        return false;
    }
    char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // Callers pass bytes in empty and it grows only after this check, so its size never passes
        // limit and the subtraction cannot wrap. The limit is tested on what is actually read, not
        // on the size stat gave.
        if (got > limit - bytes.size()) {
            std::fclose(file);
            error = std::string(what) + " " + path + " is larger than the " + std::to_string(limit) + " bytes it may hold";
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart and
    // must be asked before fclose.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = std::string("cannot read ") + what + " " + path;
        return false;
    }
    return true;
}

std::string hexText(std::uint64_t value) {
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

// Everything the description names, collected before the tree is built.
struct Collected {
    // Optional, so that version 0 differs from having no version line, which leaves the VERF chunk
    // out.
    std::optional<std::uint16_t> version;
    std::vector<Chunk> texts;
    // Space in the top 8 bits, byte address in the low 24: space 16 and address 0x200 give
    // 0x10000200.
    std::optional<std::uint32_t> sltpPointer;
    std::vector<Chunk> firmware;                  // FWDL and VMEQ in order
    // Runs parallel to firmware: addFirmwareChunk appends to both, so index i means the same chunk
    // in each.
    std::vector<std::size_t> firmwareLines;       // description line of each
    // An index rather than a pointer, since firmware may move its chunks when it grows. A vmeq
    // line leaves it alone, so words after one still go to the earlier load block.
    std::optional<std::size_t> currentBlock;      // index in firmware
    std::optional<std::size_t> tableBlock;        // index in firmware
    std::vector<TableEntry> tableEntries;
    // The example in the help text reaches 118: 20 fixed, 10 for version, 36 for the build id with
    // its list, 28 for slut, 6 for entry, 16 for fwdl with two words and 2 for the third word.
    std::uint64_t imageBytes = kFixedImageBytes;  // file size so far
};

// Holds the state of one description. Call directive once for each line that has words, then
// checkComplete, then build. After a failed directive the state may be half changed, so the object
// is to be dropped.
class Parser {
public:
    Parser(std::string baseDir) : baseDir_(std::move(baseDir)) {}

    bool directive(const std::vector<std::string>& w, std::size_t line, std::string& error) {
        line_ = line;
        const std::string& name = w[0];
        // Checks the number of words after the name. max is either equal to min or SIZE_MAX, and
        // the message relies on that when it says "or more".
        auto args = [&](std::size_t min, std::size_t max) {
            if (w.size() - 1 < min || w.size() - 1 > max) {
                error = "'" + name + "' takes " + (min == max ? std::to_string(min) : std::to_string(min) + " or more") +
                        " argument" + (min == 1 && max == 1 ? "" : "s");
                return false;
            }
            return true;
        };
        if (name == "version") {
            std::uint64_t v = 0;
            if (!args(1, 1) || !parseNumber(w[1], 0xFF, v, "version", error)) return false;
            if (c_.version) return fail("version given twice", error);
            if (!grow(kChunkHeaderBytes + 2, error)) return false;
            c_.version = static_cast<std::uint16_t>(v);
            return true;
        }
        if (name == "buildid") {
            if (!args(1, 1)) return false;
            return addText("IBIS", w[1], error);
        }
        if (name == "text") {
            if (!args(2, 2)) return false;
            bool known = false;
            for (const char* tag : kTextTags) known = known || w[1] == tag;
            if (!known) return fail("'" + w[1] + "' is not a text tag (IBIN IBIS ICMT ICOP ICRO)", error);
            return addText(w[1], w[2], error);
        }
        if (name == "fwdl") {
            std::uint32_t space = 0, address = 0;
            if (!args(2, SIZE_MAX) || !pointer(w[1], w[2], space, address, error)) return false;
            // The chunk starts out with its pointer alone. currentBlock has to be set before
            // appendWords, which adds the words of this same line, if there are any, from w[3] on.
            if (!addFirmwareChunk(fwdl(space, address, {}), error)) return false;
            c_.currentBlock = c_.firmware.size() - 1;
            return appendWords(w, 3, error);
        }
        if (name == "words") {
            if (!args(1, SIZE_MAX)) return false;
            if (!c_.currentBlock) return fail("'words' before any 'fwdl'", error);
            return appendWords(w, 1, error);
        }
        if (name == "binary") {
            if (!args(1, 1)) return false;
            if (!c_.currentBlock) return fail("'binary' before any 'fwdl'", error);
            return appendBinary(w[1], error);
        }
        if (name == "slut" || name == "sltp") {
            std::uint32_t space = 0, address = 0;
            if (!args(2, 2) || !pointer(w[1], w[2], space, address, error)) return false;
            if (c_.sltpPointer) return fail("only one 'slut' or 'sltp' per image", error);
            c_.sltpPointer = packPointer(space, address);
            // The SLTP chunk, and for slut the table block's header, pointer,
            // table header and end key.
            if (!grow(kChunkHeaderBytes + 4, error)) return false;
            if (name == "slut") {
                // A placeholder that keeps the table's position among the load blocks until build
                // replaces it. It counts 16 bytes: 8 for the header, 4 for the pointer and 4 for
                // the two words.
                if (!addFirmwareChunk(fwdl(space, address, {0xD397, 0}), error)) return false;
                c_.tableBlock = c_.firmware.size() - 1;
                c_.currentBlock.reset();  // the table's words come from its entries
            }
            return true;
        }
        if (name == "entry") {
            std::uint64_t key = 0;
            std::uint32_t space = 0, address = 0;
            if (!args(3, 3) || !parseNumber(w[1], 0xFFFF, key, "key", error) ||
                !pointer(w[2], w[3], space, address, error)) {
                return false;
            }
            if (key == 0) return fail("key 0 ends a table; keys are 1-65535", error);
            if (!c_.tableBlock) return fail("'entry' before 'slut'", error);
            // Three words per entry: a 16-bit key and a 32-bit pointer.
            if (!grow(6, error)) return false;
            c_.tableEntries.push_back({static_cast<std::uint16_t>(key), space, address});
            return true;
        }
        if (name == "vmeq") {
            std::uint64_t a = 0, b = 0, c = 0;
            if (!args(3, 3) || !parseNumber(w[1], 0xFFFFFFFF, a, "value", error) ||
                !parseNumber(w[2], 0xFFFF, b, "value", error) || !parseNumber(w[3], 0xFFFF, c, "value", error)) {
                return false;
            }
            return addFirmwareChunk(
                vmeq(static_cast<std::uint32_t>(a), static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(c)), error);
        }
        return fail("unknown directive '" + name + "'", error);
    }

    // A load block without words is refused by the reader: say which one.
    bool checkComplete(std::size_t& line, std::string& error) const {
        for (std::size_t i = 0; i < c_.firmware.size(); ++i) {
            const Chunk& chunk = c_.firmware[i];
            if (chunk.tag != "FWDL") continue;
            // Set before the checks, so that a failure names the directive that opened the block
            // and not the last line read.
            line = c_.firmwareLines[i];
            // The table block still holds its placeholder here, so its pointer and word count come
            // from sltpPointer and the entries instead of the payload.
            const bool table = c_.tableBlock && *c_.tableBlock == i;
            if (chunk.payload.size() <= 4 && !table)
                return fail("load block has no words; give them after 'fwdl', with 'words' or 'binary'", error);
            // A block's words stay inside the 24-bit byte addresses of its
            // space; past them a download would write somewhere else.
            const std::uint32_t packed = table ? *c_.sltpPointer
                                               : std::uint32_t{chunk.payload[0]} | std::uint32_t{chunk.payload[1]} << 8 |
                                                     std::uint32_t{chunk.payload[2]} << 16 |
                                                     std::uint32_t{chunk.payload[3]} << 24;
            const std::uint64_t words = table ? lookupTableWords(c_.tableEntries).size() : (chunk.payload.size() - 4) / 2;
            const std::uint64_t start = packed & 0x00FFFFFFu;
            // The end may touch 0x1000000 but not pass it: one word at 0xFFFFFE ends at 0x1000000
            // and fits, two words there end at 0x1000002 and are refused. The sum is 64-bit, so it
            // does not wrap.
            if (start + 2 * words > 0x1000000)
                return fail(std::string(table ? "the look-up table" : "load block") + " of " + std::to_string(words) +
                                " words at byte " + hexText(start) + " runs past byte address 0xffffff, the end of its space",
                            error);
        }
        return true;
    }

    // Moves the collected chunks out, so it is to be called once, after checkComplete. VERF comes
    // first if a version was given, then the firmware list with the texts, the SLTP chunk, and the
    // load blocks and VMEQ chunks in the order of their lines. A description without directives
    // gives an empty firmware list.
    Chunk build() {
        if (c_.tableBlock) {
            Chunk& table = c_.firmware[*c_.tableBlock];
            const std::uint32_t packed = *c_.sltpPointer;
            table = fwdl(packed >> 24, packed & 0x00FFFFFFu, lookupTableWords(c_.tableEntries));
        }
        std::vector<Chunk> firmware;
        if (!c_.texts.empty()) firmware.push_back(infoList(std::move(c_.texts)));
        if (c_.sltpPointer) firmware.push_back(sltp(*c_.sltpPointer >> 24, *c_.sltpPointer & 0x00FFFFFFu));
        for (Chunk& chunk : c_.firmware) firmware.push_back(std::move(chunk));
        std::vector<Chunk> top;
        if (c_.version) top.push_back(verf(*c_.version));
        top.push_back(firmwareList(std::move(firmware)));
        return image(std::move(top));
    }

private:
    static bool fail(std::string message, std::string& error) {
        error = std::move(message);
        return false;
    }

    static bool pointer(const std::string& spaceText, const std::string& addressText, std::uint32_t& space,
                        std::uint32_t& address, std::string& error) {
        std::uint64_t s = 0, a = 0;
        if (!parseNumber(spaceText, 0xFF, s, "space", error) || !parseNumber(addressText, 0xFFFFFF, a, "address", error)) {
            return false;
        }
        if (a % 2 != 0) return fail("address " + addressText + " is odd; words lie at even byte addresses", error);
        space = static_cast<std::uint32_t>(s);
        address = static_cast<std::uint32_t>(a);
        return true;
    }

    // Counts bytes into the image; the reader takes files of at most 2 GiB.
    bool grow(std::uint64_t moreBytes, std::string& error) {
        // imageBytes stays at or below the maximum, so this difference cannot wrap, whereas a sum
        // with a huge moreBytes could.
        if (moreBytes > kMaxImageBytes - c_.imageBytes)
            return fail("the image would grow past the 2 GiB an image reader accepts", error);
        c_.imageBytes += moreBytes;
        return true;
    }

    bool addFirmwareChunk(Chunk chunk, std::string& error) {
        if (!grow(kChunkHeaderBytes + chunk.payload.size(), error)) return false;
        c_.firmware.push_back(std::move(chunk));
        c_.firmwareLines.push_back(line_);
        return true;
    }

    // A character takes one 16-bit word: buildid "demo 1.0" counts 8 + 2 * 8 bytes, and 12 more if
    // it is the first text.
    bool addText(const std::string& tag, const std::string& characters, std::string& error) {
        if (characters.size() > kMaxTextCharacters) {
            return fail("text of " + std::to_string(characters.size()) + " characters is longer than the " +
                            std::to_string(kMaxTextCharacters) + " a text chunk holds",
                        error);
        }
        // The image reader finds the first text of a tag only: a second
        // would be dead weight that looks like it counts.
        for (const Chunk& earlier : c_.texts)
            if (earlier.tag == tag)
                return fail("text " + tag + " given twice (buildid is text IBIS); an image holds one of each", error);
        // The INFO list's header and type come with its first text.
        if (!grow(kChunkHeaderBytes + 2 * characters.size() + (c_.texts.empty() ? kChunkHeaderBytes + 4 : 0), error))
            return false;
        c_.texts.push_back(text(tag, characters));
        return true;
    }

    // Needs currentBlock set and from no larger than w.size(), or the subtraction would wrap;
    // directive makes sure of both before it calls.
    bool appendWords(const std::vector<std::string>& w, std::size_t from, std::string& error) {
        if (!grow(2 * (w.size() - from), error)) return false;
        std::vector<std::uint8_t>& payload = c_.firmware[*c_.currentBlock].payload;
        for (std::size_t i = from; i < w.size(); ++i) {
            std::uint64_t word = 0;
            if (!parseNumber(w[i], 0xFFFF, word, "word", error)) return false;
            // Low byte first: 0x1234 is stored as 34 12.
            payload.push_back(static_cast<std::uint8_t>(word));
            payload.push_back(static_cast<std::uint8_t>(word >> 8));
        }
        return true;
    }

    bool appendBinary(const std::string& path, std::string& error) {
        // An absolute path is used as it is. For the description fw/a.txt, baseDir is fw and
        // binary b.bin opens fw/b.bin; with an empty baseDir the path is relative to the working
        // folder.
        const std::string full = (path.empty() || path[0] == '/' || baseDir_.empty()) ? path : baseDir_ + "/" + path;
        std::vector<std::uint8_t> bytes;
        // No more than the image has room for.
        if (!readRegularFile(full, "binary file", kMaxImageBytes - c_.imageBytes, bytes, error)) return false;
        if (bytes.empty()) return fail("binary file " + full + " is empty; a load block needs words", error);
        if (bytes.size() % 2 != 0) return fail("binary file " + full + " has an odd number of bytes", error);
        if (!grow(bytes.size(), error)) return false;
        std::vector<std::uint8_t>& payload = c_.firmware[*c_.currentBlock].payload;
        payload.insert(payload.end(), bytes.begin(), bytes.end());
        return true;
    }

    std::string baseDir_;
    std::size_t line_ = 0;
    Collected c_;
};

}  // namespace

bool parseDescription(std::string_view text, std::string_view source, const std::string& baseDir, Chunk& image,
                      std::string& error) {
    Parser parser(baseDir);
    std::size_t lineNumber = 0;
    std::string problem;
    auto failAt = [&](std::size_t line) {
        error = std::string(source) + ":" + std::to_string(line) + ": " + problem;
        return false;
    };
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        std::vector<std::string> words;
        // A line that is blank or holds just a comment gives no words and must skip directive,
        // which reads w[0] unchecked.
        if (!splitLine(line, words, problem) || (!words.empty() && !parser.directive(words, lineNumber, problem)))
            return failAt(lineNumber);
    }
    std::size_t blockLine = 0;
    if (!parser.checkComplete(blockLine, problem)) return failAt(blockLine);
    image = parser.build();
    return true;
}

bool readDescriptionFile(const std::string& path, Chunk& image, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!readRegularFile(path, "description", kMaxDescriptionBytes, bytes, error)) return false;
    const std::size_t slash = path.rfind('/');
    // For /a.txt the slash is at 0 and the folder is / rather than an empty string, which would
    // mean the working folder.
    const std::string baseDir = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return parseDescription(text, path, baseDir, image, error);
}

}  // namespace xbvwriter
