// A zero-filled block from the platform heap, freed on every path out. The
// platform's heap is the one tests can make fail.
#pragma once

#include <cstddef>
#include <utility>

#include "platform/platform.h"

class HeapBuffer {
public:
    HeapBuffer() = default;
    // Empty when the memory cannot be had.
    explicit HeapBuffer(std::size_t size) : data_(static_cast<unsigned char*>(Sys().HeapAlloc(size))) {}
    HeapBuffer(HeapBuffer&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
    HeapBuffer& operator=(HeapBuffer&& other) noexcept
    {
        if (this != &other) {
            Release();
            data_ = std::exchange(other.data_, nullptr);
        }
        return *this;
    }
    HeapBuffer(const HeapBuffer&) = delete;
    HeapBuffer& operator=(const HeapBuffer&) = delete;
    ~HeapBuffer() { Release(); }

    explicit operator bool() const { return data_ != nullptr; }
    unsigned char* data() const { return data_; }

    void Release()
    {
        if (data_) Sys().HeapFree(std::exchange(data_, nullptr));
    }

private:
    unsigned char* data_ = nullptr;
};
