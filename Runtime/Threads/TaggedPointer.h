// A pointer and a tag counter read and written together with a 16-byte compare-and-swap
// (cmpxchg16b, -mcx16). Bumping the tag on every change makes a stale compare fail even when
// the same pointer came back (ABA), which a plain pointer compare-and-swap cannot see on x86-64.
#pragma once
#include <cstdint>

#if defined(__SANITIZE_THREAD__)
#define KESTU_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KESTU_TSAN 1
#endif
#endif

#if defined(KESTU_TSAN)
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
// Optimistic reads of nodes another thread may be recycling; a later compare-and-swap throws
// the values away when they were stale.
#define KESTU_OPTIMISTIC_READS_BEGIN() AnnotateIgnoreReadsBegin(__FILE__, __LINE__)
#define KESTU_OPTIMISTIC_READS_END() AnnotateIgnoreReadsEnd(__FILE__, __LINE__)
#else
#define KESTU_OPTIMISTIC_READS_BEGIN() do {} while (0)
#define KESTU_OPTIMISTIC_READS_END() do {} while (0)
#endif

class alignas(16) TaggedPointer
{
public:
    struct Value
    {
        void* pointer;
        uint64_t tag;
        bool operator==(const Value& other) const { return pointer == other.pointer && tag == other.tag; }
    };

    TaggedPointer() : m_Word(0) {}
    TaggedPointer(const TaggedPointer&) = delete;
    TaggedPointer& operator=(const TaggedPointer&) = delete;

    // Null pointer, tag 0.
    void Clear() { Store(nullptr, 0); }

    void* LoadPointer() const { return reinterpret_cast<void*>(__atomic_load_n(&Halves()[0], __ATOMIC_ACQUIRE)); }
    uint64_t LoadTag() const { return __atomic_load_n(&Halves()[1], __ATOMIC_ACQUIRE); }

    // Both words from one instant (acquire).
    Value Load() const
    {
        // The halves may be torn; the compare-and-swap hands back the real pair either way
        // (and writes it back unchanged when the guess was right).
        const Value guess = {LoadPointer(), LoadTag()};
        return Unpack(__sync_val_compare_and_swap(&m_Word, Pack(guess), Pack(guess)));
    }

    void Store(void* pointer, uint64_t tag)
    {
        Value observed = {LoadPointer(), LoadTag()};
        while (!CompareExchange(observed, Value{pointer, tag}))
        {
        }
    }

    // Replaces the pointer and keeps the tag, with a plain store: only for a pair no other
    // thread changes meanwhile.
    void StorePointer(void* pointer)
    {
        __atomic_store_n(&const_cast<AliasedHalf*>(Halves())[0], reinterpret_cast<uintptr_t>(pointer), __ATOMIC_RELEASE);
    }

    // Both words at once. On failure `expected` receives the pair that was there.
    bool CompareExchange(Value& expected, Value desired)
    {
        const unsigned __int128 wanted = Pack(expected);
        const unsigned __int128 previous = __sync_val_compare_and_swap(&m_Word, wanted, Pack(desired));
        if (previous == wanted)
            return true;
        expected = Unpack(previous);
        return false;
    }

    // Stores null with the given tag; returns the old pair.
    Value ExchangeWithNull(uint64_t tag)
    {
        Value observed = {LoadPointer(), LoadTag()};
        while (!CompareExchange(observed, Value{nullptr, tag}))
        {
        }
        return observed;
    }

    // Replaces the pointer when the pair is still (expected, tag); the tag stays.
    bool CompareAndSwapPointer(void* expected, void* desired, uint64_t tag)
    {
        Value observed = {expected, tag};
        return CompareExchange(observed, Value{desired, tag});
    }

    // When the pair equals (pointer, tag): stores null with tag + 1 and returns pointer.
    // Otherwise returns null.
    void* Detach(void* pointer, uint64_t tag)
    {
        Value observed = {pointer, tag};
        return CompareExchange(observed, Value{nullptr, tag + 1}) ? pointer : nullptr;
    }

private:
    static unsigned __int128 Pack(Value value)
    {
        return (static_cast<unsigned __int128>(value.tag) << 64) | reinterpret_cast<uintptr_t>(value.pointer);
    }
    static Value Unpack(unsigned __int128 word)
    {
        return Value{reinterpret_cast<void*>(static_cast<uintptr_t>(word)), static_cast<uint64_t>(word >> 64)};
    }
    typedef uint64_t __attribute__((may_alias)) AliasedHalf;
    const AliasedHalf* Halves() const { return reinterpret_cast<const AliasedHalf*>(&m_Word); }

    // Pointer in the low eight bytes, tag in the high eight (little-endian word). Mutable:
    // a 16-byte load is itself a compare-and-swap.
    mutable unsigned __int128 m_Word;
};

static_assert(sizeof(TaggedPointer) == 16, "tagged pointer pairs are one 16-byte word");
