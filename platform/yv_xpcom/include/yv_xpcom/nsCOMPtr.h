// An owning counted reference to a component object, and getter_AddRefs,
// the out-parameter form: it releases what the reference held, sets it to
// null and lets the callee store a new (already added) reference in it.
#pragma once

#include <cstddef>
#include <utility>

template <class T>
class nsCOMPtr {
public:
    nsCOMPtr() = default;
    nsCOMPtr(std::nullptr_t) {}
    // Adds a reference to a raw pointer the caller does not give away.
    explicit nsCOMPtr(T* raw) : m_raw(raw) {
        if (m_raw) m_raw->AddRef();
    }
    nsCOMPtr(const nsCOMPtr& other) : nsCOMPtr(other.m_raw) {}
    nsCOMPtr(nsCOMPtr&& other) noexcept : m_raw(std::exchange(other.m_raw, nullptr)) {}
    ~nsCOMPtr() { Clear(); }

    nsCOMPtr& operator=(const nsCOMPtr& other) {
        nsCOMPtr copy(other);
        Swap(copy);
        return *this;
    }
    nsCOMPtr& operator=(nsCOMPtr&& other) noexcept {
        nsCOMPtr taken(std::move(other));
        Swap(taken);
        return *this;
    }
    nsCOMPtr& operator=(std::nullptr_t) {
        Clear();
        return *this;
    }

    T* get() const { return m_raw; }
    T* operator->() const { return m_raw; }
    T& operator*() const { return *m_raw; }
    explicit operator bool() const { return m_raw != nullptr; }

    // Releases the current object and hands out the empty slot for a callee
    // to fill with a new reference.
    T** StartAssignment() {
        Clear();
        return &m_raw;
    }

    void Swap(nsCOMPtr& other) noexcept { std::swap(m_raw, other.m_raw); }

private:
    void Clear() {
        if (T* old = std::exchange(m_raw, nullptr)) old->Release();
    }

    T* m_raw = nullptr;
};

template <class T>
class nsGetterAddRefs {
public:
    explicit nsGetterAddRefs(nsCOMPtr<T>& target) : m_slot(target.StartAssignment()) {}
    operator T**() const { return m_slot; }
    operator void**() const { return reinterpret_cast<void**>(m_slot); }

private:
    T** m_slot;
};

template <class T>
nsGetterAddRefs<T> getter_AddRefs(nsCOMPtr<T>& target) {
    return nsGetterAddRefs<T>(target);
}
