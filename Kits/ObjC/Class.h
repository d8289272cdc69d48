// Classes of the object model: a registry by name (NSClassFromString), the superclass chain,
// factories for classes named at run time, per-class selector tables and the protocols a class
// adopts. A class answers a
// selector when it or a superclass has a method for it; methods are added when the class is
// registered or later at run time (class_addMethod), and class methods can be replaced.
//
// A method is a typed callable, std::function<R(Object*, Args...)> for instance methods and
// std::function<R(Class*, Args...)> for class methods; objc_msgSend calls it by selector with
// the same types. Registration happens during static initialisation and at run time on the
// main thread; lookups may come from any thread once registration is done.
//
// A class may be unavailable on the simulated system (its availability test answers false):
// NSClassFromString then answers null, as for a class the system does not have.
#pragma once
#include <any>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>
#include "Kits/ObjC/Exception.h"
#include "Kits/ObjC/Object.h"

namespace kits::objc
{
typedef Object* (*Factory)();
typedef bool (*AvailabilityTest)();

class Class
{
public:
    Class(const char* name, Class* superclass, Factory factory);

    const char* name() const { return m_Name.c_str(); }
    Class* superclass() const { return m_Superclass; }
    bool isSubclassOfClass(const Class* other) const;

    bool isAvailable() const { return m_Availability == nullptr || m_Availability(); }
    void setAvailability(AvailabilityTest test) { m_Availability = test; }

    // A new instance (alloc + init) through the factory; null for classes without one.
    Ref<Object> createInstance() const;

    // False (and nothing changes) when the class itself already has the selector. A method
    // with an availability test exists only while the test answers true; while it does not,
    // a method of the same selector can be added and answers in its place.
    bool addMethod(const char* selector, std::any implementation, AvailabilityTest availability = nullptr);
    void replaceMethod(const char* selector, std::any implementation);
    void removeMethod(const char* selector);
    // The method of this class or the nearest superclass that has one.
    const std::any* findMethod(const char* selector) const;
    bool instancesRespondToSelector(const char* selector) const { return findMethod(selector) != nullptr; }

    void setClassMethod(const char* selector, std::any implementation);
    void removeClassMethod(const char* selector);
    const std::any* findClassMethod(const char* selector) const;
    bool respondsToSelector(const char* selector) const { return findClassMethod(selector) != nullptr; }

    // Protocols by name (class_addProtocol); a class conforms to its own and its superclasses'.
    void addProtocol(const char* protocol);
    bool conformsToProtocol(const char* protocol) const;

private:
    std::string m_Name;
    Class* m_Superclass;
    Factory m_Factory;
    AvailabilityTest m_Availability = nullptr;
    struct Method
    {
        std::any implementation;
        AvailabilityTest availability;
        // Added at run time while the original was unavailable (class_addMethod).
        std::any added;
    };
    std::map<std::string, Method, std::less<>> m_Methods;
    std::map<std::string, std::any, std::less<>> m_ClassMethods;
    std::vector<std::string> m_Protocols;
};

// Registers a class once under its name; a second registration of the name answers the first
// class. The setup function (optional) adds methods and the availability test.
Class* RegisterClass(const char* name, Class* superclass, Factory factory, void (*setup)(Class*) = nullptr);
// The registered class of that name, or null (also while it is unavailable).
Class* NSClassFromString(const char* name);
// Every registered class's name, in name order.
std::vector<std::string> RegisteredClassNames();

template<typename T>
Factory FactoryOf()
{
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        return []() -> Object* { return new T(); };
    else
        return nullptr;
}

// Object arguments travel as Object* (the platform's id): a method taking NSNotification* is
// called by a sender passing any object pointer. Other argument types must match exactly.
template<typename T>
struct IdArgument
{
    using type = T;
    static T from(T value) { return value; }
};
template<typename T>
    requires std::is_convertible_v<T*, Object*>
struct IdArgument<T*>
{
    using type = Object*;
    static T* from(Object* value) { return static_cast<T*>(value); }
};

// Adds an instance method; false when the class already has one of that selector.
template<typename R, typename... A>
bool class_addMethod(Class* cls, const char* selector, std::function<R(Object*, A...)> implementation, AvailabilityTest availability = nullptr)
{
    if (cls == nullptr)
        return false;
    std::function<R(Object*, typename IdArgument<A>::type...)> stored = [implementation = std::move(implementation)](Object* self, typename IdArgument<A>::type... arguments) {
        return implementation(self, IdArgument<A>::from(arguments)...);
    };
    return cls->addMethod(selector, std::any(std::move(stored)), availability);
}

// Raised for a selector the receiver does not answer or answers with other types.
[[noreturn]] void RaiseUnrecognizedSelector(const Object* receiver, const char* selector);

// Calls the receiver's method of the selector; a null receiver answers a zero value.
template<typename R, typename... A>
R objc_msgSend(Object* receiver, const char* selector, A... args)
{
    if (receiver == nullptr)
        return R();
    const std::any* method = receiver->getClass()->findMethod(selector);
    const auto* function = method ? std::any_cast<std::function<R(Object*, typename IdArgument<A>::type...)>>(method) : nullptr;
    if (function == nullptr)
        RaiseUnrecognizedSelector(receiver, selector);
    return (*function)(receiver, args...);
}

// Calls a class method of the selector (looked up through the superclasses).
template<typename R, typename... A>
R objc_msgSendClass(Class* receiver, const char* selector, A... args)
{
    if (receiver == nullptr)
        return R();
    const std::any* method = receiver->findClassMethod(selector);
    const auto* function = method ? std::any_cast<std::function<R(Class*, A...)>>(method) : nullptr;
    if (function == nullptr)
        RaiseUnrecognizedSelector(nullptr, selector);
    return (*function)(receiver, args...);
}
}

// Inside the class body: the class record of the C++ class.
#define KITS_OBJC_CLASS(Name, Super)                                                   \
public:                                                                                \
    using SuperclassType = Super;                                                      \
    static ::kits::objc::Class* staticClass();                                         \
    ::kits::objc::Class* getClass() const override { return staticClass(); }          \
                                                                                       \
private:

#define KITS_OBJC_CONCAT_(a, b) a##b
#define KITS_OBJC_CONCAT(a, b) KITS_OBJC_CONCAT_(a, b)

// In the class's source file, in its namespace: registers it (at static initialisation) under
// its unqualified name. Setup is a function void(kits::objc::Class*) or nullptr.
#define KITS_OBJC_IMPLEMENT_CLASS(Name, Setup)                                                      \
    ::kits::objc::Class* Name::staticClass()                                                        \
    {                                                                                               \
        static ::kits::objc::Class* const s_Class = ::kits::objc::RegisterClass(                    \
            #Name, SuperclassType::staticClass(), ::kits::objc::FactoryOf<Name>(), Setup);          \
        return s_Class;                                                                             \
    }                                                                                               \
    namespace                                                                                       \
    {                                                                                               \
    ::kits::objc::Class* const KITS_OBJC_CONCAT(s_RegisteredClass, Name) = Name::staticClass();     \
    }
