// Owns one reference to a COM interface and releases it when it goes.
#pragma once

#include <utility>

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other) {
            Reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }

    // Takes a reference the caller already holds.
    static ComPtr Adopt(T* p)
    {
        ComPtr owner;
        owner.p_ = p;
        return owner;
    }

    void Reset()
    {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }

    // For calls that hand back a new reference through an out parameter.
    T** Put()
    {
        Reset();
        return &p_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// A second owner of the same interface.
template <typename T>
ComPtr<T> Share(const ComPtr<T>& owner)
{
    if (owner) owner->AddRef();
    return ComPtr<T>::Adopt(owner.Get());
}
