/*
 * Tests the quell_* calls that control the session rather than move data: the transport lock,
 * processor and core selection, run and stop, program counters, and how the exports behave once
 * the transport is closed. Lock tests use short-lived threads, since ownership goes by thread; the
 * others make a call and then ask the virtual DUT or the last-error text what became of it. The
 * lock belongs to the process and not to the fixture, so a test has to give back every hold it
 * takes.
 */
#include "fixture.h"

#include <atomic>
#include <functional>
#include <thread>

namespace {

TEST_F(QuellinkTest, LockIsProcessWideAndRecursive) {
    // Here nonzero means success, the reverse of the access exports, where 0 is done.
    ASSERT_NE(quell_lock(-1), 0);
    ASSERT_NE(quell_lock(0), 0) << "the holder may take it again";

    int otherTry = -1;
    // The thread is joined before otherTry is read, so the plain int needs no synchronisation.
    std::thread([&] { otherTry = quell_lock(0); }).join();
    EXPECT_EQ(otherTry, 0) << "another thread cannot take a held lock";

    quell_unlock();
    std::thread([&] { otherTry = quell_lock(0); }).join();
    EXPECT_EQ(otherTry, 0) << "still held once: it was taken twice";

    // Atomic because this thread reads it while the waiter may still be running.
    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        if (quell_lock(-1)) {
            taken = true;
            quell_unlock();
        }
    });
    // Holds whether or not the waiter has reached quell_lock yet, as this thread still has one
    // hold.
    EXPECT_FALSE(taken.load());
    // The second unlock matches the second lock and releases it; joining before this line would
    // deadlock.
    quell_unlock();
    waiter.join();
    EXPECT_TRUE(taken.load()) << "a waiting thread gets the lock once it is free";

    // Unlocking a lock one does not hold changes nothing.
    quell_unlock();
    EXPECT_NE(lastError().find("does not hold the transport lock"), std::string::npos) << lastError();
    ASSERT_NE(quell_lock(0), 0);
    std::thread([] { quell_unlock(); }).join();
    std::thread([&] { otherTry = quell_lock(0); }).join();
    EXPECT_EQ(otherTry, 0) << "another thread's unlock did not free it";
    // Gives the lock back; it would otherwise stay held into later tests of the process.
    quell_unlock();
}

TEST_F(QuellinkTest, ProcessorControl) {
    ASSERT_EQ(quell_set_proc_type(9), 0);
    EXPECT_EQ(quell_xap_stopped(), 1) << "stopped at power-on";
    EXPECT_EQ(quell_xap_go(), 0);
    EXPECT_EQ(quell_xap_stopped(), 0);
    EXPECT_TRUE(dut.radioRunning());
    EXPECT_EQ(quell_xap_stop(), 0);
    EXPECT_EQ(quell_xap_stopped(), 1);
    // Runs again and gets a nonzero program counter, so the next call has to show both the stop
    // and the reset to 0.
    EXPECT_EQ(quell_xap_go(), 0);
    dut.setProgramCounter(0, 0xC00012);
    EXPECT_EQ(quell_xap_reset_and_stop(), 0);
    EXPECT_EQ(quell_xap_stopped(), 1);
    EXPECT_EQ(dut.programCounter(0), 0u);

    EXPECT_EQ(quell_set_proc_type(0), 0);
    EXPECT_EQ(dut.selectedProcType(), vdut::kProcTypeWifi);
    EXPECT_NE(quell_set_proc_type(3), 0);
    EXPECT_NE(lastError().find("unknown processor type 3"), std::string::npos) << lastError();
    EXPECT_EQ(dut.selectedProcType(), vdut::kProcTypeWifi) << "a refused type changes nothing";

    // A combo chip: the report follows the selection, until SIMCORETYPE pins it.
    EXPECT_EQ(quell_get_core_type(), 4);
    // The selected number and the reported one differ: selecting 1 reports 3, selecting 4 reports
    // 4.
    EXPECT_EQ(quell_set_core_type(1), 0);
    EXPECT_EQ(dut.selectedCoreType(), 1);
    EXPECT_EQ(quell_get_core_type(), 3);
    EXPECT_EQ(quell_set_core_type(4), 0);
    EXPECT_EQ(quell_get_core_type(), 4);
    EXPECT_NE(quell_set_core_type(2), 0);
    ASSERT_EQ(quell_setvar("SIMCORETYPE", "3"), 0);
    EXPECT_EQ(quell_get_core_type(), 3);
    ASSERT_EQ(quell_setvar("SIMCORETYPE", "4"), 0);
    EXPECT_EQ(quell_set_core_type(1), 0);
    EXPECT_EQ(quell_get_core_type(), 4) << "pinned";
    // Ends the pinning. The report becomes 3 because core type 1, selected while the report was
    // pinned to 4, had taken effect underneath.
    ASSERT_EQ(quell_setvar("SIMCORETYPE", "Combo"), 0);
    EXPECT_EQ(quell_get_core_type(), 3);

    for (int type = 1; type <= 6; ++type) EXPECT_EQ(quell_subsystem_select_type(type), 0) << type;
    EXPECT_NE(quell_subsystem_select_type(7), 0);

    EXPECT_EQ(quell_zqcmd_init(0x006B, 0x4321), 0);
    EXPECT_TRUE(dut.commandChannelSet());
    EXPECT_EQ(dut.commandDoorbell(), 0x006B);
    EXPECT_EQ(dut.commandBuffer(), 0x4321);
}

TEST_F(QuellinkTest, ProgramCountersThroughTheWordMap) {
    // The download's order: select, high word, low word, per processor.
    const uint16_t writes[][2] = {{0xF830, 0}, {0xFFE9, 0x00C0}, {0xFFEA, 0x0800},
                                  {0xF830, 1}, {0xFFE9, 0x00C0}, {0xFFEA, 0x0012}};
    // The high word supplies the upper 16 bits: 0x00C0 and 0x0800 make 0xC00800. The write to
    // 0xF830 picks the processor, so it must come before its two halves.
    for (const auto& w : writes) ASSERT_EQ(quell_write_verify(w[0], w[1]), 0) << lastError();
    EXPECT_EQ(dut.programCounter(0), 0xC00800u);
    EXPECT_EQ(dut.programCounter(1), 0xC00012u);
}

TEST_F(QuellinkTest, EveryOperationFailsWhileClosed) {
    quell_close();
    EXPECT_EQ(quell_isopen(), 0);
    uint16_t word = 0;
    uint16_t words[2] = {};
    quell_item item;
    // A properly made item, so that the closed transport is the one reason left for quell_sequence
    // to fail.
    quell_makeread(&item, 0, 1, words);
    const std::pair<const char*, std::function<int()>> operations[] = {
        {"quell_read", [&] { return quell_read(0, &word); }},
        {"quell_write", [] { return quell_write(0, 1); }},
        {"quell_read_verify", [&] { return quell_read_verify(0, &word); }},
        {"quell_write_verify", [] { return quell_write_verify(0, 1); }},
        {"quell_read_block", [&] { return quell_read_block(0, 2, words); }},
        {"quell_write_block", [&] { return quell_write_block(0, 2, words); }},
        {"quell_read_block_verify", [&] { return quell_read_block_verify(0, 2, words); }},
        {"quell_write_block_verify", [&] { return quell_write_block_verify(0, 2, words); }},
        {"quell_writegp_verify", [] { return quell_writegp_verify(GenericPointer{17, 0}, 1); }},
        {"quell_writegp_block_verify", [&] { return quell_writegp_block_verify(GenericPointer{33, 0}, 2, words); }},
        {"quell_sequence", [&] { return quell_sequence(&item, 1); }},
        {"quell_zqcmd_init", [] { return quell_zqcmd_init(0x6B, 0x100); }},
        {"quell_set_core_type", [] { return quell_set_core_type(4); }},
        {"quell_set_proc_type", [] { return quell_set_proc_type(9); }},
        {"quell_subsystem_select_type", [] { return quell_subsystem_select_type(1); }},
        {"quell_xap_reset_and_stop", [] { return quell_xap_reset_and_stop(); }},
        {"quell_xap_go", [] { return quell_xap_go(); }},
        {"quell_xap_stop", [] { return quell_xap_stop(); }},
    };
    for (const auto& [name, call] : operations) {
        EXPECT_NE(call(), 0) << name;
        // The first member of each row must be the export's exact name, as the whole text is
        // compared.
        EXPECT_EQ(lastError(), std::string(name) + ": transport not open");
    }
    // These two return a state, for which 0 or a positive number is a real answer, so a closed
    // transport gives -1.
    EXPECT_EQ(quell_xap_stopped(), -1);
    EXPECT_EQ(quell_get_core_type(), -1);
    EXPECT_EQ(dut.totalCounts().reads + dut.totalCounts().writes, 0u) << "nothing reached the DUT";
    EXPECT_FALSE(dut.commandChannelSet());
}

} // namespace
