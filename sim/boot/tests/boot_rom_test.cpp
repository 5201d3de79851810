/*
 * Takes the simulated radio chip's boot ROM through its life: key words initialise the registers,
 * a valid descriptor at the program counter lets go start the firmware model, and a reset undoes
 * both. The order is reset, key words, program counter, go, because a reset clears the key
 * progress and the program counters. Accesses that the boot ROM must notice use write and
 * writeSpace, while poke and pokeSpace fill memory without its hooks.
 */
#include "vdut/boot.h"

#include <gtest/gtest.h>

namespace {

using vdut::Dut;

class BootRomTest : public ::testing::Test {
protected:
    void SetUp() override {
        dut.resetForTest();
        rom = vdut::installBootRom(dut);
    }
    void TearDown() override { dut.resetForTest(); }

    // What the download does: reset, key words to setupRegC, entry point.
    void initialiseRegisters(uint16_t setupRegC = 0x0055) {
        // The reset comes first because it clears the key progress and the initialised flag; a
        // boot ROM that is already initialised ignores further key words. The words go through
        // write, since poke would not reach the boot ROM.
        dut.resetAndStop();
        for (uint16_t key : vdut::kSetupKeyWords) ASSERT_TRUE(dut.write(setupRegC, key));
    }
    // pokeSpace bypasses the guard on program memory, so a descriptor can be placed whether or not
    // the key words have been written.
    void placeDescriptor(uint32_t byteAddress, uint16_t processor) {
        const auto words = vdut::makeBootDescriptor(processor);
        for (size_t i = 0; i < words.size(); ++i)
            dut.pokeSpace(vdut::kSpaceProgram1, static_cast<uint32_t>(byteAddress + 2 * i), words[i]);
    }

    Dut& dut = vdut::dut();
    std::shared_ptr<vdut::BootRom> rom;
};

TEST(BootDescriptor, ValidOnlyForItsOwnProcessorAndIntactWords) {
    const auto one = vdut::makeBootDescriptor(1);
    EXPECT_TRUE(vdut::isValidBootDescriptor(one, 1));
    EXPECT_FALSE(vdut::isValidBootDescriptor(one, 2));
    for (size_t i = 0; i < one.size(); ++i) {
        auto broken = one;
        broken[i] ^= 0x0100;
        EXPECT_FALSE(vdut::isValidBootDescriptor(broken, 1)) << "word " << i;
    }
    EXPECT_FALSE(vdut::isValidBootDescriptor(std::span(one).first(3), 1));
    EXPECT_FALSE(vdut::programByteAddress(0xBFFFFF, 0xC00000));
    // The counter counts words from the code base: 0xC00012 - 0xC00000 = 0x12 words, which is byte
    // 0x24 or 36.
    EXPECT_EQ(vdut::programByteAddress(0xC00012, 0xC00000), 36u);
}

TEST_F(BootRomTest, KeyWordsMustReachSetupRegCInOrderAfterEachReset) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        bool initialised;
    };
    const auto& k = vdut::kSetupKeyWords;
    // In the noise row the second k[0] breaks the sequence but also begins a new one, so k[1] and
    // k[2] complete it. In the interrupted row the 0 throws the progress back to none, and k[2]
    // alone cannot finish.
    const Case cases[] = {
        {"in order", {k[0], k[1], k[2]}, true},
        {"after noise", {0x1234, k[0], k[0], k[1], k[2]}, true},
        {"out of order", {k[0], k[2], k[1]}, false},
        {"interrupted", {k[0], k[1], 0, k[2]}, false},
        {"two only", {k[0], k[1]}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dut.resetAndStop();
        EXPECT_FALSE(rom->registersInitialised());
        for (uint16_t w : c.words) ASSERT_TRUE(dut.write(0x0055, w));
        EXPECT_EQ(rom->registersInitialised(), c.initialised);
    }
    // A chip of rows 1-3 takes the words at 0xFE70, not at 0x0055.
    dut.setChipId(0x1001);
    initialiseRegisters(0x0055);
    EXPECT_FALSE(rom->registersInitialised());
    initialiseRegisters(0xFE70);
    EXPECT_TRUE(rom->registersInitialised());
}

TEST_F(BootRomTest, GoStartsTheFirmwareOnlyAtAValidDescriptor) {
    struct Case {
        const char* name;
        uint32_t descriptorAt;  // byte address in space 17
        uint16_t processor;
        uint32_t pc1;
        bool starts;
    };
    // Program counter 0xC00012 points at byte 0x24, so a descriptor at 0x100 is not found there.
    // The refused rows also rely on the flash of a freshly reset DUT holding no image to boot
    // from.
    const Case cases[] = {
        {"descriptor at the entry point", 0x24, 1, 0xC00012, true},
        {"descriptor elsewhere", 0x100, 1, 0xC00012, false},
        {"descriptor of processor 2", 0x24, 2, 0xC00012, false},
        {"counter below program memory", 0x24, 1, 0x12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dut.resetForTest();
        rom = vdut::installBootRom(dut);
        initialiseRegisters();
        placeDescriptor(c.descriptorAt, c.processor);
        // Set after initialiseRegisters, whose reset puts both program counters back to 0.
        dut.setProgramCounter(0, c.pc1);
        dut.go();
        EXPECT_EQ(rom->firmware() != nullptr, c.starts);
        EXPECT_EQ(rom->refusedStarts(), c.starts ? 0u : 1u);
        // A silent chip publishes no look-up table pointer.
        EXPECT_EQ(dut.peek(vdut::kSlutPointerHighWord) != 0, c.starts);
    }
}

TEST_F(BootRomTest, RunningFirmwareServesDoorbellsUntilReset) {
    initialiseRegisters();
    placeDescriptor(0x24, 1);
    dut.setProgramCounter(0, 0xC00012);
    dut.go();
    auto firmware = rom->firmware();
    ASSERT_NE(firmware, nullptr);
    const vdut::UwbFirmwareLayout layout;
    // Ask for a buffer of 8 words through the hooks the boot ROM passes on.
    dut.poke(static_cast<uint16_t>(layout.commandBufferWord + 1), 8);
    dut.poke(layout.commandBufferWord, 1);
    // The pokes only prepare the request; this write is what runs the firmware's hook, which
    // answers by changing the first word from 1 to 2.
    ASSERT_TRUE(dut.write(layout.doorbell, 1));
    EXPECT_EQ(dut.peek(layout.commandBufferWord), 2);

    dut.stop();
    EXPECT_FALSE(firmware->running());
    dut.go();
    EXPECT_TRUE(firmware->running());
    EXPECT_EQ(rom->firmware(), firmware) << "go after stop resumes, it does not reboot";

    dut.resetAndStop();
    EXPECT_EQ(rom->firmware(), nullptr);
    // The boot ROM has let go of the firmware, but the local pointer keeps the object alive, so
    // its state can still be asked for.
    EXPECT_FALSE(firmware->running());
    EXPECT_FALSE(rom->registersInitialised());
}

}  // namespace

namespace {

TEST_F(BootRomTest, ProgramMemoryTakesWritesOnlyAfterRegisterInitialisation) {
    // Before the key words the chip ignores program-memory writes, so their
    // read-back differs; data memory is not guarded.
    dut.resetAndStop();
    for (uint32_t space : {vdut::kSpaceProgram1, vdut::kSpaceProgram2}) {
        ASSERT_TRUE(dut.writeSpace(space, 0x80, 0x1234)) << "the transport sees no error";
        EXPECT_EQ(dut.peekSpace(space, 0x80), 0u) << "space " << space;
    }
    ASSERT_TRUE(dut.writeSpace(32, 0x80, 0x1234));
    EXPECT_EQ(dut.peekSpace(32, 0x80), 0x1234u);

    initialiseRegisters();
    for (uint32_t space : {vdut::kSpaceProgram1, vdut::kSpaceProgram2}) {
        ASSERT_TRUE(dut.writeSpace(space, 0x80, 0x1234));
        EXPECT_EQ(dut.peekSpace(space, 0x80), 0x1234u) << "space " << space;
    }
    dut.resetAndStop();
    // Address 0x82 has not been written before. 0x80 would prove nothing, because a reset keeps
    // memory contents and it still holds 0x1234.
    ASSERT_TRUE(dut.writeSpace(vdut::kSpaceProgram1, 0x82, 0x5678));
    EXPECT_EQ(dut.peekSpace(vdut::kSpaceProgram1, 0x82), 0u) << "a reset guards program memory again";
}

}  // namespace
