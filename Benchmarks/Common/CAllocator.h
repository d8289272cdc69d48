#pragma once
// What an anchor allocates comes from the C library's allocator, never from the engine's global
// operator new (which every benchmark executable links): CAllocator for the standard
// containers and strings, CNew/CDelete for single objects.
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Kestu::Bench
{
template<class T>
struct CAllocator
{
    using value_type = T;
    CAllocator() = default;
    template<class U>
    CAllocator(const CAllocator<U>&) {}
    T* allocate(size_t count)
    {
        void* block = std::malloc(count * sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { std::free(block); }
    template<class U>
    bool operator==(const CAllocator<U>&) const { return true; }
    template<class U>
    bool operator!=(const CAllocator<U>&) const { return false; }
};

using CString = std::basic_string<char, std::char_traits<char>, CAllocator<char>>;
// The standard library hashes only its own string type: the same hash over the characters.
struct CStringHash
{
    size_t operator()(const CString& text) const { return std::hash<std::string_view>()(std::string_view(text.data(), text.size())); }
};
template<class T>
using CVector = std::vector<T, CAllocator<T>>;
template<class K, class V, class Less = std::less<K>>
using CMap = std::map<K, V, Less, CAllocator<std::pair<const K, V>>>;
template<class K, class Less = std::less<K>>
using CSet = std::set<K, Less, CAllocator<K>>;
template<class K, class V, class Hash = std::hash<K>, class Equal = std::equal_to<K>>
using CUnorderedMap = std::unordered_map<K, V, Hash, Equal, CAllocator<std::pair<const K, V>>>;
template<class K, class Hash = std::hash<K>, class Equal = std::equal_to<K>>
using CUnorderedSet = std::unordered_set<K, Hash, Equal, CAllocator<K>>;

// new and delete on malloc and free.
template<class T, class... Args>
T* CNew(Args&&... args)
{
    void* block = std::malloc(sizeof(T));
    if (block == nullptr)
        throw std::bad_alloc();
    return new (block) T(std::forward<Args>(args)...);
}

template<class T>
void CDelete(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    std::free(object);
}
} // namespace Kestu::Bench
