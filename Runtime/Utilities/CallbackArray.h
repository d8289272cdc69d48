// Fixed-capacity lists of hook functions. Subsystems register into a list at start-up and its
// owner calls them all at a fixed point. Entries are inline: registering and invoking never
// allocate. A callback may take a user-data pointer first; both kinds share a list.
//
// Removal while a list is being invoked only clears the entry; the list is compacted when the
// invocation ends, so the running loop's indices stay valid. Entries registered during an
// invocation are called in the same pass.
//
// CallbackArray is unlocked: one thread at a time (the main thread in practice).
// ThreadSafeCallbackArray serves hooks invoked from any thread (the log): invocations share a
// read lock, registration outside an invocation takes the write lock, and a registration or
// removal made from inside a callback on the invoking thread edits the entries in place.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ReadWriteLock.h"

enum { kMaxCallback = 128 };

typedef void (*CallbackArrayFunction)();

// Logs "Callback registration failed. Increase kMaxCallback." (error with debugger break).
void ReportCallbackRegistrationFailed();

class CallbackArrayBase
{
public:
    uint32_t GetNumRegistered() const { return m_NumRegistered; }

protected:
    struct Entry
    {
        CallbackArrayFunction function;
        void* userData;
        bool hasUserData;
    };

    constexpr CallbackArrayBase() : m_Entries(), m_NumRegistered(0), m_InvokeDepth(0), m_NeedsCompaction(false) {}
    CallbackArrayBase(const CallbackArrayBase&) = delete;
    CallbackArrayBase& operator=(const CallbackArrayBase&) = delete;

    bool RegisterEntry(CallbackArrayFunction function, void* userData, bool hasUserData);
    void UnregisterEntry(CallbackArrayFunction function, void* userData, bool hasUserData);
    bool HasEntry(CallbackArrayFunction function, void* userData, bool hasUserData) const;
    void BeginInvoke() { ++m_InvokeDepth; }
    void EndInvoke()
    {
        // Only the outermost invocation compacts: an inner one would move entries under the
        // outer loop's index.
        if (--m_InvokeDepth == 0 && m_NeedsCompaction)
            Compact();
    }
    void Compact();

    Entry m_Entries[kMaxCallback];
    uint32_t m_NumRegistered;
    uint32_t m_InvokeDepth;
    bool m_NeedsCompaction;
};

template<typename... Args>
class CallbackArray : public CallbackArrayBase
{
public:
    typedef void (*CallbackFunction)(Args...);
    typedef void (*CallbackFunctionWithUserData)(void* userData, Args...);

    constexpr CallbackArray() = default;

    // Stores `callback` when it is non-null, otherwise `callbackWithUserData`; the user data is
    // stored either way. The same function may be registered twice (and is then called twice).
    // False when the list is full (reported) or both functions are null.
    bool Register(CallbackFunction callback, CallbackFunctionWithUserData callbackWithUserData = nullptr, void* userData = nullptr)
    {
        if (callback != nullptr)
            return RegisterEntry(reinterpret_cast<CallbackArrayFunction>(callback), userData, false);
        return RegisterEntry(reinterpret_cast<CallbackArrayFunction>(callbackWithUserData), userData, true);
    }

    // Removes the first entry with this function and user data; nothing when there is none.
    void Unregister(CallbackFunction callback, void* userData = nullptr)
    {
        UnregisterEntry(reinterpret_cast<CallbackArrayFunction>(callback), userData, false);
    }

    // An entry with this function and user data exists (registering once tests this first).
    bool IsRegistered(CallbackFunction callback, void* userData = nullptr) const
    {
        return HasEntry(reinterpret_cast<CallbackArrayFunction>(callback), userData, false);
    }
    // Registers the function without user data unless the list has that entry already.
    void RegisterOnce(CallbackFunction callback)
    {
        if (!IsRegistered(callback))
            Register(callback);
    }
    void Unregister(CallbackFunctionWithUserData callback, void* userData)
    {
        UnregisterEntry(reinterpret_cast<CallbackArrayFunction>(callback), userData, true);
    }

    // Calls every entry in registration order. The count is read again at every step.
    void Invoke(Args... args)
    {
        BeginInvoke();
        for (uint32_t i = 0; i < m_NumRegistered; ++i)
        {
            const Entry& entry = m_Entries[i];
            if (entry.function == nullptr)
                continue;
            if (entry.hasUserData)
                reinterpret_cast<CallbackFunctionWithUserData>(entry.function)(entry.userData, args...);
            else
                reinterpret_cast<CallbackFunction>(entry.function)(args...);
        }
        EndInvoke();
    }
};

class ThreadSafeCallbackArrayBase
{
public:
    uint32_t GetNumRegistered() const { return m_NumRegistered.load(std::memory_order_acquire); }

protected:
    // The function is the only field changed while readers run (cleared in place); user data
    // and flag are written before the entry is published through the count.
    struct Entry
    {
        std::atomic<CallbackArrayFunction> function;
        void* userData;
        bool hasUserData;
    };

    ThreadSafeCallbackArrayBase() : m_Entries(), m_NumRegistered(0), m_NeedsCompaction(false) {}
    ThreadSafeCallbackArrayBase(const ThreadSafeCallbackArrayBase&) = delete;
    ThreadSafeCallbackArrayBase& operator=(const ThreadSafeCallbackArrayBase&) = delete;

    bool RegisterEntry(CallbackArrayFunction function, void* userData, bool hasUserData);
    void UnregisterEntry(CallbackArrayFunction function, void* userData, bool hasUserData);
    // False when the invocation must be skipped (nesting deeper than the thread can track).
    bool BeginInvoke(bool& outermost);
    void EndInvoke(bool outermost);

    Entry m_Entries[kMaxCallback];
    std::atomic<uint32_t> m_NumRegistered;
    std::atomic<bool> m_NeedsCompaction;
    ReadWriteLock m_Lock;     // readers: invocations; writer: edits outside an invocation
    Mutex m_InPlaceMutex;     // edits made from inside callbacks, among themselves

private:
    bool InsertLocked(CallbackArrayFunction function, void* userData, bool hasUserData);
    bool ClearFirstMatch(CallbackArrayFunction function, void* userData, bool hasUserData);
    void CompactLocked();
};

template<typename... Args>
class ThreadSafeCallbackArray : public ThreadSafeCallbackArrayBase
{
public:
    typedef void (*CallbackFunction)(Args...);
    typedef void (*CallbackFunctionWithUserData)(void* userData, Args...);

    bool Register(CallbackFunction callback, CallbackFunctionWithUserData callbackWithUserData = nullptr, void* userData = nullptr)
    {
        if (callback != nullptr)
            return RegisterEntry(reinterpret_cast<CallbackArrayFunction>(callback), userData, false);
        return RegisterEntry(reinterpret_cast<CallbackArrayFunction>(callbackWithUserData), userData, true);
    }

    // Outside an invocation on this thread it waits for running invocations to finish, so the
    // callback is not called once this returns.
    void Unregister(CallbackFunction callback, void* userData = nullptr)
    {
        UnregisterEntry(reinterpret_cast<CallbackArrayFunction>(callback), userData, false);
    }
    void Unregister(CallbackFunctionWithUserData callback, void* userData)
    {
        UnregisterEntry(reinterpret_cast<CallbackArrayFunction>(callback), userData, true);
    }

    void Invoke(Args... args)
    {
        // Nothing to call: no lock traffic for the common empty list.
        if (m_NumRegistered.load(std::memory_order_acquire) == 0)
            return;
        bool outermost;
        if (!BeginInvoke(outermost))
            return;
        for (uint32_t i = 0; i < m_NumRegistered.load(std::memory_order_acquire); ++i)
        {
            const Entry& entry = m_Entries[i];
            const CallbackArrayFunction function = entry.function.load(std::memory_order_acquire);
            if (function == nullptr)
                continue;
            if (entry.hasUserData)
                reinterpret_cast<CallbackFunctionWithUserData>(function)(entry.userData, args...);
            else
                reinterpret_cast<CallbackFunction>(function)(args...);
        }
        EndInvoke(outermost);
    }
};
