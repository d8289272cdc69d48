// Class records and the type registry. Every native class has one static TypeRecord, filled
// when the class registers. TypeRegistry::InitializeAllTypes then numbers the classes so that
// a class and all its descendants occupy one contiguous range of type indices: the derivation
// test is one unsigned range check.
//
// Declaring and registering a class:
//
//     class Mesh : public NamedObject
//     {
//         REGISTER_CLASS(Mesh, NamedObject);
//     public:
//         Mesh(MemLabelId label, ObjectCreationMode mode);
//     };
//
//     IMPLEMENT_REGISTER_CLASS(Mesh, 43);                               // Mesh.cpp
//     IMPLEMENT_REGISTER_CLASS(Texture, 27, .isAbstract = true);
//     IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(Kestu, Component, 2);      // at global scope
//
// The start-up class list calls Mesh::RegisterClass("Core") before the types are initialised.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include "Runtime/Allocator/MemoryLabels.h"

class Object;
template<typename T, size_t Alignment>
class dynamic_array;

// How ProduceObject registers what a factory made.
enum class ObjectCreationMode : int32_t
{
    Main = 0,     // register under the object registry lock
    Deferred = 1, // a loading thread creates it; the loader registers it later
    LockHeld = 2, // the caller holds the registry lock
};

typedef Object* (*TypeFactory)(MemLabelId label, ObjectCreationMode mode);
typedef void (*TypeCallback)();

// {attribute kind key, value}: the kind key is the identity of a TypeAttributeKind.
struct TypeAttribute
{
    const void* kindKey;
    const void* value;
};

constexpr int32_t kMaxRuntimeTypeCount = 1024;

struct TypeRecord
{
    static constexpr uint32_t kUnassignedTypeIndex = 0x80000000u;

    const TypeRecord* base;
    TypeFactory factory;
    const char* className;
    const char* classNamespace;
    const char* module;
    int32_t classID;
    int32_t size;
    uint32_t typeIndex;
    uint32_t descendantCount; // the subtree rooted here, this class included
    bool isAbstract;
    bool classFlag;     // carried as data (set for Camera, renderers, canvases, TagManager ...)
    bool reservedFlag;  // carried as data
    bool isExcluded;    // kept out of the name map and the type-index table
    const TypeAttribute* attributes;
    uint64_t attributeCount;

    // The placeholder contents every static record holds before its class registers.
    constexpr TypeRecord()
        : base(nullptr), factory(nullptr), className("[UNREGISTERED]"), classNamespace(""), module("undefined"),
          classID(-1), size(-1), typeIndex(kUnassignedTypeIndex), descendantCount(0), isAbstract(false),
          classFlag(false), reservedFlag(false), isExcluded(false), attributes(nullptr), attributeCount(0)
    {
    }

    bool HasTypeIndex() const { return typeIndex != kUnassignedTypeIndex; }
    // This class is `other` or derives from it. Placeholders derive from nothing.
    bool IsDerivedFrom(const TypeRecord* other) const { return (typeIndex - other->typeIndex) < other->descendantCount; }
    template<typename T> bool IsDerivedFrom() const { return IsDerivedFrom(&T::s_TypeRecord); }
    // The value of an attribute of the given kind, or null.
    const void* FindAttribute(const void* kindKey) const;
};

template<typename T>
inline const TypeRecord* TypeOf() { return &T::s_TypeRecord; }

// What a class's registration hands to TypeRegistry::RegisterType: the record fields (type
// index and descendant count are ignored), the class's static record and its class callbacks.
struct TypeRegistrationDesc
{
    TypeRecord init;
    TypeRecord* type = nullptr;
    TypeCallback initializeCallback = nullptr;
    TypeCallback postInitializeCallback = nullptr;
    TypeCallback cleanupCallback = nullptr;
};

// A kind of class attribute, registered once per process. After InitializeAllTypes the set
// holds the type index of every class whose record lists the kind, so "has attribute K" is one
// bit test.
struct TypeAttributeKind
{
    uint32_t typeBits[kMaxRuntimeTypeCount / 32];
    const void* key;
    TypeAttributeKind* next;
    bool registered;
};

// Links the kind into the process-wide list unless it is there already.
void RegisterTypeAttributeKind(TypeAttributeKind& kind);
// The head of the process-wide list.
TypeAttributeKind** GetTypeAttributeKindList();
bool HasTypeAttribute(const TypeAttributeKind& kind, const TypeRecord* type);

class TypeRegistry
{
public:
    // FindTypeByName flags.
    enum : uint32_t
    {
        kExactName = 0,
        kCaseInsensitiveName = 1,
    };

    // attributeKinds: the head of the list whose sets InitializeAllTypes fills (the process-wide
    // one for the engine's registry).
    explicit TypeRegistry(TypeAttributeKind** attributeKinds = nullptr);
    ~TypeRegistry();
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    void RegisterType(const TypeRegistrationDesc& desc);
    // A type that is not an Object (message parameter types): no base, factory or callbacks.
    void RegisterNonObjectType(int32_t classID, TypeRecord* type, const char* name, const char* classNamespace);
    // Logs a conflict when the ClassID is taken; true when it was.
    bool CheckClassIDConflict(int32_t classID, const char* name) const;

    const TypeRecord* FindTypeByClassID(int32_t classID) const;
    const TypeRecord* FindTypeByName(const char* name, uint32_t flags = kExactName) const;
    // The records of [type index, type index + descendant count), the class itself first.
    void FindAllDerivedClasses(const TypeRecord* type, dynamic_array<const TypeRecord*, 0>& result, bool onlyConcrete) const;
    // The placeholder of an unregistered ClassID, made on first request. Any thread.
    const TypeRecord* FindOrCreateUnregisteredType(int32_t classID);

    void InitializeAllTypes();
    void CallInitializeClassCallbacks() const;
    void CallPostInitializeClassCallbacks() const;
    void CallCleanupClassCallbacks() const;

    // The type table: the record of each type index.
    uint32_t GetTypeCount() const;
    const TypeRecord* GetTypeByIndex(uint32_t typeIndex) const;

    // The engine's registry, made by the object system's set-up.
    static void StaticInitialize();
    static void StaticDestroy();

private:
    struct Data;
    Data* m_Data;
};

// The engine's registry; valid between TypeRegistry::StaticInitialize and StaticDestroy.
TypeRegistry& GetTypeRegistry();
void RegisterTypeInGlobalRegistry(const TypeRegistrationDesc& desc);
const TypeRecord* FindTypeByClassID(int32_t classID);
const TypeRecord* FindTypeByName(const char* name, uint32_t flags = TypeRegistry::kExactName);
const TypeRecord* FindOrCreateUnregisteredType(int32_t classID);

// Options of a class registration, written as designated initialisers in the macros below.
struct TypeRegistrationOptions
{
    bool isAbstract = false;
    bool classFlag = false;
    bool isExcluded = false;
    TypeCallback initialize = nullptr;
    TypeCallback postInitialize = nullptr;
    TypeCallback cleanup = nullptr;
    const TypeAttribute* attributes = nullptr;
    uint64_t attributeCount = 0;
};

template<typename T>
Object* ProduceClassInstance(MemLabelId label, ObjectCreationMode mode);

template<typename T>
void RegisterClassType(const char* name, const char* classNamespace, const char* module, int32_t classID, const TypeRegistrationOptions& options)
{
    TypeRegistrationDesc desc;
    desc.init.base = TypeOf<typename T::Super>();
    if constexpr (!std::is_abstract_v<T>)
        desc.init.factory = options.isAbstract ? nullptr : &ProduceClassInstance<T>;
    desc.init.className = name;
    desc.init.classNamespace = classNamespace;
    desc.init.module = module;
    desc.init.classID = classID;
    desc.init.size = static_cast<int32_t>(sizeof(T));
    desc.init.isAbstract = options.isAbstract || std::is_abstract_v<T>;
    desc.init.classFlag = options.classFlag;
    desc.init.isExcluded = options.isExcluded;
    desc.init.attributes = options.attributes;
    desc.init.attributeCount = options.attributeCount;
    desc.type = &T::s_TypeRecord;
    desc.initializeCallback = options.initialize;
    desc.postInitializeCallback = options.postInitialize;
    desc.cleanupCallback = options.cleanup;
    RegisterTypeInGlobalRegistry(desc);
}

// Inside the class body: the static record, the base typedef, GetType and the registration.
#define REGISTER_CLASS(ClassName, BaseName)                                            \
public:                                                                                \
    typedef BaseName Super;                                                            \
    static TypeRecord s_TypeRecord;                                                    \
    static const TypeRecord* GetTypeStatic() { return &s_TypeRecord; }                \
    const TypeRecord* GetType() const override { return &s_TypeRecord; }              \
    static void RegisterClass(const char* module);                                     \
private:

// In the class's source file, in the class's own C++ namespace; registered namespace empty.
#define IMPLEMENT_REGISTER_CLASS(ClassName, ClassID, ...)                              \
    TypeRecord ClassName::s_TypeRecord;                                                \
    void ClassName::RegisterClass(const char* module)                                  \
    {                                                                                  \
        RegisterClassType<ClassName>(#ClassName, "", module, (ClassID), TypeRegistrationOptions{__VA_ARGS__}); \
    }

// At global scope for a class in a C++ namespace, which is also its registered namespace.
#define IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(Namespace, ClassName, ClassID, ...)    \
    TypeRecord Namespace::ClassName::s_TypeRecord;                                     \
    void Namespace::ClassName::RegisterClass(const char* module)                       \
    {                                                                                  \
        RegisterClassType<Namespace::ClassName>(#ClassName, #Namespace, module, (ClassID), TypeRegistrationOptions{__VA_ARGS__}); \
    }
