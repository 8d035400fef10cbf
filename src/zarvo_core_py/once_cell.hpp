// A cell that is filled once, under the interpreter lock, and read without
// locks afterwards.
//
// The first thread that finds the cell empty runs the initialiser while
// holding the interpreter lock. The initialiser may call into Python, which
// can release the lock and let another thread in; that thread then waits for
// the result without holding the interpreter lock (so the first thread can
// finish), and takes the lock back before it continues. `std::call_once`
// around Python calls deadlocks in exactly that situation, so it is not used.
//
// A failed initialisation leaves the cell empty; the next caller tries again.
// The same thread re-entering its own initialisation is a broken invariant.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "support/internal_failure.hpp"
#include "zarvo_core_py/py_error.hpp"

namespace zarvo::py {

template <class T>
class GilOnceCell {
 public:
  // The stored value, or null while the cell is empty.
  const T* get() const { return ready_.load(std::memory_order_acquire) ? &*value_ : nullptr; }

  // The stored value, running `init` (returning PyResult<T>) if the cell is
  // empty. Must be called with the interpreter lock held.
  template <class Init>
  PyResult<const T*> get_or_init(Init&& init) {
    if (const T* stored = get()) {
      return stored;
    }
    {
      std::unique_lock lock(mutex_);
      while (busy_) {
        support::check_invariant(owner_ != std::this_thread::get_id(),
                                 "a once-initialised cell was re-entered by its own initialiser");
        lock.unlock();
        wait_without_interpreter_lock();
        lock.lock();
      }
      if (const T* stored = get()) {
        return stored;
      }
      busy_ = true;
      owner_ = std::this_thread::get_id();
    }
    // Whatever happens (error value or exception), release the waiters.
    struct Release {
      GilOnceCell* cell;
      ~Release() {
        std::lock_guard lock(cell->mutex_);
        cell->busy_ = false;
        cell->owner_ = std::thread::id();
        cell->changed_.notify_all();
      }
    } release{this};
    PyResult<T> made = init();
    if (!made.ok()) {
      return made.take_error();
    }
    std::lock_guard lock(mutex_);
    value_.emplace(made.take());
    ready_.store(true, std::memory_order_release);
    return &*value_;
  }

 private:
  void wait_without_interpreter_lock() {
    PyThreadState* thread_state = PyEval_SaveThread();
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !busy_; });
    }
    PyEval_RestoreThread(thread_state);
  }

  std::atomic<bool> ready_{false};
  std::optional<T> value_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;
  std::thread::id owner_;
};

}  // namespace zarvo::py
