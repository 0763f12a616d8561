// The run-time support that a DLL which is loaded and unloaded while the
// process goes on links in (de550_module_runtime): its own emulated
// thread-local storage in place of libgcc's, whose lock (a semaphore) and
// TLS index outlive every unload; the close of the lock that the unwinder's
// frame registration makes at every load; and the release of what the C++
// run time keeps. Compiled into each such DLL, never into a program.
#include "module_runtime.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace __gnu_cxx {
void __freeres() noexcept; // the C++ run time's release of its exception pool
}

extern "C" int __mingwthr_key_dtor(DWORD key, void (*dtor)(void *)); // the C run time's per-thread clean-up

namespace {

// The compiler's record of one thread-local variable (libgcc's layout).
struct EmutlsObject {
    unsigned size;
    unsigned align;
    union {
        unsigned offset; // 1, 2, ... once the variable has a slot; 0 before
        void *ptr;
    } loc;
    void *templ; // initial bytes, or null for zeros
};

// One thread's variables: data[offset - 1]; every array is on one list so
// that the unload frees the arrays of all threads.
struct ThreadArray {
    ThreadArray *next;
    ThreadArray *prev;
    unsigned size;
    void *data[1];
};

// ---- guarded by g_lock (held for a few pointer updates: a spin lock, so
// that no handle stays behind) ----
volatile LONG g_lock = 0;
DWORD g_index = TLS_OUT_OF_INDEXES;
unsigned g_offsets = 0;
ThreadArray g_arrays = {&g_arrays, &g_arrays, 0, {nullptr}};

void tls_lock()
{
    while (InterlockedCompareExchange(&g_lock, 1, 0) != 0)
        Sleep(0);
}

void tls_unlock() { InterlockedExchange(&g_lock, 0); }

void tls_unlink(ThreadArray *a)
{
    a->prev->next = a->next;
    a->next->prev = a->prev;
}

void *tls_object_new(const EmutlsObject *obj)
{
    const size_t align = obj->align > sizeof(void *) ? obj->align : sizeof(void *);
    char *raw = static_cast<char *>(malloc(obj->size + align + sizeof(void *)));
    if (!raw)
        abort();
    const uintptr_t at = (reinterpret_cast<uintptr_t>(raw) + sizeof(void *) + align - 1) & ~uintptr_t(align - 1);
    void **object = reinterpret_cast<void **>(at);
    object[-1] = raw;
    if (obj->templ)
        memcpy(object, obj->templ, obj->size);
    else
        memset(object, 0, obj->size);
    return object;
}

void tls_array_free(ThreadArray *a)
{
    for (unsigned i = 0; i < a->size; ++i)
        if (a->data[i])
            free(static_cast<void **>(a->data[i])[-1]);
    free(a);
}

// A thread ends (the C run time calls it with the thread's array).
void tls_thread_end(void *value)
{
    auto *a = static_cast<ThreadArray *>(value);
    if (!a)
        return;
    tls_lock();
    tls_unlink(a);
    const DWORD index = g_index;
    tls_unlock();
    tls_array_free(a);
    // The unload runs the clean-up for its own thread before the module's
    // exit code, which may still reach a thread-local variable.
    if (index != TLS_OUT_OF_INDEXES && TlsGetValue(index) == value)
        TlsSetValue(index, nullptr);
}

} // namespace

extern "C" {

// The address of this thread's copy of a thread-local variable; memory that
// cannot be had ends the process, as libgcc's does.
void *__emutls_get_address(EmutlsObject *obj)
{
    unsigned offset = __atomic_load_n(&obj->loc.offset, __ATOMIC_ACQUIRE);
    if (offset == 0) {
        tls_lock();
        if (g_index == TLS_OUT_OF_INDEXES) {
            g_index = TlsAlloc();
            if (g_index == TLS_OUT_OF_INDEXES)
                abort();
            __mingwthr_key_dtor(g_index, tls_thread_end);
        }
        offset = obj->loc.offset;
        if (offset == 0) {
            offset = ++g_offsets;
            __atomic_store_n(&obj->loc.offset, offset, __ATOMIC_RELEASE);
        }
        tls_unlock();
    }
    auto *a = static_cast<ThreadArray *>(TlsGetValue(g_index));
    if (!a || offset > a->size) {
        const unsigned size = offset + 32;
        auto *grown = static_cast<ThreadArray *>(calloc(1, sizeof(ThreadArray) + (size - 1) * sizeof(void *)));
        if (!grown)
            abort();
        grown->size = size;
        tls_lock();
        if (a) {
            memcpy(grown->data, a->data, a->size * sizeof(void *));
            tls_unlink(a);
        }
        grown->next = g_arrays.next;
        grown->prev = &g_arrays;
        g_arrays.next->prev = grown;
        g_arrays.next = grown;
        tls_unlock();
        free(a);
        TlsSetValue(g_index, grown);
        a = grown;
    }
    void *&slot = a->data[offset - 1];
    if (!slot)
        slot = tls_object_new(obj);
    return slot;
}

void __emutls_register_common(EmutlsObject *obj, unsigned size, unsigned align, void *templ)
{
    if (obj->size < size) {
        obj->size = size;
        obj->templ = nullptr;
    }
    if (obj->align < align)
        obj->align = align;
    if (templ && size == obj->size)
        obj->templ = templ;
}


} // extern "C"

// ---- the unwinder's frame registration ----
// Registering the module's unwind tables makes the unwinder's lock, a
// semaphore that libgcc never closes. The registration and its undoing are
// wrapped (--wrap), and the module's CreateSemaphoreW import goes through
// here, so the semaphore made while registering is closed once the tables
// are deregistered at the unload.

//
// The other locks of the run time (the guard of function-local statics, the
// locale's and the exception pool's locks) are semaphores made through the
// same import the first time they are taken. Some of them the run time
// closes itself, from the destructors of their static owners (a
// __gnu_cxx::__mutex), the others never: the destruction of a lock is
// wrapped too, so that what is kept here is exactly what is still open, and
// that is closed after the module's exit code, last. Closing a lock before
// the exit code closes it again would close whatever object another thread
// of the process was given the same handle value for in between. The
// module's own code makes its semaphores through CreateSemaphoreA and is
// not counted.

namespace {

HANDLE g_frameLock = nullptr;
bool g_registering = false; // only the loader's thread, during the module's constructors
bool g_registered = false;  // the frame registration came through here: its undoing ends the module
bool g_released = false;    // ModuleRuntimeRelease ran (at an unload, not at the process's exit)

// ---- guarded by g_lock ----
constexpr unsigned kRuntimeLocks = 64; // a module takes a handful
HANDLE g_runtimeLocks[kRuntimeLocks];
unsigned g_runtimeLockCount = 0;

HANDLE WINAPI create_semaphore(LPSECURITY_ATTRIBUTES attributes, LONG initial, LONG maximum, LPCWSTR name)
{
    // CreateSemaphoreExW is another import: the call does not come back here.
    HANDLE made = CreateSemaphoreExW(attributes, initial, maximum, name, 0, SEMAPHORE_ALL_ACCESS);
    if (!made)
        return made;
    if (g_registering && !g_frameLock) {
        g_frameLock = made;
    } else {
        tls_lock();
        if (g_runtimeLockCount < kRuntimeLocks)
            g_runtimeLocks[g_runtimeLockCount++] = made;
        tls_unlock();
    }
    return made;
}

// Takes a lock that the run time closes itself off the list.
void forget_lock(HANDLE lock)
{
    tls_lock();
    for (unsigned i = 0; i < g_runtimeLockCount; ++i)
        if (g_runtimeLocks[i] == lock) {
            g_runtimeLocks[i] = g_runtimeLocks[--g_runtimeLockCount];
            break;
        }
    tls_unlock();
}

// The run time's thread-local storage and memory, then its locks: once no
// code of the module runs any more.
void release_runtime()
{
    tls_lock();
    ThreadArray *a = g_arrays.next;
    g_arrays.next = g_arrays.prev = &g_arrays;
    const DWORD index = g_index;
    g_index = TLS_OUT_OF_INDEXES;
    tls_unlock();
    while (a != &g_arrays) {
        ThreadArray *next = a->next;
        tls_array_free(a);
        a = next;
    }
    if (index != TLS_OUT_OF_INDEXES)
        TlsFree(index); // clears every thread's value: the run time's clean-up then finds none
    __gnu_cxx::__freeres();
    tls_lock();
    const unsigned locks = g_runtimeLockCount;
    g_runtimeLockCount = 0;
    tls_unlock();
    for (unsigned i = 0; i < locks; ++i)
        CloseHandle(g_runtimeLocks[i]);
}

} // namespace

extern "C" {

void *g_createSemaphoreImport __asm__("__imp__CreateSemaphoreW@16") = reinterpret_cast<void *>(&create_semaphore);

void __real___register_frame_info(const void *begin, void *object);
void *__real___deregister_frame_info(const void *begin);

struct GthrMutex { // libgcc's Win32 mutexes: the semaphore is the last word
    long counter;
    void *sema;
};
struct GthrRecursiveMutex {
    long counter;
    int depth;
    unsigned long owner;
    void *sema;
};
void __real___gthr_win32_mutex_destroy(GthrMutex *mutex);
void __real___gthr_win32_recursive_mutex_destroy(GthrRecursiveMutex *mutex);

void __wrap___gthr_win32_mutex_destroy(GthrMutex *mutex)
{
    forget_lock(mutex->sema);
    __real___gthr_win32_mutex_destroy(mutex);
}

void __wrap___gthr_win32_recursive_mutex_destroy(GthrRecursiveMutex *mutex)
{
    forget_lock(mutex->sema);
    __real___gthr_win32_recursive_mutex_destroy(mutex);
}

void __wrap___register_frame_info(const void *begin, void *object)
{
    g_registering = true;
    __real___register_frame_info(begin, object);
    g_registering = false;
    g_registered = true;
}

// Registered first, so undone last of the module's exit code: the end of
// the run time.
void *__wrap___deregister_frame_info(const void *begin)
{
    void *object = __real___deregister_frame_info(begin);
    if (g_frameLock) {
        CloseHandle(g_frameLock);
        g_frameLock = nullptr;
    }
    if (g_released)
        release_runtime();
    return object;
}

} // extern "C"

void ModuleRuntimeRelease(bool processExit)
{
    if (processExit)
        return;
    if (g_registered) {
        g_released = true; // the module's exit code runs after DllMain: released at its end
        return;
    }
    // The frames went to a shared unwinder, so nothing here runs after the
    // exit code: what cannot wait for it is freed now, and the locks, which
    // the exit code may still close itself, stay.
    tls_lock();
    g_runtimeLockCount = 0;
    tls_unlock();
    release_runtime();
}
