// Linked into the test programs of ThreadSanitizer builds only.
//
// QProcess starts programs with clone(CLONE_VM | CLONE_VFORK): the child runs
// in the parent's memory until it executes the program. ThreadSanitizer's
// clone interceptor does its after-fork bookkeeping in that shared memory,
// which wipes the parent's record of its threads and locks; the parent then
// reports races on data that its locks do protect. The test programs start
// their children (the real servers, quillon itself) as plain forks instead,
// which Qt supports as well.

#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list more;
    va_start(more, arg);
    auto* parentTid = va_arg(more, pid_t*);
    void* tls = va_arg(more, void*);
    auto* childTid = va_arg(more, pid_t*);
    va_end(more);
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD))
        flags &= ~(CLONE_VM | CLONE_VFORK);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    // The next definition is ThreadSanitizer's, which then sees a fork.
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
