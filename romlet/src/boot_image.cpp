// The EEPROM boot program and its data block.
//
// The code is a small program for the chip's processor, assembled here at
// build time from the table below.  Its instruction words are two words each:
// (opcode << 8 | register), operand.  Operands are chip word addresses,
// immediates or branch targets (word offsets from the program base).
//   LDI r, imm    r = imm               LD r, a    r = [a]        ST r, a   [a] = r
//   CMPI r, imm   flag = (r == imm)     BEQ t      if flag goto t BRA t     goto t
//   HALT          stop the processor; the next start resumes after it
//   EERD r, buf   read [length] words from EEPROM word [address] into buf; r = 1 done, 0 failed
//   EEWR r, buf   write them from buf, read back and compare by CRC-32 (table at 0xA800); r as EERD
//   EESZ r        r = EEPROM size in words (0 when the EEPROM does not answer)
// Word 0 is the image mark; execution starts at word 1 (the start address
// 0x100001).  The rest of the 1196 words is HALT.
#include "boot_image.h"

#include <array>

namespace romlet {

namespace {

using namespace wifichip::eeprom_boot;  // the layout and mailbox the chip expects

constexpr uint16_t kImageMark = 0x5242;

enum Op : uint8_t { NOP, LDI, LD, ST, CMPI, BEQ, BRA, HALT, EERD, EEWR, EESZ };

struct Insn {
    Op op;
    uint8_t reg;
    uint16_t operand; // for BEQ/BRA: index of the target instruction in kProgram
};

// Instruction indices of the branch targets.
constexpr uint16_t kWait = 4, kRead = 17, kWrite = 19, kSize = 21, kDone = 22;

constexpr Insn kProgram[] = {
    {LDI, 0, kBootReadyValue},     // 0  start: tell the host we run
    {ST, 0, kResultRegister},      // 1
    {LDI, 0, 0},                   // 2
    {ST, 0, kCommandRegister},     // 3
    {HALT, 0, 0},                  // 4  wait: stopped until the host starts us
    {LD, 1, kCommandRegister},     // 5
    {LD, 2, kAddressRegister},     // 6
    {LD, 3, kLengthRegister},      // 7
    {LDI, 0, 0},                   // 8  result of an unknown command
    {CMPI, 1, kCommandRead},       // 9
    {BEQ, 0, kRead},               // 10
    {CMPI, 1, kCommandWrite},      // 11
    {BEQ, 0, kWrite},              // 12
    {CMPI, 1, kCommandSize},       // 13
    {BEQ, 0, kSize},               // 14
    {BRA, 0, kDone},               // 15
    {NOP, 0, 0},                   // 16
    {EERD, 0, kBufferAddress},     // 17 read
    {BRA, 0, kDone},               // 18
    {EEWR, 0, kBufferAddress},     // 19 write
    {BRA, 0, kDone},               // 20
    {EESZ, 0, 0},                  // 21 size
    {ST, 0, kResultRegister},      // 22 done
    {LDI, 1, 0},                   // 23
    {ST, 1, kCommandRegister},     // 24
    {BRA, 0, kWait},               // 25
};

constexpr uint16_t targetOffset(uint16_t index) { return static_cast<uint16_t>(1 + 2 * index); }

constexpr std::array<uint16_t, kCodeWords> assemble() {
    std::array<uint16_t, kCodeWords> code{};
    for (uint16_t& word : code) word = static_cast<uint16_t>(HALT << 8);
    code[0] = kImageMark;
    std::size_t at = 1;
    for (const Insn& insn : kProgram) {
        code[at++] = static_cast<uint16_t>(insn.op << 8 | insn.reg);
        code[at++] = (insn.op == BEQ || insn.op == BRA) ? targetOffset(insn.operand) : insn.operand;
    }
    return code;
}

constexpr std::array<uint16_t, kCodeWords> kCode = assemble();
static_assert(kCode[1] == (LDI << 8) && kCode[2] == kBootReadyValue, "the start loads the ready value");
static_assert(1 + 2 * std::size(kProgram) <= kCodeWords, "the program fits its image");

constexpr std::array<uint16_t, kDataWords> kData = dataBlock();
static_assert(kProgramBase + targetOffset(0) == kEntry, "the program starts at its entry");

}  // namespace

const quadrom::BootImage kBootImage{
    .programBase = kProgramBase,
    .code = kCode,
    .dataAddress = kDataAddress,
    .data = kData,
    .startLow = static_cast<uint16_t>(kEntry & 0xFFFF),
    .startHigh = static_cast<uint16_t>(kEntry >> 16),
    .commandRegister = kCommandRegister,
    .resultRegister = kResultRegister,
    .addressRegister = kAddressRegister,
    .lengthRegister = kLengthRegister,
    .bufferAddress = kBufferAddress,
    .readyValue = kBootReadyValue,
};

}  // namespace romlet
