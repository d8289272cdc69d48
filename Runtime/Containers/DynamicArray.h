// dynamic_array: the engine's growable, labelled array. Elements move by byte copies, so the
// element type must be relocatable by memcpy (plain data, engine strings). The lowest bit of
// the capacity word marks storage the array does not own (wrapped outside memory): that storage
// is never freed or reallocated, and the first growth copies the elements into owned storage.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

template<typename T, size_t Alignment = 0>
class dynamic_array
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef T& reference;
    typedef const T& const_reference;
    typedef size_t size_type;

    // Storage alignment: the element's own unless the template asks for more (16 for SIMD data).
    static constexpr size_t kAlignment = Alignment != 0 ? Alignment : alignof(T);

    dynamic_array() : m_ptr(nullptr), m_label(MemLabelIdentifier::DynamicArray), m_size(0), m_capacity(0) {}
    explicit dynamic_array(MemLabelId label) : m_ptr(nullptr), m_label(label), m_size(0), m_capacity(0) {}

    // Exactly count elements; plain elements are left unset.
    explicit dynamic_array(size_t count, MemLabelId label = MemLabelIdentifier::DynamicArray)
        : m_ptr(nullptr), m_label(label), m_size(0), m_capacity(0)
    {
        resize_uninitialized(count, true);
    }

    dynamic_array(const dynamic_array& other)
        : m_ptr(nullptr), m_label(other.m_label), m_size(0), m_capacity(0)
    {
        if (other.m_size != 0)
        {
            set_capacity(other.m_size);
            copy_construct(m_ptr, other.m_ptr, other.m_size);
            m_size = other.m_size;
        }
    }

    dynamic_array(dynamic_array&& other) noexcept
        : m_ptr(other.m_ptr), m_label(other.m_label), m_size(other.m_size), m_capacity(other.m_capacity)
    {
        other.m_ptr = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
    }

    ~dynamic_array() { release_storage(); }

    // The destination keeps its label.
    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }

    // Storage travels with its label, so it is only taken over when the labels agree (or the
    // source wraps outside memory); otherwise the elements are copied and the label kept.
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this == &other)
            return *this;
        if (m_label != other.m_label && other.owns_data())
        {
            assign(other.begin(), other.end());
            other.free_storage();
            return *this;
        }
        release_storage();
        m_ptr = other.m_ptr;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_ptr = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
        return *this;
    }

    // Element access
    T& operator[](size_t index) { Assert(index < m_size); return m_ptr[index]; }
    const T& operator[](size_t index) const { Assert(index < m_size); return m_ptr[index]; }
    T& front() { Assert(m_size != 0); return m_ptr[0]; }
    const T& front() const { Assert(m_size != 0); return m_ptr[0]; }
    T& back() { Assert(m_size != 0); return m_ptr[m_size - 1]; }
    const T& back() const { Assert(m_size != 0); return m_ptr[m_size - 1]; }
    T* data() { return m_ptr; }
    const T* data() const { return m_ptr; }

    iterator begin() { return m_ptr; }
    iterator end() { return m_ptr + m_size; }
    const_iterator begin() const { return m_ptr; }
    const_iterator end() const { return m_ptr + m_size; }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_t capacity() const { return m_capacity >> 1; }
    bool owns_data() const { return (m_capacity & 1) == 0; }
    MemLabelId get_label() const { return m_label; }

    // Appending: the first push allocates one element, later ones double the capacity.
    void push_back(const T& value)
    {
        if (m_size == capacity())
        {
            push_back_grow(value);
            return;
        }
        new (static_cast<void*>(m_ptr + m_size)) T(value);
        ++m_size;
    }

    void push_back(T&& value)
    {
        if (m_size == capacity())
        {
            T moved(static_cast<T&&>(value)); // value may live in the storage about to move
            grow_for_push();
            new (static_cast<void*>(m_ptr + m_size)) T(static_cast<T&&>(moved));
        }
        else
            new (static_cast<void*>(m_ptr + m_size)) T(static_cast<T&&>(value));
        ++m_size;
    }

    // Appends one unset element (default-constructed when the type needs it) and returns it.
    T& push_back()
    {
        if (m_size == capacity())
            grow_for_push();
        T* slot = m_ptr + m_size;
        if constexpr (!std::is_trivially_default_constructible_v<T>)
            new (static_cast<void*>(slot)) T();
        ++m_size;
        return *slot;
    }

    void pop_back()
    {
        Assert(m_size != 0);
        if (m_size == 0)
            return;
        --m_size;
        destroy_range(m_ptr + m_size, 1);
    }

    // Sizing. exact asks for exactly n elements instead of the doubling rule.
    void resize_uninitialized(size_t n, bool exact = false)
    {
        if (n > capacity())
            reallocate(n, exact);
        if (n < m_size)
            destroy_range(m_ptr + n, m_size - n);
        else if constexpr (!std::is_trivially_default_constructible_v<T>)
        {
            // Types with invariants never see unset bytes.
            for (size_t i = m_size; i < n; ++i)
                new (static_cast<void*>(m_ptr + i)) T();
        }
        m_size = n;
    }

    // Grows the size to n without constructing the new elements: for an owner that constructs
    // each of them in place itself (several threads may share the work) before anything reads or
    // destroys it. Never shrinks.
    void resize_for_overwrite(size_t n)
    {
        if (n > capacity())
            reallocate(n, false);
        if (n > m_size)
            m_size = n;
    }

    void resize_initialized(size_t n, const T& value = T(), bool exact = false)
    {
        if (n > capacity())
        {
            const T copy(value); // value may be one of our own elements
            reallocate(n, exact);
            fill_construct(m_size, n, copy);
        }
        else if (n < m_size)
            destroy_range(m_ptr + n, m_size - n);
        else
            fill_construct(m_size, n, value);
        m_size = n;
    }

    void reserve(size_t n, bool exact = false)
    {
        if (n > capacity())
            reallocate(n, exact);
    }

    // Sets the capacity to exactly n; never drops elements (n below the size keeps the size).
    void reserve_exact(size_t n)
    {
        Assert(n >= m_size);
        if (n < m_size)
            n = m_size;
        if (n == capacity() && owns_data())
            return;
        set_capacity(n);
    }

    void assign(const T* first, const T* last)
    {
        const size_t count = static_cast<size_t>(last - first);
        if (first != m_ptr && aliases(first))
        {
            // A part of ourselves: copy out first, then take the copy.
            dynamic_array copy(m_label);
            copy.assign(first, last);
            *this = static_cast<dynamic_array&&>(copy);
            return;
        }
        if (first == m_ptr && count <= m_size)
        {
            destroy_range(m_ptr + count, m_size - count);
            m_size = count;
            return;
        }
        clear();
        if (count > capacity())
            reallocate(count, true);
        copy_construct(m_ptr, first, count);
        m_size = count;
    }

    // Refers to outside elements without copying; they are never freed by the array.
    void assign_external(T* first, T* last)
    {
        release_storage();
        const size_t count = static_cast<size_t>(last - first);
        m_ptr = first;
        m_size = count;
        m_capacity = (count << 1) | 1;
    }

    void swap(dynamic_array& other) noexcept
    {
        T* ptr = m_ptr; m_ptr = other.m_ptr; other.m_ptr = ptr;
        const MemLabelId label = m_label; m_label = other.m_label; other.m_label = label;
        const size_t size = m_size; m_size = other.m_size; other.m_size = size;
        const size_t cap = m_capacity; m_capacity = other.m_capacity; other.m_capacity = cap;
    }

    // Keeps the storage.
    void clear()
    {
        destroy_range(m_ptr, m_size);
        m_size = 0;
    }

    // Clears and releases owned storage; wrapped outside memory is forgotten, never freed.
    void free_storage()
    {
        release_storage();
        m_ptr = nullptr;
        m_size = 0;
        m_capacity = 0;
    }

    iterator insert(iterator pos, const T& value) { return insert(pos, &value, &value + 1); }

    iterator insert(iterator pos, const T* first, const T* last)
    {
        const size_t index = static_cast<size_t>(pos - m_ptr);
        const size_t count = static_cast<size_t>(last - first);
        Assert(index <= m_size);
        if (count == 0)
            return m_ptr + index;
        if (aliases(first))
        {
            dynamic_array copy(first, count, m_label);
            return insert(m_ptr + index, copy.begin(), copy.end());
        }
        if (m_size + count > capacity())
            reallocate(m_size + count, false);
        memmove(static_cast<void*>(m_ptr + index + count), static_cast<const void*>(m_ptr + index), (m_size - index) * sizeof(T));
        copy_construct(m_ptr + index, first, count);
        m_size += count;
        return m_ptr + index;
    }

    iterator erase(iterator pos) { return erase(pos, pos + 1); }

    iterator erase(iterator first, iterator last)
    {
        const size_t index = static_cast<size_t>(first - m_ptr);
        const size_t count = static_cast<size_t>(last - first);
        Assert(index + count <= m_size);
        if (count == 0)
            return first;
        destroy_range(first, count);
        memmove(static_cast<void*>(first), static_cast<const void*>(last), (m_size - index - count) * sizeof(T));
        m_size -= count;
        return m_ptr + index;
    }

private:
    dynamic_array(const T* first, size_t count, MemLabelId label)
        : m_ptr(nullptr), m_label(label), m_size(0), m_capacity(0)
    {
        set_capacity(count);
        copy_construct(m_ptr, first, count);
        m_size = count;
    }

    bool aliases(const T* p) const
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        const uintptr_t base = reinterpret_cast<uintptr_t>(m_ptr);
        return m_ptr != nullptr && at >= base && at < base + m_size * sizeof(T);
    }

    // Owned elements of owning types are destroyed; wrapped outside elements never are.
    void destroy_range(T* first, size_t count)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            if (owns_data())
                for (size_t i = 0; i < count; ++i)
                    first[i].~T();
        }
    }

    static void copy_construct(T* dst, const T* src, size_t count)
    {
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (count != 0)
                memmove(static_cast<void*>(dst), static_cast<const void*>(src), count * sizeof(T));
        }
        else
        {
            for (size_t i = 0; i < count; ++i)
                new (static_cast<void*>(dst + i)) T(src[i]);
        }
    }

    void fill_construct(size_t from, size_t to, const T& value)
    {
        for (size_t i = from; i < to; ++i)
            new (static_cast<void*>(m_ptr + i)) T(value);
    }

    void release_storage()
    {
        if (m_ptr != nullptr && owns_data())
        {
            destroy_range(m_ptr, m_size);
            FreeMemory(m_ptr, m_label);
        }
    }

    // Growth rule: twice the capacity unless exact is asked for or n is larger still.
    void reallocate(size_t n, bool exact)
    {
        const size_t doubled = capacity() * 2;
        set_capacity(exact || n >= doubled ? n : doubled);
    }

    __attribute__((noinline)) void grow_for_push()
    {
        const size_t current = capacity();
        set_capacity(current == 0 ? 1 : current * 2);
    }

    __attribute__((noinline)) void push_back_grow(const T& value)
    {
        if (aliases(&value))
        {
            const size_t index = static_cast<size_t>(&value - m_ptr);
            grow_for_push();
            new (static_cast<void*>(m_ptr + m_size)) T(m_ptr[index]);
        }
        else
        {
            grow_for_push();
            new (static_cast<void*>(m_ptr + m_size)) T(value);
        }
        ++m_size;
    }

    // Moves the elements into storage of exactly newCapacity elements (newCapacity >= size).
    void set_capacity(size_t newCapacity)
    {
        if (newCapacity == 0)
        {
            free_storage();
            return;
        }
        // An overflowing request asks for everything, so the allocator fails loudly instead of
        // handing out a short block.
        const size_t bytes = newCapacity > (SIZE_MAX >> 1) / sizeof(T) ? SIZE_MAX : newCapacity * sizeof(T);
        if (!owns_data())
        {
            // The outside elements stay where they are and keep their owner: copy, never move.
            T* fresh = static_cast<T*>(AllocateMemory(bytes, m_label, kAlignment, __FILE__, __LINE__));
            copy_construct(fresh, m_ptr, m_size);
            m_ptr = fresh;
        }
        else
            m_ptr = static_cast<T*>(ReallocateMemory(m_ptr, bytes, kAlignment, m_label, AllocateOptionNone, __FILE__, __LINE__));
        m_capacity = newCapacity << 1;
    }

    T* m_ptr;
    MemLabelId m_label;
    size_t m_size;
    size_t m_capacity; // capacity << 1; bit 0 set: storage not owned
};
