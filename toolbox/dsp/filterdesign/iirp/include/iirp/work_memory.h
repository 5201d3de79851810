// Work memory for the least-p-norm design: every array of a design context is
// taken from one WorkMemory and handed back to it when the context ends, so a
// module can serve it from host memory and tests from the C heap.
#ifndef IIRP_WORK_MEMORY_H
#define IIRP_WORK_MEMORY_H

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace iirp {

class WorkMemory {
public:
    virtual ~WorkMemory() = default;
    // Zeroed room for n elements of size bytes each; never returns null
    // (throws or does not return when memory is exhausted).
    virtual void* allocate(std::size_t n, std::size_t size) = 0;
    virtual void release(void* p) noexcept = 0;
};

// calloc/free, for tests, benchmarks and tools.
class HeapWorkMemory final : public WorkMemory {
public:
    void* allocate(std::size_t n, std::size_t size) override;
    void release(void* p) noexcept override;
};

// One zero-initialised array of trivially copyable T owned through a
// WorkMemory; released when the owner goes out of scope (including unwinds).
template <typename T>
class WorkArray {
    static_assert(std::is_trivially_copyable_v<T>, "work arrays hold plain data");

public:
    WorkArray() = default;
    WorkArray(WorkMemory& memory, std::size_t count)
        : memory_(&memory), data_(static_cast<T*>(memory.allocate(count == 0 ? 1 : count, sizeof(T)))),
          size_(count) {}
    WorkArray(const WorkArray&) = delete;
    WorkArray& operator=(const WorkArray&) = delete;
    WorkArray(WorkArray&& other) noexcept { swap(other); }
    WorkArray& operator=(WorkArray&& other) noexcept {
        WorkArray(std::move(other)).swap(*this);
        return *this;
    }
    ~WorkArray() {
        if (data_ != nullptr) memory_->release(data_);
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

}  // namespace iirp

#endif
