// romlet: access to the serial (I2C) EEPROM of the Wi-Fi chip.
//
// The host cannot reach the EEPROM itself, so quadrom downloads a small boot
// program into the chip, starts the chip's processor on it and then trades
// commands with it through a mailbox of chip registers: read words, write
// words, report the EEPROM size.  Every access goes through the transport
// library (quellink.h), which must already be open.
//
// Between commands the chip's processor is stopped; each command starts it
// and waits for it to stop again, polling the processor every 10 ms and the
// command register every 300 ms: a register found clear means the program is
// done, so the wait stops the processor for it instead of timing out.  A
// poll that comes late (a slow host) still reads the register once and then
// counts on from the time it came, so missed probes are neither lost nor
// made up one after another.  One thread at a time.
#ifndef QUADROM_H
#define QUADROM_H

#include <cstdint>

#define QUADROM_API __attribute__((visibility("default")))

class QUADROM_API quadrom {
public:
    // Results of every operation; GetErrorText gives the text.
    enum error : int {
        no_error = 0,
        chip_not_recognised = 1,
        read_failed = 2,
        write_failed = 3,
        stop_failed = 4,
        start_failed = 5,
        boot_init_failed = 6,
        boot_halted = 7,
        processor_error = 8,
        chip_timeout = 9,
        eeprom_not_responding = 10,
    };

    // Largest count of one Read or Write: the chip's buffer ends where the
    // mailbox registers begin.
    static constexpr int kMaxWords = 0x4000;

    // Not booted yet: the first Read, Write or GetSize downloads the boot program.
    quadrom();
    // Copies share the booted state: an object assigned from a booted one
    // goes straight to the mailbox.
    quadrom& operator=(const quadrom& other);
    quadrom(const quadrom& other) = default;

    // Downloads the boot program and starts it.  The object counts as booted
    // once the chip has been recognised, also when a later step fails.
    error DownloadBoot() const;
    // The fixed text of an error; "Unknown error" for a value outside 0..10.
    static const char* GetErrorText(error value);
    // The EEPROM size in words, as the boot program reports it.
    error GetSize(uint16_t& size);
    // Reads `count` words (0..kMaxWords) from EEPROM word `address` into
    // `words`.  A count outside that range, or no `words` for a non-zero
    // count, gives read_failed without touching the chip.
    error Read(uint16_t address, uint16_t* words, int count) const;
    // Writes `count` words (0..kMaxWords); bad arguments give write_failed
    // without touching the chip.  Read and Write give read_failed (2) when
    // the result register cannot be read after the command: nobody confirmed
    // the transfer, so it is not reported as done (after a Write the EEPROM
    // may or may not hold the words; read them back).
    error Write(uint16_t address, const uint16_t* words, int count);

    struct BootImage;

private:
    error command(uint16_t code, unsigned timeoutMs) const;
    error wait_for_chip(unsigned timeoutMs) const;
    long read_noverify(unsigned long address) const;
    long read_verify(unsigned long address) const;
    bool write_noverify(unsigned long address, unsigned long value) const;
    bool write_verify(unsigned long address, unsigned long value) const;

    // The boot image description once the boot download has begun; not part
    // of the object's visible state, so const operations may set it.
    mutable const BootImage* boot_;
};

#endif
