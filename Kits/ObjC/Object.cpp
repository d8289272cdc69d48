#include "Kits/ObjC/Object.h"
#include <cstdio>
#include <cstdlib>
#include "Kits/ObjC/Class.h"

namespace kits::objc
{
namespace
{
thread_local AutoreleasePool* t_CurrentPool = nullptr;
}

Object::Object()
    : m_RetainCount(1)
    , m_Monitor(nullptr)
{
}

Object::~Object()
{
    delete m_Monitor.load();
}

Object* Object::retain()
{
    m_RetainCount.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void Object::release()
{
    if (m_RetainCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

Object* Object::autorelease()
{
    if (AutoreleasePool* pool = AutoreleasePool::current())
        pool->add(this);
    else
        fprintf(stderr, "*** %s autoreleased with no pool in place - just leaking\n", getClass()->name());
    return this;
}

Class* Object::getClass() const
{
    return staticClass();
}

bool Object::isKindOfClass(const Class* cls) const
{
    return cls != nullptr && getClass()->isSubclassOfClass(cls);
}

bool Object::respondsToSelector(const char* selector) const
{
    return selector != nullptr && getClass()->instancesRespondToSelector(selector);
}

const char* Object::description() const
{
    return getClass()->name();
}

std::recursive_mutex& Object::monitor()
{
    std::recursive_mutex* monitor = m_Monitor.load(std::memory_order_acquire);
    if (monitor == nullptr)
    {
        std::recursive_mutex* made = new std::recursive_mutex();
        if (m_Monitor.compare_exchange_strong(monitor, made, std::memory_order_acq_rel))
            monitor = made;
        else
            delete made;
    }
    return *monitor;
}

Class* Object::staticClass()
{
    static Class* const s_Class = RegisterClass("NSObject", nullptr, FactoryOf<Object>());
    return s_Class;
}

namespace
{
Class* const s_ObjectClass = Object::staticClass();
}

AutoreleasePool::AutoreleasePool()
    : m_Outer(t_CurrentPool)
    , m_Objects(nullptr)
    , m_Count(0)
    , m_Capacity(0)
{
    t_CurrentPool = this;
}

AutoreleasePool::~AutoreleasePool()
{
    drain();
    free(m_Objects);
    t_CurrentPool = m_Outer;
}

void AutoreleasePool::add(Object* object)
{
    if (m_Count == m_Capacity)
    {
        const size_t capacity = m_Capacity == 0 ? 16 : m_Capacity * 2;
        Object** grown = static_cast<Object**>(realloc(m_Objects, capacity * sizeof(Object*)));
        if (grown == nullptr)
            abort();
        m_Objects = grown;
        m_Capacity = capacity;
    }
    m_Objects[m_Count++] = object;
}

AutoreleasePool* AutoreleasePool::current()
{
    return t_CurrentPool;
}

void AutoreleasePool::drain()
{
    // Releasing may autorelease more objects into this pool: drain until it stays empty.
    while (m_Count != 0)
    {
        Object* object = m_Objects[--m_Count];
        object->release();
    }
}
}
