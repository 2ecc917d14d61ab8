#pragma once
// A typed pointer as the program keeps it in memory: a real-mode far
// pointer (offset, segment), 4 bytes, nil as 0000:0000. Records on the heap
// that link to each other store these, so a record takes the bytes it takes
// on the PC; the pointer converts to and from a host pointer into the
// machine's memory where the code follows it.

#include <cstddef>
#include <cstdint>

#include "pc/far_ptr.h"
#include "rtl/system.h"

namespace rtl {

template <class T>
class Pointer {
 public:
  Pointer() = default;
  Pointer(std::nullptr_t) {}
  // From a host pointer into the machine's memory (from New or GetMem).
  Pointer(T* p) {
    if (p != nullptr) at_ = Addr(p);
  }

  T* get() const { return at_.is_nil() ? nullptr : static_cast<T*>(Ptr(at_.seg, at_.off)); }
  operator T*() const { return get(); }
  T* operator->() const { return get(); }
  pc::FarPtr far() const { return at_; }

 private:
  pc::FarPtr at_{};
};

static_assert(sizeof(Pointer<int>) == 4);

}  // namespace rtl
