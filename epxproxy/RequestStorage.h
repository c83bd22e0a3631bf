// Aligned, zero-filled memory that lives as long as one request.
//
// The wire packs fields without alignment, so a table of text pointers, a
// configuration record or the data words of a write request cannot be handed
// to a driver where they lie in the receive buffer. The decoder copies them
// into blocks taken from here; the blocks are released together when the
// next message is received (or the storage is cleared), which is after the
// reply to the request has been sent.
//
//   RequestStorage storage;
//   auto* table = storage.Allocate<char*>(n);   // n zeroed, aligned cells
//   ...
//   storage.Clear();                            // all blocks gone
//
// Only trivially copyable types may be allocated. A count of 0 still yields a
// valid, zeroed element, so the pointer is never null and never dangles.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace EPXRemoteProxy {

class RequestStorage {
public:
    template <typename T>
    T* Allocate(size_t count) {
        static_assert(std::is_trivially_copyable<T>::value, "plain records only");
        static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned type");
        if (count == 0) count = 1;
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        const size_t cells = (count * sizeof(T) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
        auto block = std::make_unique<std::max_align_t[]>(cells);
        std::memset(block.get(), 0, cells * sizeof(std::max_align_t));
        T* first = reinterpret_cast<T*>(block.get());
        blocks_.push_back(std::move(block));
        return first;
    }

    void Clear() { blocks_.clear(); }

private:
    std::vector<std::unique_ptr<std::max_align_t[]>> blocks_;
};

}  // namespace EPXRemoteProxy
