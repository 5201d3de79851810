#include "cli.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "eeprom_file.h"
#include "quadrom.h"
#include "quellink.h"

namespace eepromtool {

namespace {

constexpr const char* kUsage =
    "usage: eepromtool [--transport SETTINGS] size | dump FILE | write FILE | verify FILE\n"
    "       eepromtool --help\n";

constexpr const char* kHelp =
    "\n"
    "Reads and writes the serial EEPROM of the Wi-Fi chip through the boot program\n"
    "that romlet downloads into it.\n"
    "\n"
    "size         prints the EEPROM's size in 16-bit words\n"
    "dump FILE    reads the whole EEPROM into FILE\n"
    "write FILE   writes FILE into the EEPROM from word 0 (a file shorter than the\n"
    "             EEPROM writes its own length) and reads it back to compare\n"
    "verify FILE  compares the EEPROM's first words with FILE, as many as FILE holds;\n"
    "             a difference names the first word address that differs\n"
    "\n"
    "Files hold the words as 16-bit little-endian values.\n"
    "--transport SETTINGS  the transport settings (default: SPITRANS=SIM SIMCORETYPE=3,\n"
    "             the virtual DUT as the Wi-Fi chip; SIMEEPROM=FILE keeps its EEPROM)\n"
    "Exit status: 0 done, 1 failed or differs, 2 usage.\n";

constexpr const char* kDefaultSettings = "SPITRANS=SIM SIMCORETYPE=3";
// Words per Read or Write call; long transfers move in these steps so that
// progress can be shown.
constexpr int kChunkWords = 1024;

int usage(std::ostream& err, const std::string& problem) {
    err << "eepromtool: " << problem << '\n' << kUsage;
    return 2;
}

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFF);
    return text;
}

// The transport, open for the lifetime of one command.
class Transport {
public:
    Transport(const std::string& settings, std::ostream& err) {
        const bool usb = settings.find("SPITRANS=USB") != std::string::npos;
        open_ = quell_open(settings.c_str(), usb ? 0 : 1, usb ? 0 : -1) != 0;
        if (!open_) {
            const char* text = nullptr;
            quell_get_last_error(0, &text);
            err << "eepromtool: cannot open the transport '" << settings << "': " << (text ? text : "no reason given")
                << '\n';
        }
    }
    ~Transport() {
        if (open_) quell_close();
    }
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;
    bool open() const { return open_; }

private:
    bool open_ = false;
};

class Progress {
public:
    Progress(std::ostream& out, bool show, const char* what, std::size_t total)
        : out_(out), show_(show && total > static_cast<std::size_t>(kChunkWords)), what_(what), total_(total) {}
    void update(std::size_t done) {
        if (!show_) return;
        constexpr std::size_t kWidth = 40;
        const std::size_t filled = done * kWidth / total_;
        out_ << '\r' << what_ << " [" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] " << done
             << '/' << total_ << " words";
        if (done == total_) out_ << '\n';
        out_.flush();
    }

private:
    std::ostream& out_;
    bool show_;
    const char* what_;
    std::size_t total_;
};

int romFailed(std::ostream& err, const std::string& step, quadrom::error result) {
    err << "eepromtool: " << step << ": " << quadrom::GetErrorText(result) << " (quadrom error " << static_cast<int>(result)
        << ")";
    if (result == quadrom::chip_not_recognised)
        err << "; check that the transport settings reach the Wi-Fi chip (on the virtual DUT, SIMCORETYPE=combo or 3)";
    err << '\n';
    return 1;
}

// Reads `count` words from word 0.
quadrom::error readWords(const quadrom& rom, std::vector<uint16_t>& words, std::size_t count, Progress& progress,
                         std::string& step) {
    words.assign(count, 0);
    for (std::size_t at = 0; at < count; at += kChunkWords) {
        const int n = static_cast<int>(std::min<std::size_t>(kChunkWords, count - at));
        step = "read " + std::to_string(n) + " words at " + hex4(static_cast<unsigned>(at));
        if (const quadrom::error result = rom.Read(static_cast<uint16_t>(at), words.data() + at, n); result != quadrom::no_error)
            return result;
        progress.update(at + static_cast<std::size_t>(n));
    }
    return quadrom::no_error;
}

// The first word address where the EEPROM's words differ from the file's, or -1.
long firstDifference(const std::vector<uint16_t>& file, const std::vector<uint16_t>& eeprom) {
    const auto mismatch = std::mismatch(file.begin(), file.end(), eeprom.begin());
    return mismatch.first == file.end() ? -1 : static_cast<long>(mismatch.first - file.begin());
}

// Reads FILE and checks it fits the EEPROM; 0 when it does.
int loadFileFor(quadrom& rom, const std::string& path, std::vector<uint16_t>& words, std::ostream& err) {
    std::string error;
    if (!readEepromFile(path, words, error)) {
        err << "eepromtool: " << error << '\n';
        return 1;
    }
    uint16_t size = 0;
    if (const quadrom::error result = rom.GetSize(size); result != quadrom::no_error)
        return romFailed(err, "size", result);
    if (words.size() > size) {
        err << "eepromtool: '" << path << "' holds " << words.size() << " words; the EEPROM holds only " << size
            << " (use a file of at most that length)\n";
        return 1;
    }
    return 0;
}

int compare(const quadrom& rom, const std::string& path, const std::vector<uint16_t>& file, std::ostream& out,
            std::ostream& err, bool terminal) {
    std::vector<uint16_t> eeprom;
    std::string step;
    Progress progress(out, terminal, "verify", file.size());
    if (const quadrom::error result = readWords(rom, eeprom, file.size(), progress, step); result != quadrom::no_error)
        return romFailed(err, step, result);
    if (const long at = firstDifference(file, eeprom); at >= 0) {
        const auto index = static_cast<std::size_t>(at);
        err << "eepromtool: the EEPROM differs from '" << path << "' at word " << hex4(static_cast<unsigned>(at))
            << ": file " << hex4(file[index]) << ", EEPROM " << hex4(eeprom[index]) << '\n';
        return 1;
    }
    return 0;
}

int sizeCommand(std::ostream& out, std::ostream& err) {
    quadrom rom;
    uint16_t size = 0;
    if (const quadrom::error result = rom.GetSize(size); result != quadrom::no_error)
        return romFailed(err, "size", result);
    out << size << '\n';
    return 0;
}

int dumpCommand(const std::string& path, std::ostream& out, std::ostream& err, bool terminal) {
    quadrom rom;
    uint16_t size = 0;
    if (const quadrom::error result = rom.GetSize(size); result != quadrom::no_error)
        return romFailed(err, "size", result);
    std::vector<uint16_t> words;
    std::string step;
    Progress progress(out, terminal, "dump  ", size);
    if (const quadrom::error result = readWords(rom, words, size, progress, step); result != quadrom::no_error)
        return romFailed(err, step, result);
    std::string error;
    if (!writeEepromFile(path, words, error)) {
        err << "eepromtool: " << error << '\n';
        return 1;
    }
    out << "read " << size << " words into '" << path << "'\n";
    return 0;
}

int writeCommand(const std::string& path, std::ostream& out, std::ostream& err, bool terminal) {
    quadrom rom;
    std::vector<uint16_t> words;
    if (const int status = loadFileFor(rom, path, words, err); status != 0) return status;
    Progress progress(out, terminal, "write ", words.size());
    for (std::size_t at = 0; at < words.size(); at += kChunkWords) {
        const int n = static_cast<int>(std::min<std::size_t>(kChunkWords, words.size() - at));
        if (const quadrom::error result = rom.Write(static_cast<uint16_t>(at), words.data() + at, n);
            result != quadrom::no_error)
            return romFailed(err, "write " + std::to_string(n) + " words at " + hex4(static_cast<unsigned>(at)), result);
        progress.update(at + static_cast<std::size_t>(n));
    }
    if (const int status = compare(rom, path, words, out, err, terminal); status != 0) return status;
    out << "wrote and read back " << words.size() << " words from '" << path << "'\n";
    return 0;
}

int verifyCommand(const std::string& path, std::ostream& out, std::ostream& err, bool terminal) {
    quadrom rom;
    std::vector<uint16_t> words;
    if (const int status = loadFileFor(rom, path, words, err); status != 0) return status;
    if (const int status = compare(rom, path, words, out, err, terminal); status != 0) return status;
    out << "the EEPROM holds '" << path << "' (" << words.size() << " words)\n";
    return 0;
}

}  // namespace

int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool terminal) {
    std::string settings = kDefaultSettings;
    int i = 1;
    if (i < argc && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)) {
        out << kUsage << kHelp;
        return 0;
    }
    if (i < argc && std::strcmp(argv[i], "--transport") == 0) {
        if (i + 1 >= argc || argv[i + 1][0] == '\0') return usage(err, "--transport needs SETTINGS, e.g. 'SPITRANS=SIM SIMCORETYPE=3'");
        settings = argv[i + 1];
        i += 2;
    }
    if (i >= argc) return usage(err, "no command");
    const std::string command = argv[i++];
    const int operands = argc - i;
    const bool takesFile = command == "dump" || command == "write" || command == "verify";
    if (command != "size" && !takesFile) return usage(err, "unknown command '" + command + "'");
    if (command == "size" && operands != 0) return usage(err, "size takes no argument");
    if (takesFile && operands != 1) return usage(err, command + " takes one FILE");

    Transport transport(settings, err);
    if (!transport.open()) return 1;
    if (command == "size") return sizeCommand(out, err);
    const std::string path = argv[i];
    if (command == "dump") return dumpCommand(path, out, err, terminal);
    if (command == "write") return writeCommand(path, out, err, terminal);
    return verifyCommand(path, out, err, terminal);
}

}  // namespace eepromtool
