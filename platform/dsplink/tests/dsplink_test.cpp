// The stand-in DSP library: opening by name, version text, word reads and
// writes with their refusals, and the same calls through the thunks.
#include "dsplink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#ifdef HAVE_DSPLINK_THUNK64
#include "dsplink_thunk64.h"
#endif

namespace {

// Checks the library through its public C functions: which names open, what each refused access
// returns and says, and that two opens of one name keep separate memory. Handles sit in a
// unique_ptr whose deleter calls dsplink_close, so a failed ASSERT that leaves a test early still
// closes them. The thunk test is built only when its header is available; it repeats the calls
// with arguments packed into 64-bit slots and closes its raw handle itself.
struct Close {
    void operator()(dsplink_dsp* dsp) const { dsplink_close(dsp); }
};
using Dsp = std::unique_ptr<dsplink_dsp, Close>;

TEST(Dsplink, OpensOnlyKnownNamesWithNoReservedPointer) {
    EXPECT_EQ(dsplink_probe("dsp0"), 4096u);
    EXPECT_EQ(dsplink_probe("dsp1"), 65536u);
    EXPECT_EQ(dsplink_probe("dsp9"), 0u);
    EXPECT_EQ(dsplink_probe(nullptr), 0u);
    // Wrapping the result in Dsp closes the handle even if the open succeeds when it should not.
    EXPECT_EQ(Dsp(dsplink_open("dsp9", false, nullptr)), nullptr);
    int reserved = 0;
    EXPECT_EQ(Dsp(dsplink_open("dsp0", false, &reserved)), nullptr);
    Dsp dsp(dsplink_open("dsp1", false, nullptr));
    ASSERT_NE(dsp, nullptr);
    EXPECT_STREQ(dsplink_version(dsp.get()), "dsplink dsp1 1.2.0, 65536 words");
    EXPECT_EQ(dsplink_read_word(dsp.get(), 0), 0xD5A1u);
    dsplink_close(nullptr);  // ignored
}

TEST(Dsplink, WritesAndReadsBackWordsAndSaysWhyAnAccessFails) {
    Dsp dsp(dsplink_open("dsp0", false, nullptr));
    ASSERT_NE(dsp, nullptr);
    // 4095 is the last address of the 4096 words, so this covers the upper edge from inside; the
    // table below covers 4096, the first address outside.
    EXPECT_EQ(dsplink_write_word(dsp.get(), 4095, 0xBEEF), dsp.get());
    EXPECT_EQ(dsplink_read_word(dsp.get(), 4095), 0xBEEFu);
    EXPECT_STREQ(dsplink_last_error(dsp.get()), "");
    dsplink_dsp* d = dsp.get();
    struct {
        const char* what;
        // The lambdas capture nothing, which lets them convert to this plain function pointer; the
        // handle therefore has to come in as a parameter. Each returns true when the access got
        // through.
        bool (*access)(dsplink_dsp*);
        const char* error;
    } const refused[] = {
        {"read -1", [](dsplink_dsp* p) { return dsplink_read_word(p, -1) != DSPLINK_NO_WORD; },
         "address -1 is outside the DSP's memory (0 to 4095)"},
        {"read 4096", [](dsplink_dsp* p) { return dsplink_read_word(p, 4096) != DSPLINK_NO_WORD; },
         "address 4096 is outside the DSP's memory (0 to 4095)"},
        {"write 4096", [](dsplink_dsp* p) { return dsplink_write_word(p, 4096, 1) != nullptr; },
         "address 4096 is outside the DSP's memory (0 to 4095)"},
        {"write 0", [](dsplink_dsp* p) { return dsplink_write_word(p, 0, 1) != nullptr; },
         "address 0 holds the DSP's id and cannot be written"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(c.access(d)) << c.what;
        // The text is read straight after its access, because the next call on the handle may
        // replace it.
        EXPECT_STREQ(dsplink_last_error(d), c.error) << c.what;
    }
    // A success clears the text; the id word was not overwritten.
    EXPECT_EQ(dsplink_read_word(dsp.get(), 0), 0xD5A0u);
    EXPECT_STREQ(dsplink_last_error(dsp.get()), "");
    EXPECT_EQ(dsplink_read_word(nullptr, 1), DSPLINK_NO_WORD);
    EXPECT_EQ(dsplink_write_word(nullptr, 1, 1), nullptr);
    EXPECT_STREQ(dsplink_last_error(nullptr), "no DSP: the handle is NULL");
}

TEST(Dsplink, ReadOnlyDspRefusesWritesAndOpensDoNotShareMemory) {
    Dsp writable(dsplink_open("dsp0", false, nullptr)), readOnly(dsplink_open("dsp0", true, nullptr));
    ASSERT_NE(writable, nullptr);
    ASSERT_NE(readOnly, nullptr);
    EXPECT_EQ(dsplink_write_word(readOnly.get(), 5, 7), nullptr);
    EXPECT_STREQ(dsplink_last_error(readOnly.get()), "the DSP was opened read-only");
    ASSERT_EQ(dsplink_write_word(writable.get(), 5, 7), writable.get());
    // Address 5 still holds the 0 it was cleared to, although the other open of dsp0 has just
    // stored 7 there.
    EXPECT_EQ(dsplink_read_word(readOnly.get(), 5), 0u);
}

#ifdef HAVE_DSPLINK_THUNK64
// Each function through the thunk its signature names, with blocks laid out
// as the script host lays them out.
TEST(Dsplink, EveryFunctionIsCallableThroughItsThunk) {
    using namespace dsplink_thunk;
    // The thunks take the function as an untyped address, so the compiler cannot check that a
    // thunk fits its target; each call below has to name the right one.
    auto target = [](auto fn) { return reinterpret_cast<void*>(fn); };
    const char* name = "dsp0";
    std::uint64_t probe[1] = {reinterpret_cast<std::uintptr_t>(name)};
    EXPECT_EQ(uint32cstringThunk(target(&dsplink_probe), probe, sizeof probe), 4096u);
    // One 64-bit slot per parameter, in order: the name pointer, read_only as 0 for false, and a
    // null reserved. The size passed along is in bytes, 24 for these three slots.
    std::uint64_t open[3] = {reinterpret_cast<std::uintptr_t>(name), 0, 0};
    void* dsp = voidPtrcstringboolvoidPtrThunk(target(&dsplink_open), open, sizeof open);
    ASSERT_NE(dsp, nullptr);
    std::uint64_t handle[1] = {reinterpret_cast<std::uintptr_t>(dsp)};
    EXPECT_STREQ(cstringvoidPtrThunk(target(&dsplink_version), handle, sizeof handle), "dsplink dsp0 1.2.0, 4096 words");
    std::uint64_t write[3] = {handle[0], 17, 0xCAFE};
    EXPECT_EQ(voidPtrvoidPtruint32uint16Thunk(target(&dsplink_write_word), write, sizeof write), dsp);
    std::uint64_t read[2] = {handle[0], 17};
    EXPECT_EQ(uint32voidPtrint32Thunk(target(&dsplink_read_word), read, sizeof read), 0xCAFEu);
    EXPECT_STREQ(cstringvoidPtrThunk(target(&dsplink_last_error), handle, sizeof handle), "");
    // No Dsp owns this handle, so this is its single close.
    voidvoidPtrThunk(target(&dsplink_close), handle, sizeof handle);
}
#endif

}  // namespace
