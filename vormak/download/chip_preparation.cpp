// Chip preparation before a download: processors stopped and reset, then the
// register initialisation that unlocks program memory.
#include "download_steps.h"

#include "quellink.h"
#include "vormak/download_internal.h"
#include "vormak/library.h"

namespace vormak {

namespace {

// Words the chip needs before its processors are prepared; their results
// are not examined.
constexpr uint16_t kPrepareWordA = 0x002F;
constexpr uint16_t kPrepareWordB = 0x0030;

// One initialisation attempt.  Every write is made even after a failure;
// only the select, setup and key-word writes decide the result.
bool initialiseRegisters(zqcmd_spi& connection, const ChipDescription& chip) {
    const ChipRegisterMap& regs = chip.registers;
    bool ok = writeRegister(connection, regs.procSelectReg, 0);
    // The first pass runs with the first processor selected, the second with
    // the second one.
    for (int pass = 0; pass < 2; ++pass) {
        ok = writeRegister(connection, regs.setupRegA, 1) && ok;
        ok = writeRegister(connection, regs.setupRegB, 2) && ok;
        for (uint16_t key : kSetupKeyWords) ok = writeRegister(connection, regs.setupRegC, key) && ok;
        for (const ChipInitWrite& init : chip.inits()) writeRegister(connection, init.address, init.value);
        ok = writeRegister(connection, regs.procSelectReg, 1) && ok;
    }
    return ok;
}

}  // namespace

bool writeRegister(zqcmd_spi& connection, uint16_t word, uint16_t value) {
    return connection.writeWordVerified(GenericPointer{4, 2u * word}, value);
}

int prepareChip(zqcmd_spi& connection, const ChipDescription& chip) {
    quell_set_core_type(4);
    quell_set_proc_type(9);
    quell_xap_reset_and_stop();
    writeRegister(connection, kPrepareWordA, 2);
    writeRegister(connection, kPrepareWordB, 0);

    for (int attempt = 0; attempt < kRegisterInitAttempts; ++attempt)
        if (initialiseRegisters(connection, chip)) return VORMAK_OK;
    setLastError("Failed to initialise the hardware registers");
    return VORMAK_REGISTER_INIT_FAILED;
}

int setProgramCounters(zqcmd_spi& connection, const ChipDescription& chip) {
    const LibraryState& state = library();
    const uint32_t pc1 = programCounterFor(state.entryPoint1, kProgramSpace1, chip.codeBase);
    const uint32_t pc2 = programCounterFor(state.entryPoint2, kProgramSpace2, chip.codeBase);
    const ChipRegisterMap& regs = chip.registers;
    bool ok = writeRegister(connection, regs.procSelectReg, 0);
    ok = writeRegister(connection, regs.pcHighReg, static_cast<uint16_t>(pc1 >> 16)) && ok;
    ok = writeRegister(connection, regs.pcLowReg, static_cast<uint16_t>(pc1 & 0xFFFF)) && ok;
    ok = writeRegister(connection, regs.procSelectReg, 1) && ok;
    ok = writeRegister(connection, regs.pcHighReg, static_cast<uint16_t>(pc2 >> 16)) && ok;
    ok = writeRegister(connection, regs.pcLowReg, static_cast<uint16_t>(pc2 & 0xFFFF)) && ok;
    if (ok) return VORMAK_OK;
    setLastError("Failed to set Program Counter");
    return VORMAK_WRITE_FAILED;
}

}  // namespace vormak
