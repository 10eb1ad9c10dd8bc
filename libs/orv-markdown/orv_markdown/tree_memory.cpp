#include <orv_markdown/tree_memory.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ORV_MD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_MD_ASAN 1
#endif
#endif

#ifdef ORV_MD_ASAN
#include <sanitizer/asan_interface.h>
#define ORV_MD_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ORV_MD_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ORV_MD_POISON(p, n) ((void)(p), (void)(n))
#define ORV_MD_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace orv_markdown::detail {
namespace {

// Blocks are aligned to their standard size, so a piece finds its block from its own address:
// no piece carries a header. A piece larger than a quarter block gets a block of its own, which
// it starts, so the same rule finds it.
constexpr size_t kChunkBytes = size_t(1) << 20;
constexpr std::align_val_t kChunkAlign{kChunkBytes};

// The head of a block: how many pieces cut from it (and the arena, while it cuts) still live.
struct Chunk {
  std::atomic<size_t> users{1};
  size_t bytes = 0;
  size_t used = 0;  // how far pieces were cut, once the arena has left it: all else is still fenced
  bool sparse = false;  // reserved for the most it may hold, mostly left untouched
};
static_assert(sizeof(Chunk) % 8 == 0);

size_t round8(size_t n) { return (n + 7) & ~size_t(7); }

// Blocks freed by one tree wait here for the next parse, which would otherwise fault in fresh
// pages for all of them (editors parse the same text again and again). The pool keeps no more
// bytes than the last parse took in blocks.
class ChunkPool {
 public:
  // A pooled block of at least bytes and at most twice that (exactly bytes for a standard block,
  // whose pieces find it by its alignment), or null: the smallest that fits, of the same sort
  // (sparse or not) where there is one. A parse asks for the sizes the last one gave back, and a
  // block taken for another piece than the one it served would leave that piece fresh pages, or
  // its own faulted-in pages unused.
  void* take(size_t bytes, bool sparse, size_t* got) {
    size_t most = bytes == kChunkBytes ? bytes : 2 * bytes;
    std::lock_guard lock(mutex_);
    size_t best = free_.size();
    auto better = [&](size_t k) {
      if (best == free_.size()) return true;
      if (free_[k].sparse != free_[best].sparse) return free_[k].sparse == sparse;
      return free_[k].bytes < free_[best].bytes;
    };
    for (size_t k = free_.size(); k-- > 0;) {
      if (free_[k].bytes < bytes || free_[k].bytes > most) continue;
      if (better(k)) best = k;
      if (free_[k].bytes == bytes && free_[k].sparse == sparse) break;
    }
    if (best == free_.size()) return nullptr;
    Entry e = free_[best];
    free_.erase(free_.begin() + std::ptrdiff_t(best));
    held_ -= e.bytes;
    *got = e.bytes;
    return e.block;
  }
  // False when the pool is full: the caller frees the block.
  bool give(void* block, size_t bytes, bool sparse) {
    std::lock_guard lock(mutex_);
    if (held_ + bytes > limit_) return false;
    free_.push_back({block, bytes, sparse});
    held_ += bytes;
    return true;
  }
  void set_limit(size_t bytes) {
    std::vector<Entry> drop;
    {
      std::lock_guard lock(mutex_);
      limit_ = bytes;
      while (held_ > limit_) {
        drop.push_back(free_.back());
        held_ -= free_.back().bytes;
        free_.pop_back();
      }
    }
    for (const Entry& e : drop) ::operator delete(e.block, kChunkAlign);
  }

 private:
  struct Entry {
    void* block;
    size_t bytes;
    bool sparse;
  };
  std::mutex mutex_;
  std::vector<Entry> free_;
  size_t held_ = 0;
  size_t limit_ = 0;
};

ChunkPool& pool() {
  static ChunkPool* p = new ChunkPool;  // never destroyed: trees may outlive static teardown
  return *p;
}

Chunk* new_chunk(size_t bytes, bool sparse = false) {
  size_t got = bytes;
  void* raw = pool().take(bytes, sparse, &got);
  if (raw) {
    // A pooled block was fenced off whole when it was given back: only its head opens again.
    ORV_MD_UNPOISON(raw, sizeof(Chunk));
  } else {
    raw = ::operator new(bytes, kChunkAlign);
    ORV_MD_POISON(static_cast<char*>(raw) + sizeof(Chunk), got - sizeof(Chunk));
  }
  Chunk* c = new (raw) Chunk;
  c->bytes = got;
  c->sparse = sparse;
  return c;
}

void release(Chunk* c) noexcept {
  if (c->users.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  size_t bytes = c->bytes;
  bool sparse = c->sparse;
  [[maybe_unused]] size_t used = std::min(c->used ? c->used : bytes, bytes);
  c->~Chunk();
  ORV_MD_POISON(static_cast<void*>(c), used);
  if (pool().give(c, bytes, sparse)) return;
  ORV_MD_UNPOISON(static_cast<void*>(c), bytes);
  ::operator delete(static_cast<void*>(c), kChunkAlign);
}

Chunk* chunk_of(void* p) {
  return reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kChunkBytes - 1));
}

class Arena {
 public:
  ~Arena() { leave_current(); }

  void* allocate(size_t bytes) {
    size_t need = round8(bytes);
    if (need > kChunkBytes / 4) {
      // A large array gets a block of its own rather than ending the current one early.
      size_t total = (sizeof(Chunk) + need + kChunkBytes - 1) & ~(kChunkBytes - 1);
      Chunk* c = new_chunk(total, sparse_);
      c->used = sizeof(Chunk) + need;
      bytes_used_ += c->bytes;
      char* at = reinterpret_cast<char*>(c) + sizeof(Chunk);
      ORV_MD_UNPOISON(at, need);
      return at;
    }
    if (!current_ || size_t(end_ - next_) < need) {
      leave_current();
      current_ = new_chunk(kChunkBytes);
      bytes_used_ += kChunkBytes;
      next_ = reinterpret_cast<char*>(current_) + sizeof(Chunk);
      end_ = reinterpret_cast<char*>(current_) + kChunkBytes;
    }
    char* at = next_;
    next_ += need;
    current_->users.fetch_add(1, std::memory_order_relaxed);
    ORV_MD_UNPOISON(at, need);
    return at;
  }

  size_t bytes_used() const { return bytes_used_; }
  void set_sparse(bool on) { sparse_ = on; }

 private:
  void leave_current() {
    if (!current_) return;
    current_->used = size_t(next_ - reinterpret_cast<char*>(current_));
    release(current_);
    current_ = nullptr;
  }

  Chunk* current_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t bytes_used_ = 0;
  bool sparse_ = false;
};

// Outside a parse, pieces come from a standing arena of the thread.
thread_local Arena standing_arena;
thread_local Arena* current_arena = nullptr;

}  // namespace

void* tree_allocate(size_t bytes) { return (current_arena ? current_arena : &standing_arena)->allocate(bytes); }

SparseTreeArrays::SparseTreeArrays() { (current_arena ? current_arena : &standing_arena)->set_sparse(true); }

SparseTreeArrays::~SparseTreeArrays() { (current_arena ? current_arena : &standing_arena)->set_sparse(false); }

void tree_deallocate(void* p, [[maybe_unused]] size_t bytes) noexcept {
  if (!p) return;
  // The piece's bytes are dead now: under the address checker a stray read of them is caught.
  ORV_MD_POISON(p, round8(bytes));
  release(chunk_of(p));
}

TreeArenaScope::TreeArenaScope() : previous_(current_arena) { current_arena = new Arena; }

TreeArenaScope::~TreeArenaScope() {
  Arena* done = current_arena;
  current_arena = static_cast<Arena*>(previous_);
  pool().set_limit(done->bytes_used());
  delete done;
}

}  // namespace orv_markdown::detail
