// The library's threading hooks: while the engine runs, Mbed TLS locks through engine mutexes.
// The library here is built with its POSIX threading, whose four mutex functions are global
// pointers; the hooks take their place. A library mutex slot the hooks made holds a pointer to
// its engine Mutex (label Secure) and the marker kEngineSlot in its validity byte. Slots the
// library initialised itself before the hooks (its static mutexes, or objects made before engine
// start) keep their POSIX form and are served as such, so no slot is ever read as the other kind.
#include <mbedtls/threading.h>
#include <atomic>
#include <cstring>
#include <new>
#include "Modules/TLS/TLSShared.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
// The library's own validity values are 0 (freed or failed) and 1 (a POSIX mutex).
constexpr char kLibrarySlot = 1;
constexpr char kEngineSlot = 2;
static_assert(sizeof(mbedtls_threading_mutex_t::mutex) >= sizeof(Mutex*), "a slot holds a pointer");

std::atomic<int64_t> s_EngineMutexes{0};

struct LibraryMutexFunctions
{
    void (*init)(mbedtls_threading_mutex_t*);
    void (*free)(mbedtls_threading_mutex_t*);
    int (*lock)(mbedtls_threading_mutex_t*);
    int (*unlock)(mbedtls_threading_mutex_t*);
};
LibraryMutexFunctions s_Library = {};

Mutex* SlotMutex(const mbedtls_threading_mutex_t* slot)
{
    Mutex* mutex = nullptr;
    std::memcpy(&mutex, &slot->mutex, sizeof(mutex));
    return mutex;
}

void HookMutexInit(mbedtls_threading_mutex_t* slot)
{
    if (slot == nullptr)
        return;
    Mutex* mutex = KESTU_NEW(Mutex, MemLabelIdentifier::Secure);
    std::memset(&slot->mutex, 0, sizeof(slot->mutex));
    std::memcpy(&slot->mutex, &mutex, sizeof(mutex));
    slot->is_valid = kEngineSlot;
    s_EngineMutexes.fetch_add(1, std::memory_order_relaxed);
}

void HookMutexFree(mbedtls_threading_mutex_t* slot)
{
    if (slot == nullptr)
        return;
    if (slot->is_valid == kEngineSlot)
    {
        Mutex* mutex = SlotMutex(slot);
        std::memset(&slot->mutex, 0, sizeof(slot->mutex));
        slot->is_valid = 0;
        if (mutex != nullptr)
        {
            KESTU_DELETE(mutex, MemLabelIdentifier::Secure);
            s_EngineMutexes.fetch_sub(1, std::memory_order_relaxed);
        }
    }
    else if (slot->is_valid == kLibrarySlot && s_Library.free != nullptr)
        s_Library.free(slot);
}

int HookMutexLock(mbedtls_threading_mutex_t* slot)
{
    if (slot != nullptr && slot->is_valid == kLibrarySlot && s_Library.lock != nullptr)
        return s_Library.lock(slot);
    Mutex* mutex = slot != nullptr && slot->is_valid == kEngineSlot ? SlotMutex(slot) : nullptr;
    if (mutex == nullptr)
        return MBEDTLS_ERR_THREADING_MUTEX_ERROR;
    mutex->Lock();
    return 0;
}

int HookMutexUnlock(mbedtls_threading_mutex_t* slot)
{
    if (slot != nullptr && slot->is_valid == kLibrarySlot && s_Library.unlock != nullptr)
        return s_Library.unlock(slot);
    Mutex* mutex = slot != nullptr && slot->is_valid == kEngineSlot ? SlotMutex(slot) : nullptr;
    if (mutex == nullptr)
        return MBEDTLS_ERR_THREADING_MUTEX_ERROR;
    mutex->Unlock();
    return 0;
}

// Installs the hooks when made and shuts the library's threading down when destroyed.
class TlsThreadingHooks
{
public:
    TlsThreadingHooks() { TlsThreadingInstall(); }
    ~TlsThreadingHooks() { TlsThreadingShutdown(); }
};

// Before the module's other static objects, whose library contexts then lock through the hooks;
// cleaned up after them.
LazyStaticInstance<TlsThreadingHooks> s_ThreadingHooks(MemLabelIdentifier::Secure, -1000);
}

void TlsThreadingInstall()
{
    if (TlsThreadingHooksInstalled())
        return;
    s_Library = {mbedtls_mutex_init, mbedtls_mutex_free, mbedtls_mutex_lock, mbedtls_mutex_unlock};
    // Lock and unlock first: a thread that picks up the new init meanwhile finds them in place.
    mbedtls_mutex_lock = &HookMutexLock;
    mbedtls_mutex_unlock = &HookMutexUnlock;
    mbedtls_mutex_free = &HookMutexFree;
    mbedtls_mutex_init = &HookMutexInit;
}

bool TlsThreadingHooksInstalled()
{
    return mbedtls_mutex_init == &HookMutexInit;
}

int64_t TlsThreadingEngineMutexCount()
{
    return s_EngineMutexes.load(std::memory_order_relaxed);
}

void TlsThreadingShutdown()
{
    if (!TlsThreadingHooksInstalled())
        return;
    // A slot the hooks made must be freed by them: while one lives (a context of a thread still
    // running), the hooks stay and keep working.
    if (s_EngineMutexes.load(std::memory_order_acquire) != 0)
        return;
    mbedtls_mutex_init = s_Library.init;
    mbedtls_mutex_free = s_Library.free;
    mbedtls_mutex_lock = s_Library.lock;
    mbedtls_mutex_unlock = s_Library.unlock;
}
