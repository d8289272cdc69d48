// The object model of the platform's classes: reference-counted objects (retain, release,
// autorelease into the innermost AutoreleasePool of the thread), the Ref<T> handle that holds a
// strong reference, and messaging that treats a null receiver as the platform does: nothing
// happens and the answer is zero (msg()).
//
// Ownership follows the platform's rules: a new object starts with one reference owned by its
// creator (kits::Adopt or Ref<T>::Adopt takes it over); Ref<T> from a raw pointer retains.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <utility>

namespace kits::objc
{
class Class;

class Object
{
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Object* retain();
    void release();
    // Hands one reference to the innermost pool of this thread (leaked with a message when
    // there is none, as the platform does).
    Object* autorelease();
    int32_t retainCount() const { return m_RetainCount.load(std::memory_order_relaxed); }

    // The class record; classes declared with KITS_OBJC_CLASS override it.
    virtual Class* getClass() const;
    bool isKindOfClass(const Class* cls) const;
    bool respondsToSelector(const char* selector) const;
    virtual const char* description() const;
    // Value equality; by default an object equals only itself.
    virtual bool isEqual(const Object* other) const { return other == this; }

    // The object's recursive monitor (@synchronized), made on first use.
    std::recursive_mutex& monitor();

    static Class* staticClass();

private:
    std::atomic<int32_t> m_RetainCount;
    std::atomic<std::recursive_mutex*> m_Monitor;
};

// Holds the lock of an object's monitor for a scope; a null object locks nothing.
class Synchronized
{
public:
    explicit Synchronized(Object* object) : m_Object(object)
    {
        if (m_Object)
            m_Object->monitor().lock();
    }
    ~Synchronized()
    {
        if (m_Object)
            m_Object->monitor().unlock();
    }
    Synchronized(const Synchronized&) = delete;
    Synchronized& operator=(const Synchronized&) = delete;

private:
    Object* m_Object;
};

// Releases the objects autoreleased while it is the innermost pool of its thread.
class AutoreleasePool
{
public:
    AutoreleasePool();
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    void add(Object* object);
    static AutoreleasePool* current();

private:
    void drain();

    AutoreleasePool* m_Outer;
    Object** m_Objects;
    size_t m_Count;
    size_t m_Capacity;
};
}

namespace kits
{
// A strong reference; null is a valid value.
template<typename T>
class Ref
{
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    // Retains.
    Ref(T* object) : m_Object(object)
    {
        if (m_Object)
            m_Object->retain();
    }
    Ref(const Ref& other) : Ref(other.m_Object) {}
    Ref(Ref&& other) noexcept : m_Object(std::exchange(other.m_Object, nullptr)) {}
    template<typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}
    template<typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(Ref<U>&& other) noexcept : m_Object(other.leak()) {}
    ~Ref()
    {
        if (m_Object)
            m_Object->release();
    }
    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_Object, other.m_Object);
        return *this;
    }

    // Takes over the creator's reference without retaining.
    static Ref Adopt(T* object)
    {
        Ref ref;
        ref.m_Object = object;
        return ref;
    }

    T* get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    // Gives up the reference without releasing it.
    T* leak() { return std::exchange(m_Object, nullptr); }

    friend bool operator==(const Ref& a, const Ref& b) { return a.m_Object == b.m_Object; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.m_Object == nullptr; }

private:
    T* m_Object = nullptr;
};

// A static reference that process exit leaves held: objects kept for the life of the process
// (shared managers, default centres) call each other from their destructors, and the order in
// which exit destroys statics is none they could rely on. Assigning releases as usual.
template<typename T>
union ProcessRef
{
    constexpr ProcessRef() : ref() {}
    ~ProcessRef() {}
    Ref<T> ref;
};

template<typename T>
Ref<T> Adopt(T* object)
{
    return Ref<T>::Adopt(object);
}

// alloc + init: a new object owned by the returned reference.
template<typename T, typename... Args>
Ref<T> New(Args&&... args)
{
    return Ref<T>::Adopt(new T(std::forward<Args>(args)...));
}

// Type test and cast of the platform's isKindOfClass: the object as T, or null.
template<typename T, typename U>
T* Cast(U* object)
{
    return object != nullptr && object->isKindOfClass(T::staticClass()) ? static_cast<T*>(object) : nullptr;
}
template<typename T, typename U>
T* Cast(const Ref<U>& object)
{
    return Cast<T>(object.get());
}

// Sends a message: calls the method on the receiver, or answers a zero value when the receiver
// is null (nothing is called).
template<typename T, typename C, typename R, typename... P, typename... A>
R msg(T* receiver, R (C::*method)(P...), A&&... args)
{
    if (receiver == nullptr)
        return R();
    return (static_cast<C*>(receiver)->*method)(std::forward<A>(args)...);
}
template<typename T, typename C, typename R, typename... P, typename... A>
R msg(const T* receiver, R (C::*method)(P...) const, A&&... args)
{
    if (receiver == nullptr)
        return R();
    return (static_cast<const C*>(receiver)->*method)(std::forward<A>(args)...);
}
template<typename T, typename C, typename R, typename... P, typename... A>
R msg(const Ref<T>& receiver, R (C::*method)(P...), A&&... args)
{
    return msg(receiver.get(), method, std::forward<A>(args)...);
}
template<typename T, typename C, typename R, typename... P, typename... A>
R msg(const Ref<T>& receiver, R (C::*method)(P...) const, A&&... args)
{
    return msg(static_cast<const T*>(receiver.get()), method, std::forward<A>(args)...);
}
}
