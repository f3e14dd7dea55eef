#pragma once
// Internal: the table of kernel handles (files, semaphores, threads). A handle is a small number that
// names a shared object; CloseHandle drops the table's reference, so an object stays alive while a
// call is still using it on another thread.
#include <memory>

#include "winplat/types.h"

namespace winplat::detail {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

// Enters the object and answers its new handle (never null, never INVALID_HANDLE_VALUE).
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
// The object of a handle, or null for a handle that is not open.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
// Removes the handle; false when it was not open.
bool RemoveHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> FindHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(FindHandle(handle));
}

}  // namespace winplat::detail
