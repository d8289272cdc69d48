// The table FastPropertyName interns its texts in. The process's one registry lives from the
// property-name start-up callback (order 0) to its shutdown callback and serves FastPropertyName;
// other instances serve only their owner.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

struct FastPropertyName;

class PropertyNameRegistry
{
public:
    // Ordinals reaching the first built-in tag would read as built-in handles.
    static constexpr int32_t kOrdinalLimit = 0x40000000;

    explicit PropertyNameRegistry(int32_t ordinalLimit = kOrdinalLimit);
    ~PropertyNameRegistry();
    PropertyNameRegistry(const PropertyNameRegistry&) = delete;
    PropertyNameRegistry& operator=(const PropertyNameRegistry&) = delete;

    // The handle of the text, registering it when new: a known text's stored handle, else a
    // built-in name's tagged handle, else the next ordinal. "<noninit>" gives -1. When every
    // ordinal is taken a new ordinary name gets -1, with one logged error in the registry's life.
    int32_t Intern(const char* text);
    // The text of an ordinal; null for one not handed out.
    const char* GetOrdinalName(int32_t ordinal);
    // The handle of the last text in byte order whose ComputePropertyNameHash is the hash, or -1.
    int32_t FindByHash(uint32_t hash);
    // Ordinals handed out so far.
    int32_t GetOrdinalCount();

    // The process's registry. Start-up builds the built-in name tables, creates the registry,
    // interns "" (ordinal 0) and then every queued handle in queue order; shutdown frees every
    // text, the registry and the tables.
    static void StaticInitialize();
    static void StaticDestroy();
    // Null before start-up and after shutdown.
    static PropertyNameRegistry* Get() { return s_Instance.load(std::memory_order_acquire); }
    // Before start-up (one thread, static initialisation): remembers the handle and its text
    // for start-up. The list grows past its first block of 500 as needed.
    static void QueueUntilStartup(FastPropertyName* handle, const char* text);

private:
    struct TextLess
    {
        bool operator()(const char* a, const char* b) const;
    };

    void ReportFull(const char* text);

    // Guards the map, the ordinal list and the counter; alone on its cache line.
    alignas(64) ReadWriteSpinLock m_Lock;
    // Keys are the registry's own copies; built-in names enter too once interned.
    alignas(64) std::map<const char*, int32_t, TextLess> m_Map;
    // Element k: the text of ordinal k (the map's copy).
    dynamic_array<const char*> m_Ordinals;
    int32_t m_NextOrdinal = 0;
    const int32_t m_OrdinalLimit;
    std::atomic<bool> m_ReportedFull{false};

    static std::atomic<PropertyNameRegistry*> s_Instance;
};
