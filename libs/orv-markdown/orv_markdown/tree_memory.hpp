// Where a tree's children arrays and node fields live: they are cut from large blocks, each
// block counting the pieces cut from it and freed with the last of them. A parse cuts from
// blocks of its own, other code from blocks of its thread. Moving nodes between trees stays safe.
#pragma once

#include <cstddef>
#include <new>

namespace orv_markdown {
namespace detail {

// bytes from the blocks of the parse running on this thread, else from the thread's own;
// 8-byte aligned. A piece is given back with the size it was asked with.
void* tree_allocate(size_t bytes);
void tree_deallocate(void* p, size_t bytes) noexcept;
// While it lives, arrays large enough for a block of their own are taken as mostly left
// untouched (reserved for the most they may hold): the pool hands them the blocks of such
// arrays, and keeps blocks whose pages the last parse filled for the arrays that fill them.
class SparseTreeArrays {
 public:
  SparseTreeArrays();
  ~SparseTreeArrays();
  SparseTreeArrays(const SparseTreeArrays&) = delete;
  SparseTreeArrays& operator=(const SparseTreeArrays&) = delete;
};

// Makes the calling thread's tree allocations come from a fresh set of blocks while it lives.
class TreeArenaScope {
 public:
  TreeArenaScope();
  ~TreeArenaScope();
  TreeArenaScope(const TreeArenaScope&) = delete;
  TreeArenaScope& operator=(const TreeArenaScope&) = delete;

 private:
  void* previous_;
};

}  // namespace detail

// The allocator of children arrays: stateless, so that arrays move between nodes by pointer.
template <typename T>
struct TreeAllocator {
  using value_type = T;

  TreeAllocator() noexcept = default;
  template <typename U>
  TreeAllocator(const TreeAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    static_assert(alignof(T) <= 8, "tree allocations are 8-byte aligned");
    if (n > size_t(-1) / 2 / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(detail::tree_allocate(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { detail::tree_deallocate(p, n * sizeof(T)); }

  template <typename U>
  bool operator==(const TreeAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace orv_markdown
