/*
 * Runs one command on a serial EEPROM: parses the arguments, opens the transport, then reads,
 * writes or compares words through a quadrom object. Arguments are checked before the transport
 * opens, and the transport outlives the quadrom object of the command. Long transfers share one
 * loop that moves a step at a time, shows progress and asks before each step whether to stop.
 * Helpers write their own message to the error stream and return an exit status, which the
 * commands pass straight up; results go to the output stream.
 */
#include "cli.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/progress_line.h"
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
    "Transfers of more than 1024 words show progress: a bar at a terminal, else a\n"
    "line per tenth.  Ctrl-C (SIGINT) or SIGTERM stops a command between two\n"
    "transfers of 1024 words; it then says what the EEPROM holds and what to run next.\n"
    "Exit status: 0 done, 1 failed or differs, 2 usage, 130 (SIGINT) or 143\n"
    "(SIGTERM) stopped on request.\n";

constexpr const char* kDefaultSettings = "SPITRANS=SIM SIMCORETYPE=3";
// Words per Read or Write call; long transfers move in these steps so that
// progress can be shown.
constexpr int kChunkWords = 1024;

// Returns the status for wrong usage, so a caller can report and leave in one statement.
int usage(std::ostream& err, const std::string& problem) {
    err << "eepromtool: " << problem << '\n' << kUsage;
    return 2;
}

// The mask keeps the text at four digits: six characters and the closing zero fit the buffer.
std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFF);
    return text;
}

// The transport, open for the lifetime of one command.
class Transport {
public:
    // The choice of arguments for quell_open rests on finding SPITRANS=USB anywhere in the
    // settings. A failure is reported here but does not throw, so the caller must look at open()
    // before using the chip.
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
        // Only an open that succeeded is paired with a close.
        if (open_) quell_close();
    }
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;
    bool open() const { return open_; }

private:
    bool open_ = false;
};

// Returns 1, the status for a failed command, after naming the step and the library's error; one
// error also gets a hint about the settings.
int romFailed(std::ostream& err, const std::string& step, quadrom::error result) {
    err << "eepromtool: " << step << ": " << quadrom::GetErrorText(result) << " (quadrom error " << static_cast<int>(result)
        << ")";
    if (result == quadrom::chip_not_recognised)
        err << "; check that the transport settings reach the Wi-Fi chip (on the virtual DUT, SIMCORETYPE=combo or 3)";
    err << '\n';
    return 1;
}

// The command stopped on request: what the EEPROM holds and what to run next.
int stopped(const console::StopRequest& stop, const std::string& state, std::ostream& err) {
    return console::reportStop(err, "eepromtool", stop, state);
}

// How a transfer of words from word 0 on ended.
struct Transfer {
    // A stop is not an error: result stays no_error then, so callers look at stopped as well
    // before they take the words as moved.
    quadrom::error result = quadrom::no_error;
    std::string step;      // the step that failed
    std::size_t done = 0;  // words moved
    bool stopped = false;  // asked to stop before the next step
};

// Where a transfer shows its progress, and when it stops.
struct Run {
    std::ostream& out;
    bool terminal;
    const console::StopRequest& stop;
};

// Moves `count` words in steps of kChunkWords, `move(at, n)` each, showing
// progress for more than one step and asking `run.stop` before each.
template <typename Move>
Transfer transfer(const Run& run, const char* label, const char* verb, std::size_t count, Move&& move) {
    std::optional<console::ProgressLine> progress;
    // Exactly 1024 words are one step and show nothing; 1025 show progress. The object dies on
    // return from this function, which ends an unfinished bar before the caller writes its
    // message.
    if (count > static_cast<std::size_t>(kChunkWords)) progress.emplace(run.out, run.terminal, label, count, "words");
    Transfer moved;
    if (progress) progress->update(0);
    // For 2500 words the steps start at 0, 1024 and 2048 and move 1024, 1024 and 452.
    for (; moved.done < count; moved.done += kChunkWords) {
        // Asked only while words remain, so a signal during the last step does not turn a complete
        // transfer into a stopped one. At this point done counts just the words of finished steps.
        if (run.stop.requested()) {
            moved.stopped = true;
            return moved;
        }
        const int n = static_cast<int>(std::min<std::size_t>(kChunkWords, count - moved.done));
        // The address fits 16 bits because callers pass a count no larger than the EEPROM's size,
        // itself a 16-bit number.
        if (const quadrom::error result = move(static_cast<uint16_t>(moved.done), n); result != quadrom::no_error) {
            moved.result = result;
            // Reads, for example, "write 1024 words at 0x0400" when the second step fails.
            moved.step =
                std::string(verb) + " " + std::to_string(n) + " words at " + hex4(static_cast<unsigned>(moved.done));
            return moved;
        }
        if (progress) progress->update(moved.done + static_cast<std::size_t>(n));
    }
    // The loop adds whole steps and may pass the end, as 3072 for 2500 words, so the true count is
    // set here.
    moved.done = count;
    return moved;
}

// Reads `count` words from word 0.
Transfer readWords(const quadrom& rom, std::vector<uint16_t>& words, std::size_t count, const Run& run,
                   const char* label) {
    // The buffer gets its full length first, since each step reads straight into its place in it.
    words.assign(count, 0);
    return transfer(run, label, "read", count, [&](uint16_t at, int n) { return rom.Read(at, words.data() + at, n); });
}

// The first word address where the EEPROM's words differ from the file's, or -1.
long firstDifference(const std::vector<uint16_t>& file, const std::vector<uint16_t>& eeprom) {
    // Needs at least as many EEPROM words as file words, because only the file's end bounds the
    // walk. Callers meet this by reading exactly file.size() words.
    const auto mismatch = std::mismatch(file.begin(), file.end(), eeprom.begin());
    return mismatch.first == file.end() ? -1 : static_cast<long>(mismatch.first - file.begin());
}

// Reads FILE and checks it fits the EEPROM; 0 when it does.
int loadFileFor(quadrom& rom, const std::string& path, std::vector<uint16_t>& words, std::ostream& err) {
    std::string error;
    // The file is read before the chip is asked anything, so an unreadable file ends the command
    // without a transfer.
    if (!readEepromFile(path, words, error)) {
        err << "eepromtool: " << error << '\n';
        return 1;
    }
    uint16_t size = 0;
    if (const quadrom::error result = rom.GetSize(size); result != quadrom::no_error)
        return romFailed(err, "size", result);
    // A file of exactly the EEPROM's size passes; a longer one is refused before any word is
    // written or compared.
    if (words.size() > size) {
        err << "eepromtool: '" << path << "' holds " << words.size() << " words; the EEPROM holds only " << size
            << " (use a file of at most that length)\n";
        return 1;
    }
    return 0;
}

// Compares the EEPROM with the file; 0 when it holds it.  Stopped, it says
// `unverified`, how far it came, and `next`.
int compare(const quadrom& rom, const std::string& path, const std::vector<uint16_t>& file, const Run& run,
            std::ostream& err, const std::string& unverified, const std::string& next) {
    std::vector<uint16_t> eeprom;
    // Only the file's length is read, so EEPROM words beyond it play no part in the result.
    const Transfer read = readWords(rom, eeprom, file.size(), run, "verify");
    if (read.stopped)
        return stopped(run.stop,
                       unverified + " (compared " + std::to_string(read.done) + " of " + std::to_string(file.size()) +
                           " words)" + next,
                       err);
    if (read.result != quadrom::no_error) return romFailed(err, read.step, read.result);
    // The index is valid in both vectors, as they have the same length here.
    if (const long at = firstDifference(file, eeprom); at >= 0) {
        const auto index = static_cast<std::size_t>(at);
        err << "eepromtool: the EEPROM differs from '" << path << "' at word " << hex4(static_cast<unsigned>(at))
            << ": file " << hex4(file[index]) << ", EEPROM " << hex4(eeprom[index]) << '\n';
        return 1;
    }
    return 0;
}

int sizeCommand(const Run& run, std::ostream& err) {
    quadrom rom;
    uint16_t size = 0;
    if (const quadrom::error result = rom.GetSize(size); result != quadrom::no_error)
        return romFailed(err, "size", result);
    // The size comes from a single call, so the one safe point is after it; a stop noted by then
    // replaces the printed result.
    if (run.stop.requested()) return stopped(run.stop, "the EEPROM is unchanged; run eepromtool size again", err);
    run.out << size << '\n';
    return 0;
}

int dumpCommand(const std::string& path, const Run& run, std::ostream& err) {
    quadrom rom;
    uint16_t size = 0;
    if (const quadrom::error result = rom.GetSize(size); result != quadrom::no_error)
        return romFailed(err, "size", result);
    std::vector<uint16_t> words;
    // The label is padded to the six letters of "verify", so that the bars and lines of the
    // commands align.
    const Transfer read = readWords(rom, words, size, run, "dump  ");
    if (read.stopped)
        return stopped(run.stop,
                       "'" + path + "' not written (read " + std::to_string(read.done) + " of " + std::to_string(size) +
                           " words); the EEPROM is unchanged; run eepromtool dump " + path + " again",
                       err);
    if (read.result != quadrom::no_error) return romFailed(err, read.step, read.result);
    std::string error;
    // FILE is written only once every word has been read, so a stopped or failed read does not
    // replace an earlier dump with a partial one.
    if (!writeEepromFile(path, words, error)) {
        err << "eepromtool: " << error << '\n';
        return 1;
    }
    run.out << "read " << size << " words into '" << path << "'\n";
    return 0;
}

int writeCommand(const std::string& path, const Run& run, std::ostream& err) {
    quadrom rom;
    std::vector<uint16_t> words;
    // The file is loaded and its length checked before the first Write, so a file that does not
    // fit leaves the EEPROM as it was.
    if (const int status = loadFileFor(rom, path, words, err); status != 0) return status;
    const Transfer written = transfer(run, "write ", "write", words.size(),
                                      [&](uint16_t at, int n) { return rom.Write(at, words.data() + at, n); });
    if (written.stopped) {
        const std::string again = "; run eepromtool write " + path + " again";
        // Handled apart because the last word written is done - 1, which does not exist for 0.
        if (written.done == 0) return stopped(run.stop, "the EEPROM is unchanged (nothing written)" + again, err);
        // Stopped after one step, done is 1024 and the message names words 0x0000 to 0x03FF.
        return stopped(run.stop,
                       "EEPROM partly written (words 0x0000 to " + hex4(static_cast<unsigned>(written.done - 1)) +
                           " of the " + std::to_string(words.size()) + " from '" + path + "'; the rest as it was)" +
                           again,
                       err);
    }
    if (written.result != quadrom::no_error) return romFailed(err, written.step, written.result);
    const std::string unread =
        "EEPROM written (" + std::to_string(words.size()) + " words from '" + path + "') but not read back";
    // By now all words are written, so a stop while reading back advises verify instead of another
    // write. Success is claimed only after this comparison.
    if (const int status = compare(rom, path, words, run, err, unread, "; run eepromtool verify " + path); status != 0)
        return status;
    run.out << "wrote and read back " << words.size() << " words from '" << path << "'\n";
    return 0;
}

int verifyCommand(const std::string& path, const Run& run, std::ostream& err) {
    quadrom rom;
    std::vector<uint16_t> words;
    if (const int status = loadFileFor(rom, path, words, err); status != 0) return status;
    // Begins with a comma because compare() appends it to its count of compared words.
    const std::string next = ", the EEPROM is unchanged; run eepromtool verify " + path + " again";
    // A difference and a failed read both come back as 1, told apart by the message already
    // written.
    if (const int status = compare(rom, path, words, run, err, "not verified", next); status != 0) return status;
    run.out << "the EEPROM holds '" << path << "' (" << words.size() << " words)\n";
    return 0;
}

}  // namespace

// The signal handling lasts until the inner call has returned, transport closed included; the
// overload with its own stop request lets a caller choose when to stop.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool terminal) {
    const console::SignalStop stop;
    return run(argc, argv, out, err, terminal, stop);
}

int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool terminal,
        const console::StopRequest& stop) {
    std::string settings = kDefaultSettings;
    int i = 1;
    // Help is recognised only as the first argument and needs no transport.
    if (i < argc && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)) {
        out << kUsage << kHelp;
        return 0;
    }
    if (i < argc && std::strcmp(argv[i], "--transport") == 0) {
        // The count is tested before the next argument is looked at. SETTINGS replace the default
        // as a whole; they are not added to it.
        if (i + 1 >= argc || argv[i + 1][0] == '\0') return usage(err, "--transport needs SETTINGS, e.g. 'SPITRANS=SIM SIMCORETYPE=3'");
        settings = argv[i + 1];
        i += 2;
    }
    if (i >= argc) return usage(err, "no command");
    const std::string command = argv[i++];
    // What is left after the command's name: size needs 0, the others exactly 1, so argv[i] below
    // is there whenever a file is needed.
    const int operands = argc - i;
    const bool takesFile = command == "dump" || command == "write" || command == "verify";
    if (command != "size" && !takesFile) return usage(err, "unknown command '" + command + "'");
    if (command == "size" && operands != 0) return usage(err, "size takes no argument");
    if (takesFile && operands != 1) return usage(err, command + " takes one FILE");

    // Closing the transport saves the EEPROM's store file, however the command ends.
    Transport transport(settings, err);
    // The reason has already been written by the constructor.
    if (!transport.open()) return 1;
    const Run run{out, terminal, stop};
    if (command == "size") return sizeCommand(run, err);
    const std::string path = argv[i];
    if (command == "dump") return dumpCommand(path, run, err);
    if (command == "write") return writeCommand(path, run, err);
    // Only verify is left, since unknown commands were turned away above.
    return verifyCommand(path, run, err);
}

}  // namespace eepromtool
