// The work-memory contract as the cores rely on it: zeroed blocks, one
// release per block (also after moves), and a failed allocation reported.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "filterdesign/work_memory.h"

namespace {

using filterdesign::WorkArray;

// Heap memory that records live blocks and can refuse after a budget.
class CountingMemory final : public filterdesign::WorkMemory {
public:
    explicit CountingMemory(int budget = 1000) : budget_(budget) {}
    void* allocate(std::size_t n, std::size_t size) override {
        if (budget_-- <= 0) return nullptr;
        void* p = std::calloc(n, size);
        live.insert(p);
        return p;
    }
    void release(void* p) noexcept override {
        EXPECT_EQ(live.erase(p), 1u) << "released a block twice or one it did not give";
        std::free(p);
    }
    std::set<void*> live;

private:
    int budget_;
};

TEST(WorkMemory, ArraysAreZeroedAndReleasedOnceAcrossMoves) {
    CountingMemory memory;
    {
        WorkArray<double> a(memory, 5);
        for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], 0.0);
        WorkArray<double> b(std::move(a));
        EXPECT_EQ(a.data(), nullptr);
        WorkArray<double> c(memory, 3);
        c = std::move(b);  // c's first block goes back now
        EXPECT_EQ(memory.live.size(), 1u);
        EXPECT_EQ(c.size(), 5u);
        WorkArray<int> empty(memory, 0);
        EXPECT_EQ(empty.data(), nullptr);
        EXPECT_EQ(memory.live.size(), 1u);
    }
    EXPECT_TRUE(memory.live.empty());
}

TEST(WorkMemory, ExhaustedMemoryThrowsWithTheRequestAndLeaksNothing) {
    CountingMemory memory(1);
    WorkArray<double> first(memory, 4);
    try {
        WorkArray<double> second(memory, 7);
        FAIL() << "no exception";
    } catch (const filterdesign::WorkMemoryExhausted& e) {
        EXPECT_EQ(e.count(), 7u);
        EXPECT_EQ(e.elementSize(), sizeof(double));
    }
    first.reset();
    EXPECT_TRUE(memory.live.empty());
}

TEST(WorkMemory, HeapMemoryGivesZeroedBlocks) {
    filterdesign::HeapWorkMemory heap;
    WorkArray<long> a(heap, 100);
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], 0);
}

}  // namespace
