// A bench program for tests that share a store file between processes: it
// opens the transport with SETTINGS, then takes STEPs in order, one line of
// output each, and ends with the transport still open, as a script that
// leaves it so.
//   write:WORD:COUNT  writes COUNT copies of WORD (hex) to EEPROM word 0 on
//   read              prints EEPROM word 0 ("read 0x1234")
//   close, open       closes / opens the transport again
//   wait              prints "waiting" and waits for a line (or the end) on stdin
#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "quadrom.h"
#include "quellink.h"

namespace {

bool open(const char* settings) {
    if (quell_open(settings, 1, -1) != 0) return true;
    const char* text = nullptr;
    quell_get_last_error(0, &text);
    std::cout << "open failed: " << (text ? text : "") << std::endl;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: store_holder SETTINGS [STEP...]\n";
        return 2;
    }
    // The name a refused process reads for the holder: under a user-mode
    // emulator the process would otherwise be named after the emulator.
    ::prctl(PR_SET_NAME, "store_holder");
    if (!open(argv[1])) return 1;
    std::cout << "opened" << std::endl;
    quadrom rom;
    for (int i = 2; i < argc; ++i) {
        const std::string step = argv[i];
        if (step.rfind("write:", 0) == 0) {
            char* end = nullptr;
            const auto word = static_cast<uint16_t>(std::strtoul(step.c_str() + 6, &end, 16));
            const std::vector<uint16_t> words(std::strtoul(end + 1, nullptr, 10), word);
            const quadrom::error result = rom.Write(0, words.data(), static_cast<int>(words.size()));
            std::cout << (result == quadrom::no_error ? "wrote" : quadrom::GetErrorText(result)) << std::endl;
        } else if (step == "read") {
            uint16_t word = 0;
            const quadrom::error result = rom.Read(0, &word, 1);
            char text[16];
            std::snprintf(text, sizeof text, "0x%04X", word);
            std::cout << (result == quadrom::no_error ? std::string("read ") + text : quadrom::GetErrorText(result))
                      << std::endl;
        } else if (step == "close") {
            quell_close();
            std::cout << "closed" << std::endl;
        } else if (step == "open") {
            if (open(argv[1])) std::cout << "opened" << std::endl;
        } else if (step == "wait") {
            std::cout << "waiting" << std::endl;
            std::string line;
            std::getline(std::cin, line);
        } else {
            std::cerr << "store_holder: unknown step '" << step << "'\n";
            return 2;
        }
    }
    return 0;
}
