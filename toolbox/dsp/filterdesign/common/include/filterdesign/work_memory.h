// Work memory of the filter-design cores.  A design takes every work array
// from one WorkMemory and hands each back exactly once, so a module can serve
// the design from host memory (host_memory.h) and tests from the C heap.
#ifndef FILTERDESIGN_WORK_MEMORY_H
#define FILTERDESIGN_WORK_MEMORY_H

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace filterdesign {

// Contract: allocate(n, size) returns zeroed room for n elements of size
// bytes, or nullptr when it cannot (it may also throw or, inside a module
// call, raise a host error and not return).  release(p) is called exactly
// once for every non-null block and never throws.
class WorkMemory {
public:
    virtual ~WorkMemory() = default;
    virtual void* allocate(std::size_t n, std::size_t size) = 0;
    virtual void release(void* p) noexcept = 0;
};

// calloc/free, for tests, benchmarks and tools.
class HeapWorkMemory final : public WorkMemory {
public:
    void* allocate(std::size_t n, std::size_t size) override;
    void release(void* p) noexcept override;
};

// Thrown by WorkArray when its memory returns nullptr.
class WorkMemoryExhausted : public std::bad_alloc {
public:
    WorkMemoryExhausted(std::size_t count, std::size_t size) : count_(count), size_(size) {}
    const char* what() const noexcept override { return "filter design work memory exhausted"; }
    std::size_t count() const { return count_; }
    std::size_t elementSize() const { return size_; }

private:
    std::size_t count_, size_;
};

// One zero-initialised array of trivially copyable T owned through a
// WorkMemory; released when the owner goes out of scope (including unwinds).
// A count of 0 holds no block (data() is nullptr).
template <typename T>
class WorkArray {
    static_assert(std::is_trivially_copyable_v<T>, "work arrays hold plain data");

public:
    WorkArray() = default;
    WorkArray(WorkMemory& memory, std::size_t count) : memory_(&memory), size_(count) {
        if (count == 0) return;
        data_ = static_cast<T*>(memory.allocate(count, sizeof(T)));
        if (data_ == nullptr) throw WorkMemoryExhausted(count, sizeof(T));
    }
    WorkArray(const WorkArray&) = delete;
    WorkArray& operator=(const WorkArray&) = delete;
    WorkArray(WorkArray&& other) noexcept { swap(other); }
    WorkArray& operator=(WorkArray&& other) noexcept {
        WorkArray(std::move(other)).swap(*this);
        return *this;
    }
    ~WorkArray() { reset(); }

    void reset() noexcept {
        if (data_ != nullptr) memory_->release(data_);
        data_ = nullptr;
        size_ = 0;
    }
    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

private:
    void swap(WorkArray& other) noexcept {
        std::swap(memory_, other.memory_);
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }

    WorkMemory* memory_ = nullptr;
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace filterdesign

#endif
