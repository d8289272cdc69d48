#include "Kits/ObjC/Class.h"
#include <execinfo.h>
#include <memory>
#include <mutex>

namespace kits::objc
{
namespace
{
struct Registry
{
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<Class>, std::less<>> classes;
};

Registry& GetRegistry()
{
    static Registry* const s_Registry = new Registry(); // outlives every static destructor
    return *s_Registry;
}
}

Class::Class(const char* name, Class* superclass, Factory factory)
    : m_Name(name)
    , m_Superclass(superclass)
    , m_Factory(factory)
{
}

bool Class::isSubclassOfClass(const Class* other) const
{
    for (const Class* cls = this; cls != nullptr; cls = cls->m_Superclass)
    {
        if (cls == other)
            return true;
    }
    return false;
}

Ref<Object> Class::createInstance() const
{
    return m_Factory != nullptr ? Adopt(m_Factory()) : Ref<Object>();
}

bool Class::addMethod(const char* selector, std::any implementation, AvailabilityTest availability)
{
    auto it = m_Methods.find(selector);
    if (it == m_Methods.end())
    {
        m_Methods.emplace(selector, Method{std::move(implementation), availability, {}});
        return true;
    }
    // A method the simulated system lacks can be added at run time, as on a system without it;
    // the added one answers while the original is unavailable.
    Method& method = it->second;
    if (method.availability == nullptr || method.availability() || method.added.has_value())
        return false;
    method.added = std::move(implementation);
    return true;
}

void Class::replaceMethod(const char* selector, std::any implementation)
{
    m_Methods[selector] = Method{std::move(implementation), nullptr, {}};
}

void Class::removeMethod(const char* selector)
{
    auto it = m_Methods.find(selector);
    if (it == m_Methods.end())
        return;
    if (it->second.added.has_value())
        it->second.added.reset();
    else
        m_Methods.erase(it);
}

const std::any* Class::findMethod(const char* selector) const
{
    for (const Class* cls = this; cls != nullptr; cls = cls->m_Superclass)
    {
        auto it = cls->m_Methods.find(selector);
        if (it == cls->m_Methods.end())
            continue;
        if (it->second.availability == nullptr || it->second.availability())
            return &it->second.implementation;
        if (it->second.added.has_value())
            return &it->second.added;
    }
    return nullptr;
}

void Class::setClassMethod(const char* selector, std::any implementation)
{
    m_ClassMethods[selector] = std::move(implementation);
}

void Class::removeClassMethod(const char* selector)
{
    auto it = m_ClassMethods.find(selector);
    if (it != m_ClassMethods.end())
        m_ClassMethods.erase(it);
}

const std::any* Class::findClassMethod(const char* selector) const
{
    for (const Class* cls = this; cls != nullptr; cls = cls->m_Superclass)
    {
        auto it = cls->m_ClassMethods.find(selector);
        if (it != cls->m_ClassMethods.end())
            return &it->second;
    }
    return nullptr;
}

void Class::addProtocol(const char* protocol)
{
    if (protocol != nullptr && !conformsToProtocol(protocol))
        m_Protocols.emplace_back(protocol);
}

bool Class::conformsToProtocol(const char* protocol) const
{
    if (protocol == nullptr)
        return false;
    for (const Class* cls = this; cls != nullptr; cls = cls->m_Superclass)
    {
        for (const std::string& adopted : cls->m_Protocols)
        {
            if (adopted == protocol)
                return true;
        }
    }
    return false;
}

Class* RegisterClass(const char* name, Class* superclass, Factory factory, void (*setup)(Class*))
{
    Registry& registry = GetRegistry();
    Class* cls;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto it = registry.classes.find(name);
        if (it != registry.classes.end())
            return it->second.get();
        cls = registry.classes.emplace(name, std::make_unique<Class>(name, superclass, factory)).first->second.get();
    }
    if (setup != nullptr)
        setup(cls);
    return cls;
}

Class* NSClassFromString(const char* name)
{
    if (name == nullptr)
        return nullptr;
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.classes.find(name);
    return it != registry.classes.end() && it->second->isAvailable() ? it->second.get() : nullptr;
}

std::vector<std::string> RegisteredClassNames()
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    std::vector<std::string> names;
    for (const auto& entry : registry.classes)
        names.push_back(entry.first);
    return names;
}

void RaiseUnrecognizedSelector(const Object* receiver, const char* selector)
{
    char reason[512];
    if (receiver != nullptr)
        snprintf(reason, sizeof(reason), "-[%s %s]: unrecognized selector sent to instance %p", receiver->getClass()->name(), selector, static_cast<const void*>(receiver));
    else
        snprintf(reason, sizeof(reason), "+%s: unrecognized selector sent to class", selector);
    throw NSException(NSInvalidArgumentException, reason);
}
}

const char* const NSInvalidArgumentException = "NSInvalidArgumentException";
const char* const NSInternalInconsistencyException = "NSInternalInconsistencyException";

NSException::NSException(std::string name, std::string reason)
    : m_Name(std::move(name))
    , m_Reason(std::move(reason))
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    for (int i = 0; i < count; ++i)
        m_CallStackSymbols.push_back(symbols != nullptr ? symbols[i] : "");
    free(symbols);
}
