// HashMap: the engine's open-addressing table. One flat array of buckets {marker, key, value};
// the marker caches the key's hash with its two low bits cleared, so it never equals the empty
// (0xFFFFFFFF) or deleted (0xFFFFFFFE) marks. Triangular probing over a power-of-two table; an
// empty map points at one shared read-only bucket and allocates nothing. Not thread-safe.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

// The bucket every empty map points at: its marker reads empty. Never written.
extern const uint32_t kHashMapEmptyBucket[];

// XXH32 of the characters with the seed of string keys.
uint32_t HashMapStringHash(const char* data, size_t length);

// Robert Jenkins' 32-bit integer hash.
inline uint32_t HashMapIntegerHash(uint32_t a)
{
    a = (a + 0x7ed55d16u) + (a << 12);
    a = (a ^ 0xc761c23cu) ^ (a >> 19);
    a = (a + 0x165667b1u) + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = (a + 0xfd7046c5u) + (a << 3);
    a = (a ^ 0xb55a4f09u) ^ (a >> 16);
    return a;
}

inline uint32_t HashMapPointerHash(const void* p)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) * 0x106689d45497fdb5ull);
}

// Default hash by key type; other keys name their own functor.
template<typename Key>
struct DefaultHashFunctor;

template<> struct DefaultHashFunctor<int32_t>
{
    uint32_t operator()(int32_t key) const { return HashMapIntegerHash(static_cast<uint32_t>(key)); }
};

template<> struct DefaultHashFunctor<uint32_t>
{
    uint32_t operator()(uint32_t key) const { return HashMapIntegerHash(key); }
};

// For 64-bit keys that are themselves hashes: the high half is the bucket hash. Named rather
// than the default for 64-bit integers, whose small values would all share one bucket.
struct Hash64HighBitsFunctor
{
    uint32_t operator()(uint64_t key) const { return static_cast<uint32_t>(key >> 32); }
};

template<typename T> struct DefaultHashFunctor<T*>
{
    uint32_t operator()(const T* key) const { return HashMapPointerHash(key); }
};

// Strings: anything with data() as characters and size().
template<typename S>
    requires std::is_convertible_v<decltype(std::declval<const S&>().data()), const char*>
          && std::is_convertible_v<decltype(std::declval<const S&>().size()), size_t>
struct DefaultHashFunctor<S>
{
    uint32_t operator()(const S& key) const { return HashMapStringHash(key.data(), key.size()); }
};

template<typename Key>
struct DefaultEqualFunctor
{
    bool operator()(const Key& a, const Key& b) const { return a == b; }
};

template<typename Key, typename Value>
struct HashMapBucket
{
    uint32_t marker;
    Key key;
    Value value;
};

template<typename Key, typename Value, typename Hash = DefaultHashFunctor<Key>, typename Equal = DefaultEqualFunctor<Key> >
class HashMap
{
public:
    typedef HashMapBucket<Key, Value> Bucket;

    static constexpr uint32_t kEmptyMarker = 0xFFFFFFFFu;
    static constexpr uint32_t kDeletedMarker = 0xFFFFFFFEu;
    static constexpr uint32_t kMinBucketCount = 64;
    // The mask is kept scaled by the largest power of two dividing the bucket size.
    static constexpr uint32_t kUnit = static_cast<uint32_t>(sizeof(Bucket) & (~sizeof(Bucket) + 1));
    static constexpr uint32_t kShift = static_cast<uint32_t>(__builtin_ctz(kUnit));
    static constexpr size_t kBucketAlignment = alignof(Bucket) <= 4 ? 4 : (alignof(Bucket) <= 8 ? 8 : alignof(Bucket));
    static_assert(kUnit >= 4, "the marker's low bits must never choose a bucket");
    static_assert(sizeof(Bucket) <= 128 && alignof(Bucket) <= 64, "the shared empty bucket fits buckets up to 128 bytes");

    template<bool IsConst>
    class Iterator
    {
    public:
        typedef typename std::conditional<IsConst, const Bucket, Bucket>::type BucketType;

        Iterator() : m_Bucket(nullptr), m_End(nullptr) {}
        Iterator(BucketType* bucket, BucketType* end) : m_Bucket(bucket), m_End(end) {}
        operator Iterator<true>() const { return Iterator<true>(m_Bucket, m_End); }

        BucketType& operator*() const { return *m_Bucket; }
        BucketType* operator->() const { return m_Bucket; }
        Iterator& operator++()
        {
            ++m_Bucket;
            SkipUnused();
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_Bucket == other.m_Bucket; }
        bool operator!=(const Iterator& other) const { return m_Bucket != other.m_Bucket; }

        void SkipUnused()
        {
            while (m_Bucket != m_End && m_Bucket->marker >= kDeletedMarker)
                ++m_Bucket;
        }

    private:
        BucketType* m_Bucket;
        BucketType* m_End;
    };
    typedef Iterator<false> iterator;
    typedef Iterator<true> const_iterator;

    explicit HashMap(MemLabelId label = MemLabelIdentifier::HashMap)
        : m_Buckets(SharedEmptyBucket()), m_Mask(0), m_Size(0), m_Free(0), m_Label(label)
    {
    }

    // Pre-sized: the smallest power of two of at least 64 and at least bucketCount buckets, so
    // that a map known to grow large is not rehashed on the way.
    HashMap(uint32_t bucketCount, MemLabelId label)
        : HashMap(label)
    {
        uint64_t count = kMinBucketCount;
        while (count < bucketCount)
            count <<= 1;
        Resize(count);
    }

    HashMap(HashMap&& other) noexcept
        : m_Buckets(other.m_Buckets), m_Mask(other.m_Mask), m_Size(other.m_Size), m_Free(other.m_Free), m_Label(other.m_Label)
    {
        other.m_Buckets = SharedEmptyBucket();
        other.m_Mask = 0;
        other.m_Size = 0;
        other.m_Free = 0;
    }

    // The storage and its label travel together.
    HashMap& operator=(HashMap&& other) noexcept
    {
        if (this != &other)
        {
            Clear();
            swap(other);
        }
        return *this;
    }

    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;

    ~HashMap() { ReleaseStorage(); }

    void swap(HashMap& other) noexcept
    {
        std::swap(m_Buckets, other.m_Buckets);
        std::swap(m_Mask, other.m_Mask);
        std::swap(m_Size, other.m_Size);
        std::swap(m_Free, other.m_Free);
        std::swap(m_Label, other.m_Label);
    }

    iterator begin() { iterator it(m_Buckets, BucketsEnd()); it.SkipUnused(); return it; }
    iterator end() { return iterator(BucketsEnd(), BucketsEnd()); }
    const_iterator begin() const { const_iterator it(m_Buckets, BucketsEnd()); it.SkipUnused(); return it; }
    const_iterator end() const { return const_iterator(BucketsEnd(), BucketsEnd()); }

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    // 0 while the map shares the empty bucket.
    uint32_t GetBucketCount() const { return IsSharedEmpty() ? 0 : BucketCount(); }
    uint32_t GetFreeCount() const { return m_Free; }
    MemLabelId GetLabel() const { return m_Label; }

    iterator Find(const Key& key) { return iterator(Lookup(key, MarkerOf(key)), BucketsEnd()); }
    // Asks the cache for the bucket a lookup of the key starts at (no effect on the table).
    void PrefetchBucket(const Key& key) const { __builtin_prefetch(BucketAt(MarkerOf(key) & m_Mask)); }
    const_iterator Find(const Key& key) const { return const_iterator(Lookup(key, MarkerOf(key)), BucketsEnd()); }
    // The value of key, or null when absent: spares building and comparing an iterator.
    Value* FindValue(const Key& key)
    {
        Bucket* b = Probe(key, MarkerOf(key));
        return b != nullptr ? &b->value : nullptr;
    }
    const Value* FindValue(const Key& key) const
    {
        const Bucket* b = Probe(key, MarkerOf(key));
        return b != nullptr ? &b->value : nullptr;
    }

    // An existing entry keeps its value. The table may grow even when the key is present.
    std::pair<iterator, bool> Insert(const Key& key, const Value& value)
    {
        if (m_Free == 0 && (InTable(&key) || InTable(&value)))
        {
            // The arguments live in buckets that the resize is about to move.
            const Key keyCopy(key);
            const Value valueCopy(value);
            return Insert(keyCopy, valueCopy);
        }
        GrowIfFull();
        const uint32_t marker = MarkerOf(key);
        uint32_t pos = marker & m_Mask;
        Bucket* deleted = nullptr;
        for (uint32_t step = kUnit;; step += kUnit)
        {
            Bucket* b = BucketAt(pos);
            if (b->marker == marker && m_Equal(b->key, key))
                return std::make_pair(iterator(b, BucketsEnd()), false);
            if (b->marker == kDeletedMarker)
            {
                if (deleted == nullptr)
                    deleted = b;
            }
            else if (b->marker == kEmptyMarker)
            {
                if (deleted != nullptr)
                    b = deleted;
                else
                    --m_Free;
                Construct(b, marker, key, value);
                return std::make_pair(iterator(b, BucketsEnd()), true);
            }
            pos = (pos + step) & m_Mask;
        }
    }

    // The value of key, created with a default value when absent.
    Value& FindOrInsert(const Key& key)
    {
        const uint32_t marker = MarkerOf(key);
        Bucket* found = Lookup(key, marker);
        if (found != BucketsEnd())
            return found->value;
        if (m_Free == 0 && InTable(&key))
        {
            const Key keyCopy(key);
            return FindOrInsert(keyCopy);
        }
        GrowIfFull();
        uint32_t pos = marker & m_Mask;
        for (uint32_t step = kUnit;; step += kUnit)
        {
            Bucket* b = BucketAt(pos);
            if (b->marker >= kDeletedMarker)
            {
                if (b->marker == kEmptyMarker)
                    --m_Free;
                Construct(b, marker, key, Value());
                return b->value;
            }
            pos = (pos + step) & m_Mask;
        }
    }

    Value& operator[](const Key& key) { return FindOrInsert(key); }

    // Marks the bucket deleted; nothing moves and the table never shrinks here.
    bool Erase(const Key& key)
    {
        Bucket* b = Lookup(key, MarkerOf(key));
        if (b == BucketsEnd())
            return false;
        Destroy(b);
        b->marker = kDeletedMarker;
        --m_Size;
        return true;
    }

    // The same for an entry already found: spares the second probe.
    void Erase(iterator it)
    {
        Bucket* b = &*it;
        Destroy(b);
        b->marker = kDeletedMarker;
        --m_Size;
    }

    // Moves the entries into a table of count buckets (a power of two, at least 64, more than
    // 1.5 x the entries): what a growth or a shrink does, also asked for directly.
    __attribute__((noinline)) void Resize(uint64_t count)
    {
        // The scaled mask must fit 32 bits.
        if ((count - 1) * kUnit > 0xFFFFFFFFull)
        {
            ErrorString("HashMap cannot grow: the bucket count exceeds the table's limit");
            RequestProcessExit(1);
            return;
        }
        const uint32_t newCount = static_cast<uint32_t>(count);
        Bucket* buckets = static_cast<Bucket*>(AllocateMemory(static_cast<size_t>(newCount) * sizeof(Bucket), m_Label, kBucketAlignment, __FILE__, __LINE__));
        // Every byte set: each marker reads empty. One fill, not a store per bucket; what an empty
        // bucket's key and value hold is never read.
        memset(static_cast<void*>(buckets), 0xFF, static_cast<size_t>(newCount) * sizeof(Bucket));
        const uint32_t mask = (newCount - 1) * kUnit;

        if (!IsSharedEmpty())
        {
            for (Bucket* src = m_Buckets, *e = BucketsEnd(); src != e; ++src)
            {
                if (src->marker >= kDeletedMarker)
                    continue;
                uint32_t pos = src->marker & mask;
                for (uint32_t step = kUnit; buckets[pos >> kShift].marker != kEmptyMarker; step += kUnit)
                    pos = (pos + step) & mask;
                Relocate(buckets + (pos >> kShift), src);
            }
            FreeMemory(m_Buckets, m_Label);
        }
        m_Buckets = buckets;
        m_Mask = mask;
        m_Free = static_cast<uint32_t>((2ull * newCount) / 3 - m_Size);
    }

    // Frees the buckets and returns to the shared empty bucket; the label stays.
    void Clear()
    {
        ReleaseStorage();
        m_Buckets = SharedEmptyBucket();
        m_Mask = 0;
        m_Size = 0;
        m_Free = 0;
    }

private:
    static Bucket* SharedEmptyBucket()
    {
        return reinterpret_cast<Bucket*>(const_cast<uint32_t*>(kHashMapEmptyBucket));
    }
    bool IsSharedEmpty() const { return m_Buckets == SharedEmptyBucket(); }
    uint32_t BucketCount() const { return (m_Mask >> kShift) + 1; }
    // pos is always a multiple of kUnit, so this is m_Buckets + (pos >> kShift) without the shift.
    Bucket* BucketAt(uint32_t pos) const
    {
        return reinterpret_cast<Bucket*>(reinterpret_cast<char*>(m_Buckets) + size_t(pos) * (sizeof(Bucket) / kUnit));
    }
    Bucket* BucketsEnd() const { return m_Buckets + BucketCount(); }
    uint32_t MarkerOf(const Key& key) const { return m_Hash(key) & ~3u; }
    bool InTable(const void* p) const
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        return at >= reinterpret_cast<uintptr_t>(m_Buckets) && at < reinterpret_cast<uintptr_t>(BucketsEnd());
    }

    // Stops at a match or an empty bucket (null); deleted buckets are passed over.
    Bucket* Probe(const Key& key, uint32_t marker) const
    {
        uint32_t pos = marker & m_Mask;
        for (uint32_t step = kUnit;; step += kUnit)
        {
            Bucket* b = BucketAt(pos);
            if (b->marker == marker && m_Equal(b->key, key))
                return b;
            if (b->marker == kEmptyMarker)
                return nullptr;
            pos = (pos + step) & m_Mask;
        }
    }

    // The same with the end bucket for a miss.
    Bucket* Lookup(const Key& key, uint32_t marker) const
    {
        Bucket* b = Probe(key, marker);
        return b != nullptr ? b : BucketsEnd();
    }

    void Construct(Bucket* b, uint32_t marker, const Key& key, const Value& value)
    {
        b->marker = marker;
        new (static_cast<void*>(&b->key)) Key(key);
        new (static_cast<void*>(&b->value)) Value(value);
        ++m_Size;
    }

    static void Destroy(Bucket* b)
    {
        if constexpr (!std::is_trivially_destructible_v<Key>)
            b->key.~Key();
        if constexpr (!std::is_trivially_destructible_v<Value>)
            b->value.~Value();
    }

    void ReleaseStorage()
    {
        if (IsSharedEmpty())
            return;
        if constexpr (!std::is_trivially_destructible_v<Key> || !std::is_trivially_destructible_v<Value>)
        {
            for (Bucket* b = m_Buckets, *e = BucketsEnd(); b != e; ++b)
                if (b->marker < kDeletedMarker)
                    Destroy(b);
        }
        FreeMemory(m_Buckets, m_Label);
    }

    // Runs before an insertion when no never-used bucket may be filled any more. A table
    // clogged with deleted buckets is rehashed at the same or half the size instead of grown.
    void GrowIfFull()
    {
        if (m_Free != 0)
            return;
        if (IsSharedEmpty())
        {
            Resize(kMinBucketCount);
            return;
        }
        const uint64_t n = BucketCount();
        const uint64_t live2 = 2ull * m_Size;
        uint64_t count;
        if (live2 < (2 * n) / 3)
        {
            count = (n / 3 >= live2) ? n / 2 : n;
            if (count < kMinBucketCount)
                count = kMinBucketCount;
        }
        else
            count = 2 * n;
        Resize(count);
    }

    static void Relocate(Bucket* dst, Bucket* src)
    {
        if constexpr (std::is_trivially_copyable_v<Key> && std::is_trivially_copyable_v<Value>)
            *dst = *src;
        else
        {
            dst->marker = src->marker;
            new (static_cast<void*>(&dst->key)) Key(static_cast<Key&&>(src->key));
            new (static_cast<void*>(&dst->value)) Value(static_cast<Value&&>(src->value));
            Destroy(src);
        }
    }

    Bucket* m_Buckets;
    uint32_t m_Mask; // (bucket count - 1) * kUnit
    uint32_t m_Size;
    uint32_t m_Free; // never-used buckets that may still be filled before a resize
    MemLabelId m_Label;
    [[no_unique_address]] Hash m_Hash;
    [[no_unique_address]] Equal m_Equal;
};
