#include "cli.h"

#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>

#include "dump.h"
#include "flash_device.h"
#include "flash_info.h"
#include "xbvwriter/description.h"
#include "xbvwriter/image_writer.h"

namespace xbvtool {

namespace {

constexpr const char* kUsage =
    "usage: xbvtool dump FILE\n"
    "       xbvtool build DESCRIPTION -o FILE\n"
    "       xbvtool flashinfo FILE\n"
    "       xbvtool flash IMAGE [SETTINGS]\n"
    "       xbvtool --help\n";

constexpr const char* kCommands =
    "\n"
    "dump FILE                  prints the chunk tree of an XBV firmware image (tags,\n"
    "                           lengths, list types, load addresses as space and byte\n"
    "                           address, word counts, texts) and the look-up table\n"
    "                           entries it finds; exits 1 with the reader's message\n"
    "                           for a file it cannot read\n"
    "build DESCRIPTION -o FILE  writes an image from a text description\n"
    "flashinfo FILE             prints a flash image's (flashImage.bin) header and\n"
    "                           block table and checks the format version, each\n"
    "                           block's type and mask, destination, place in the file\n"
    "                           and checksum; exits 1 when the file is damaged\n"
    "flash IMAGE [SETTINGS]     connects (default SPITRANS=SIM), downloads IMAGE so its\n"
    "                           firmware runs, then programs it into the serial flash\n"
    "                           with progress, reads the flash back through the\n"
    "                           firmware's flash read command and compares it with the\n"
    "                           flash image: \"verified\", or why not.  The flash image\n"
    "                           is written as flashImage.bin in the working folder,\n"
    "                           replacing any file of that name; one larger than the\n"
    "                           flash (2 MiB) is refused before anything is erased.\n"
    "                           Ctrl-C (SIGINT) or SIGTERM stops it between two flash\n"
    "                           commands; it then says what the flash holds and what\n"
    "                           to run next.  Away from a terminal progress is a line\n"
    "                           per tenth of each phase\n"
    "\n"
    "Exit status: 0 done, 1 failed (for flash: also a flash that differs from the\n"
    "image, at the octet named), 2 usage, 3 flash only: programmed but not verified,\n"
    "because the firmware has no flash read command; 130 (SIGINT) or 143 (SIGTERM):\n"
    "stopped on request.\n"
    "\n";

int usage(std::ostream& err, const std::string& problem) {
    err << "xbvtool: " << problem << '\n' << kUsage;
    return 2;
}

int build(const std::string& description, const std::string& output, std::ostream& err) {
    xbvwriter::Chunk image;
    std::string error;
    try {
        // The chain stops at the first failure, so serialize and writeFile run only on an image
        // that was read in full, and a bad description leaves the output file untouched. Both
        // steps put their message in the same error string, which is printed once below.
        if (!xbvwriter::readDescriptionFile(description, image, error) ||
            !xbvwriter::writeFile(output, xbvwriter::serialize(image), error)) {
            err << "xbvtool: " << error << '\n';
            return 1;
        }
    } catch (const std::exception& e) {  // out of memory for a huge image, say
        err << "xbvtool: cannot build " << output << " from " << description << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    if (argc < 2) return usage(err, "no command");
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        out << kUsage << kCommands << xbvwriter::kDescriptionHelp;
        return 0;
    }
    if (command == "dump") {
        if (argc != 3) return usage(err, "dump takes one FILE");
        return dumpImage(argv[2], out, err);
    }
    if (command == "flashinfo") {
        if (argc != 3) return usage(err, "flashinfo takes one FILE");
        return flashInfo(argv[2], out, err);
    }
    if (command == "flash") {
        if (argc != 3 && argc != 4) return usage(err, "flash takes IMAGE and optional SETTINGS");
        const bool terminal = &out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
        const console::SignalStop stop;
        return flashDevice(argv[2], argc == 4 ? argv[3] : "", terminal, stop, out, err);
    }
    if (command == "build") {
        std::string description, output;
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "-o") {
                if (i + 1 >= argc) return usage(err, "-o needs a FILE");
                if (!output.empty()) return usage(err, "-o given twice");
                output = argv[++i];
            } else if (description.empty()) {
                description = arg;
            } else {
                return usage(err, "unexpected argument '" + arg + "'");
            }
        }
        if (description.empty() || output.empty()) return usage(err, "build needs DESCRIPTION and -o FILE");
        return build(description, output, err);
    }
    return usage(err, "unknown command '" + command + "'");
}

}  // namespace xbvtool
