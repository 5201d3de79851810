// The thunks against recording targets: every argument read from its slot
// whatever garbage fills the rest of the slot, results returned unchanged,
// the size ignored, and all of it from several threads at once.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "recording_targets.h"

namespace {

using namespace dsplink_thunk;
using namespace dsplink_thunk::testing;

template <class R>
using Thunk = R (*)(void*, const void*, int32);

// One slot per argument, each filled with non-zero garbage and then the
// argument's own octets at its start.
template <class... A>
std::vector<unsigned char> blockFor([[maybe_unused]] int seed) {
    // A thunk without parameters gets an empty block, which is fine because it reads no slot.
    std::vector<unsigned char> block(sizeof...(A) * kSlotSize);
    // The pattern has to stay non-zero to count as garbage. Its first zero would come at octet 60
    // (60 * 7 + 1 = 421, whose low octet is 0xA5), beyond the 48 octets of the longest block, six
    // arguments.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(0xA5 ^ (i * 7 + 1));
    [[maybe_unused]] std::size_t pos = 0;
    // The comma fold below runs left to right: argumentFor sees pos before put advances it, so a
    // value and its slot share one position.
    [[maybe_unused]] auto put = [&](auto value) {
        unsigned char* slot = block.data() + pos * kSlotSize;
        // Only one octet is written for a bool, so the other seven keep their garbage and a thunk
        // that read more than the first would be caught.
        if constexpr (std::is_same_v<decltype(value), bool>) slot[0] = value ? 1 : 0;
        else std::memcpy(slot, &value, sizeof value);
        ++pos;
    };
    (put(argumentFor<A>(pos, seed)), ...);
    return block;
}

std::string hex(const std::vector<std::uint64_t>& v) {
    std::ostringstream s;
    s << std::hex;
    for (std::uint64_t x : v) s << " 0x" << x;
    return s.str();
}

// Runs one thunk on a block made from `seed`; "" when the target saw every
// argument and the result came back unchanged, else what went wrong.
template <class R, class... A>
std::string runCase(Thunk<R> thunk, int seed, int32 size) {
    std::vector<unsigned char> block = blockFor<A...>(seed);
    // The record is per thread and the target runs on the calling thread, so clearing it here
    // leaves just this call in it.
    seen() = {};
    // Must be set before the call, because recordingTarget makes its result from this seed when it
    // returns.
    resultSeed() = seed;
    // The instance has exactly the signature that the thunk casts the address back to; calling
    // through any other function type would be undefined.
    void* target = reinterpret_cast<void*>(&recordingTarget<R, A...>);
    std::vector<std::uint64_t> want;
    [[maybe_unused]] std::size_t pos = 0;
    ((want.push_back(bits(argumentFor<A>(pos, seed))), ++pos), ...);
    std::string problem;
    if constexpr (std::is_void_v<R>) {
        thunk(target, block.data(), size);
    } else {
        R got = thunk(target, block.data(), size);
        // Comparing through bits() checks a cstring result by address, not by its characters, so a
        // copied text would count as changed.
        if (bits(got) != bits(resultFor<R>(seed))) problem += " result differs;";
    }
    if (seen().calls != 1) problem += " target called " + std::to_string(seen().calls) + " times;";
    if (seen().args != want) problem += " arguments" + hex(seen().args) + " instead of" + hex(want) + ";";
    return problem;
}

// One table entry with the thunk's types hidden behind run. The lambdas capture nothing and so
// convert to a plain function pointer, which lets thunks of different signatures share one array.
struct ThunkCase {
    const char* name;
    std::string (*run)(int seed, int32 size);
};

// Cases show as their thunk's name in test output.
void PrintTo(const ThunkCase& c, std::ostream* os) { *os << c.name; }

// Turns a row of thunks.def into a ThunkCase. __VA_OPT__ drops the comma for a row without
// parameters, so voidPtrThunk becomes runCase<voidPtr>.
#define DSPLINK_THUNK(name, R, ...) \
    ThunkCase{#name, [](int seed, int32 size) { return runCase<R __VA_OPT__(, ) __VA_ARGS__>(&name, seed, size); }},
const ThunkCase kCases[] = {
#include "dsplink_thunk/thunks.def"
};
#undef DSPLINK_THUNK

// The 26 export names that callers rely on, written out independently of
// the table.
const char* const kRequiredExports[] = {
    "voidvoidPtrThunk", "cstringvoidPtrcstringThunk", "voidvoidPtrcstringcstringThunk", "voidPtrvoidPtrvoidPtrThunk",
    "voidvoidPtrint32Thunk", "voidPtrvoidPtrboolvoidPtrThunk", "voidPtrcstringboolvoidPtrThunk", "int32voidPtrThunk",
    "cstringvoidPtrThunk", "uint32voidPtrThunk", "uint32cstringThunk", "uint32voidPtrint32Thunk",
    "int32voidPtrcstringThunk", "voidPtrThunk", "voidPtrvoidPtruint32uint32Thunk", "voidPtrvoidPtruint32Thunk",
    "voidPtrvoidPtruint32voidPtrvoidPtrThunk", "voidPtrvoidPtrThunk", "voidPtrvoidPtruint32uint32uint32boolboolThunk",
    "voidPtrvoidPtruint32voidPtrvoidPtrvoidPtrvoidPtrThunk", "voidPtrvoidPtruint32voidPtruint32Thunk",
    "voidPtrvoidPtrint32voidPtrThunk", "voidPtrvoidPtrint32uint32Thunk", "voidPtrvoidPtruint32voidPtrThunk",
    "voidPtrvoidPtruint32uint16Thunk", "voidPtrvoidPtrvoidPtruint32Thunk"};

class EveryThunk : public ::testing::TestWithParam<ThunkCase> {};

TEST_P(EveryThunk, PassesEachArgumentFromItsSlotAndReturnsTheResult) {
    // Consecutive seeds flip every bool argument: at position 1, seed 0 gives false and seed 1
    // gives true, so a thunk passing a constant fails.
    for (int seed : {0, 1, 2, 77}) EXPECT_EQ(GetParam().run(seed, 0), "") << "seed " << seed;
}

TEST_P(EveryThunk, IgnoresTheSizeParameter) {
    // The seed stays at 5 so that only the size varies. 48 is the true size of a six-argument
    // block; the negative and extreme values fit no block.
    for (int32 size : {0, -1, 8, 48, INT32_MIN, INT32_MAX}) EXPECT_EQ(GetParam().run(5, size), "") << "size " << size;
}

// The thunk names can serve as test names because they are plain identifiers, and gtest accepts
// only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Table, EveryThunk, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ThunkCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(ThunkLibrary, ExportsTheTwentySixRequiredNamesAndTheTableHasNoOthers) {
    Dl_info info{};
    // Finds the file that the thunk was loaded from, so the test needs no library path of its own.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&voidPtrThunk), &info), 0);
    // RTLD_NOLOAD returns a handle only if the library is already loaded, so the names are looked
    // up in the copy under test. The handle still counts as a reference, which dlclose gives back.
    void* lib = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr) << info.dli_fname;
    std::set<std::string> required, table;
    for (const char* name : kRequiredExports) {
        required.insert(name);
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    }
    for (const ThunkCase& c : kCases) table.insert(c.name);
    // A set drops repeats, so 26 entries prove that the written list holds 26 different names.
    EXPECT_EQ(required.size(), 26u);
    // Fails for a row that the list lacks as well as for a listed name without a row; the order of
    // rows does not matter.
    EXPECT_EQ(table, required);
    dlclose(lib);
}

TEST(ThunkSlots, Int32IsTheFirstFourOctetsEvenWhenTheRestAreNotZero) {
    // The second slot starts with four 0xFF octets, which are -1 as an int32. Reading all eight in
    // little-endian order would give 0x78563412FFFFFFFF instead.
    const unsigned char block[16] = {1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78};
    seen() = {};
    voidvoidPtrint32Thunk(reinterpret_cast<void*>(&recordingTarget<void, voidPtr, int32>), block, sizeof block);
    ASSERT_EQ(seen().args.size(), 2u);
    EXPECT_EQ(seen().args[0], 0x0807060504030201ULL);
    // bits() sign-extends the int32, so -1 is recorded as 64 one bits and reads back as -1.
    EXPECT_EQ(static_cast<std::int64_t>(seen().args[1]), -1);
}

TEST(ThunkSlots, BoolIsTheFirstOctetOnly) {
    struct {
        unsigned char slot[8];
        bool want;
    } const cases[] = {
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false},
        {{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, true},
        {{0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, true},  // any non-zero octet is true
        {{0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, false},
    };
    for (const auto& c : cases) {
        // Three slots with the bool in the middle one, at offset 8. The 0x5A filling makes the
        // third argument recognisable, so the check on args[2] shows that it was read from offset
        // 16.
        unsigned char block[24];
        std::memset(block, 0x5A, sizeof block);
        std::memcpy(block + 8, c.slot, 8);
        seen() = {};
        voidPtrvoidPtrboolvoidPtrThunk(reinterpret_cast<void*>(&recordingTarget<voidPtr, voidPtr, bool, voidPtr>), block,
                                       sizeof block);
        ASSERT_EQ(seen().args.size(), 3u);
        EXPECT_EQ(seen().args[1], c.want ? 1u : 0u) << "first octet " << int(c.slot[0]) << ", second " << int(c.slot[1]);
        EXPECT_EQ(seen().args[2], 0x5A5A5A5A5A5A5A5AULL);
    }
}

TEST(ThunkThreads, AllThunksRunOnSeveralThreadsAtOnce) {
    constexpr int kThreads = 4, kRounds = 300;
    // Sized before the threads start, so each thread writes only its own element and no lock is
    // needed.
    std::vector<std::string> problems(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &problems] {
            // A thread stops at its first problem: the break leaves the case loop, and the text
            // now stored ends the rounds. Seeds run from 1000 to 1299 on thread 0 and from 2000 to
            // 2299 on thread 1, so a pointer argument at a given position differs between threads.
            for (int round = 0; round < kRounds && problems[t].empty(); ++round)
                for (const ThunkCase& c : kCases)
                    if (std::string p = c.run(1000 * (t + 1) + round, 0); !p.empty()) {
                        problems[t] = std::string(c.name) + ":" + p;
                        break;
                    }
        });
    // The results may be read only after every thread has been joined.
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(problems[t], "") << "thread " << t;
}

}  // namespace
