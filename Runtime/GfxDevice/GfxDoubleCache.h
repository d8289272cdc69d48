// A hash cache from fixed-size keys to device objects whose lookups take no lock. Writers insert
// under a recursive mutex; a table that would grow is replaced by a grown copy, and the old one
// stays readable until the end of the next frame, when an end-of-frame callback frees it.
//
// Readers probe the table a writer inserts into (without growing it), so a reader may compare
// its key with one the writer is still copying in. Every key except the two reserved ones (all
// bytes 0xFE, the empty key; all bytes 0xFF, the deleted key) is valid, so such a torn key may
// match by accident. The writer stores the key, then publishes the value with a release store;
// a reader that loads a non-null value with acquire therefore sees the finished key, and compares
// it once more before trusting the value. ThreadSanitizer cannot see that; the bucket reads of
// Get are the one suppressed report (cmake/TsanSuppressions.txt).
//
// The ReadLockedGet policy is for caches whose readers may take a lock (the device's state
// descriptions): lookups share the read side of a ReadWriteLock, creation takes the write side,
// and a replaced table is freed at once, since no reader can be inside it.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>
#include <sparsehash/dense_hash_map>
#include <xxhash.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/EndOfFrameCallbacks.h"

constexpr uint32_t kGfxDoubleCacheHashSeed = 0x8f37154b;
constexpr size_t kGfxDoubleCacheInitialBuckets = 32;

// xxHash32 of the key's bytes.
template<typename Key>
struct GfxGenericHash
{
    size_t operator()(const Key& key) const { return XXH32(&key, sizeof(Key), kGfxDoubleCacheHashSeed); }
};

// Keys are equal when all their bytes are.
template<typename Key>
struct MemCmpEqualTo
{
    bool operator()(const Key& a, const Key& b) const { return std::memcmp(&a, &b, sizeof(Key)) == 0; }
};

// Empty key: every byte 0xFE; deleted key: every byte 0xFF.
template<typename Key>
struct GfxDoubleCacheDefaultEmptyDeletedGenerator
{
    static Key Filled(uint8_t byte)
    {
        Key key;
        std::memset(&key, byte, sizeof(key));
        return key;
    }
    static Key Empty() { return Filled(0xFE); }
    static Key Deleted() { return Filled(0xFF); }
    // Only the two reserved keys themselves: any other bytes, 0xFE and 0xFF included, are valid.
    static bool IsValidKey(const Key& key)
    {
        const Key empty = Empty();
        const Key deleted = Deleted();
        return std::memcmp(&key, &empty, sizeof(Key)) != 0 && std::memcmp(&key, &deleted, sizeof(Key)) != 0;
    }
};

enum class GfxDoubleCacheConcurrencyPolicy
{
    LocklessGet,
    ReadLockedGet,
};

template<typename Key, typename Value, typename Generator = GfxDoubleCacheDefaultEmptyDeletedGenerator<Key>,
         GfxDoubleCacheConcurrencyPolicy Policy = GfxDoubleCacheConcurrencyPolicy::LocklessGet>
class GfxDoubleCache
{
    static constexpr bool kReadLocked = Policy == GfxDoubleCacheConcurrencyPolicy::ReadLockedGet;

    // The writers' side: the mutex, or the write side of the lock.
    class WriterScope
    {
    public:
        explicit WriterScope(GfxDoubleCache& cache) : m_Cache(cache)
        {
            if constexpr (kReadLocked)
                m_Cache.m_ReadWriteLock.WriteLock();
            else
                m_Cache.m_WriterMutex.Lock();
        }
        ~WriterScope()
        {
            if constexpr (kReadLocked)
                m_Cache.m_ReadWriteLock.WriteUnlock();
            else
                m_Cache.m_WriterMutex.Unlock();
        }
        WriterScope(const WriterScope&) = delete;
        WriterScope& operator=(const WriterScope&) = delete;

    private:
        GfxDoubleCache& m_Cache;
    };

public:
    using Table = google::dense_hash_map<Key, Value*, GfxGenericHash<Key>, MemCmpEqualTo<Key>>;

    GfxDoubleCache() : m_Table(NewTable(kGfxDoubleCacheInitialBuckets)) {}
    ~GfxDoubleCache() { KESTU_DELETE(m_Table.load(std::memory_order_relaxed), MemLabelIdentifier::GfxDevice); }
    GfxDoubleCache(const GfxDoubleCache&) = delete;
    GfxDoubleCache& operator=(const GfxDoubleCache&) = delete;

    // The value of the key, made by create(key) under the writer mutex on its first request.
    // A reserved key cannot be held: it is refused with an error and null.
    template<typename Create>
    Value* Get(const Key& key, Create&& create)
    {
        if (!Generator::IsValidKey(key))
        {
            ErrorString("GfxDoubleCache: a key equal to the table's empty or deleted key cannot be cached");
            return nullptr;
        }
        if constexpr (kReadLocked)
        {
            m_ReadWriteLock.ReadLock();
            const Table* table = m_Table.load(std::memory_order_acquire);
            typename Table::const_iterator it = table->find(key);
            Value* value = it != table->end() ? it->second : nullptr;
            m_ReadWriteLock.ReadUnlock();
            if (value != nullptr)
                return value;
        }
        else
        {
            Table* table = m_Table.load(std::memory_order_acquire);
            typename Table::const_iterator it = table->find(key);
            if (it != table->end())
            {
                Value* value = std::atomic_ref<Value*>(const_cast<Value*&>(it->second)).load(std::memory_order_acquire);
                // The match may have been made against a key still being written: the key is
                // final once its value is published.
                if (value != nullptr && MemCmpEqualTo<Key>()(it->first, key))
                    return value;
            }
        }
        WriterScope lock(*this);
        Table* table = m_Table.load(std::memory_order_relaxed);
        typename Table::iterator it = table->find(key);
        if (it != table->end())
        {
            // A key whose value was taken back (Take) is made again.
            if (it->second == nullptr)
                std::atomic_ref<Value*>(it->second).store(create(key), std::memory_order_release);
            return it->second;
        }
        if (table->size() + 1 <= table->bucket_count() / 2)
        {
            it = table->insert(typename Table::value_type(key, nullptr)).first;
            Value* value = create(key);
            std::atomic_ref<Value*>(it->second).store(value, std::memory_order_release);
            return value;
        }
        Table* grown = NewTable(GrownBucketCount(table->size()));
        for (const typename Table::value_type& entry : *table)
            grown->insert(entry);
        m_Table.store(grown, std::memory_order_release);
        if constexpr (kReadLocked)
            KESTU_DELETE(table, MemLabelIdentifier::GfxDevice);
        else
            ScheduleEndOfFrameCallback(DelayedDeletor<Table>::Create(table, MemLabelIdentifier::GfxDevice), true);
        Value* value = create(key);
        grown->insert(typename Table::value_type(key, value));
        return value;
    }

    // The key's value, null when it has none; takes no lock (the read lock under ReadLockedGet).
    Value* Find(const Key& key) const
    {
        if (!Generator::IsValidKey(key))
            return nullptr;
        if constexpr (kReadLocked)
        {
            ReadWriteLock& lock = const_cast<ReadWriteLock&>(m_ReadWriteLock);
            lock.ReadLock();
            const Table* table = m_Table.load(std::memory_order_acquire);
            typename Table::const_iterator it = table->find(key);
            Value* value = it != table->end() ? it->second : nullptr;
            lock.ReadUnlock();
            return value;
        }
        const Table* table = m_Table.load(std::memory_order_acquire);
        typename Table::const_iterator it = table->find(key);
        if (it == table->end())
            return nullptr;
        Value* value = std::atomic_ref<Value*>(const_cast<Value*&>(it->second)).load(std::memory_order_acquire);
        return value != nullptr && MemCmpEqualTo<Key>()(it->first, key) ? value : nullptr;
    }

    // Takes the key's value out (the caller disposes of it), null when it had none. The key stays
    // in the table with no value, which readers take for absent: erasing would let the table
    // rehash under them.
    Value* Take(const Key& key)
    {
        if (!Generator::IsValidKey(key))
            return nullptr;
        WriterScope lock(*this);
        Table* table = m_Table.load(std::memory_order_relaxed);
        typename Table::iterator it = table->find(key);
        if (it == table->end())
            return nullptr;
        return std::atomic_ref<Value*>(it->second).exchange(nullptr, std::memory_order_acq_rel);
    }

    // Calls function(value) for every entry's value, then empties the table to its first size.
    template<typename Function>
    void ForEachValue(Function&& function)
    {
        WriterScope lock(*this);
        for (const typename Table::value_type& entry : *m_Table.load(std::memory_order_relaxed))
            function(entry.second);
        ResetTable();
    }

    void ClearTable()
    {
        WriterScope lock(*this);
        ResetTable();
    }

    size_t GetBucketCount() const { return m_Table.load(std::memory_order_acquire)->bucket_count(); }
    size_t GetEntryCount() const { return m_Table.load(std::memory_order_acquire)->size(); }
    // The table readers probe now (for tests of the replacement).
    const Table* GetCurrentTable() const { return m_Table.load(std::memory_order_acquire); }

private:
    // The smallest power of two, at least 32, whose half exceeds the entries plus one.
    static size_t GrownBucketCount(size_t entries)
    {
        size_t buckets = kGfxDoubleCacheInitialBuckets;
        while (buckets / 2 <= entries + 1)
            buckets *= 2;
        return buckets;
    }

    static Table* NewTable(size_t buckets)
    {
        // Room for buckets / 2 - 1 entries is exactly the given bucket count.
        Table* table = KESTU_NEW(Table, MemLabelIdentifier::GfxDevice, buckets / 2 - 1);
        table->set_empty_key(Generator::Empty());
        table->set_deleted_key(Generator::Deleted());
        table->min_load_factor(0.0f);
        return table;
    }

    // Only while no reader runs (clearing happens when the device goes): the old table is freed
    // at once.
    void ResetTable()
    {
        Table* old = m_Table.load(std::memory_order_relaxed);
        m_Table.store(NewTable(kGfxDoubleCacheInitialBuckets), std::memory_order_release);
        KESTU_DELETE(old, MemLabelIdentifier::GfxDevice);
    }

    std::atomic<Table*> m_Table;
    Mutex m_WriterMutex;
    ReadWriteLock m_ReadWriteLock;
};
