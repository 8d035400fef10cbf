// Pauses the interpreter's cyclic garbage collector while a binding builds a
// large result out of fresh containers.
//
// Every list and tuple the binding creates is tracked by the collector, and a
// result of 100,000 small tuples would trigger many collections, each
// walking every object made so far. The results are acyclic and fully owned
// by the binding until returned, so the collector has nothing to find in
// them; it is switched back on (if it was on) when the pause ends.
#pragma once

#include "zarvo_core_py/py_ref.hpp"

namespace zarvo::py {

class GcPause {
 public:
  GcPause() : was_enabled_(PyGC_Disable() == 1) {}
  ~GcPause() {
    if (was_enabled_) {
      PyGC_Enable();
    }
  }
  GcPause(const GcPause&) = delete;
  GcPause& operator=(const GcPause&) = delete;

 private:
  bool was_enabled_;
};

}  // namespace zarvo::py
