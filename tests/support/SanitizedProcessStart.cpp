// Built into the test programs of a ThreadSanitizer build only. Qt starts a program with
// clone(CLONE_VM | CLONE_VFORK): the child runs in the parent's memory, on the parent's
// thread state, until it executes the program. ThreadSanitizer handles every clone like a
// fork, and in that shared memory the child's half of its fork handling undoes the parent's
// half: afterwards the main thread's lock operations go unseen, and reports about them are
// false. Such a child only prepares its descriptors and executes the program, so its clone
// goes straight to the C library; every other clone keeps the sanitizer's handling.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

namespace {

using TClone = int (*)(int (*)(void*), void*, int, void*, ...);

TClone libraryClone() {
  static const TClone found = [] {
    void* library = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    return library ? reinterpret_cast<TClone>(dlsym(library, "clone")) : nullptr;
  }();
  return found;
}

TClone sanitizerClone() {
  static const TClone found = reinterpret_cast<TClone>(dlsym(RTLD_NEXT, "clone"));
  return found;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int clone(int (*routine)(void*), void* stack, int flags,
                                                            void* argument, ...) noexcept {
  // The optional arguments, read as the C library reads them: only the flags that name
  // them make it use them.
  va_list optional;
  va_start(optional, argument);
  pid_t* parentTid = va_arg(optional, pid_t*);
  void* tls = va_arg(optional, void*);
  pid_t* childTid = va_arg(optional, pid_t*);
  va_end(optional);
  const bool sharedMemoryChild = (flags & CLONE_VM) && (flags & CLONE_VFORK);
  const TClone target = sharedMemoryChild && libraryClone() ? libraryClone() : sanitizerClone();
  return target(routine, stack, flags, argument, parentTid, tls, childTid);
}
