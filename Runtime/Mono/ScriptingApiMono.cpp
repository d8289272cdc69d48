// The access layer's runtime operations (Runtime/Scripting/ScriptingApi.h and the runtime side of
// Runtime/Scripting/ScriptingInternalCalls.h) over the embedded runtime.
#include "Runtime/Scripting/ScriptingApi.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include "Runtime/Allocator/TempAllocScope.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Mono/MonoInternalCallCoverage.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Word.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace
{
inline MonoClass* ToMono(ScriptingClassPtr klass) { return reinterpret_cast<MonoClass*>(klass); }
inline MonoMethod* ToMono(ScriptingMethodPtr method) { return reinterpret_cast<MonoMethod*>(method); }
inline MonoClassField* ToMono(ScriptingFieldPtr field) { return reinterpret_cast<MonoClassField*>(field); }
inline MonoType* ToMono(ScriptingTypePtr type) { return reinterpret_cast<MonoType*>(type); }
inline MonoImage* ToMono(ScriptingImagePtr image) { return reinterpret_cast<MonoImage*>(image); }
inline MonoObject* ToMono(ScriptingObjectPtr object) { return reinterpret_cast<MonoObject*>(object); }
inline MonoArray* ToMono(ScriptingArrayPtr array) { return reinterpret_cast<MonoArray*>(array); }
inline MonoString* ToMono(ScriptingStringPtr string) { return reinterpret_cast<MonoString*>(string); }

inline ScriptingClassPtr FromMono(MonoClass* klass) { return reinterpret_cast<ScriptingClassPtr>(klass); }
inline ScriptingMethodPtr FromMono(MonoMethod* method) { return reinterpret_cast<ScriptingMethodPtr>(method); }
inline ScriptingFieldPtr FromMono(MonoClassField* field) { return reinterpret_cast<ScriptingFieldPtr>(field); }
inline ScriptingTypePtr FromMono(MonoType* type) { return reinterpret_cast<ScriptingTypePtr>(type); }
inline ScriptingImagePtr FromMono(MonoImage* image) { return reinterpret_cast<ScriptingImagePtr>(image); }
inline ScriptingObjectPtr FromMono(MonoObject* object) { return reinterpret_cast<ScriptingObjectPtr>(object); }

// Calls a parameterless method of a reflection object (System.Type, MethodBase); null when it
// is missing or raises. The runtime offers no direct query for generic definitions; callers
// build caches with it, not per frame.
MonoObject* InvokeReflectionGetter(MonoObject* object, const char* getterName)
{
    if (object == nullptr)
        return nullptr;
    MonoClass* klass = mono_object_get_class(object);
    MonoMethod* getter = nullptr;
    for (MonoClass* k = klass; k != nullptr && getter == nullptr; k = mono_class_get_parent(k))
        getter = mono_class_get_method_from_name(k, getterName, 0);
    if (getter == nullptr)
        return nullptr;
    getter = mono_object_get_virtual_method(object, getter);
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(getter, object, nullptr, &exception);
    return exception == nullptr ? result : nullptr;
}

bool InvokeReflectionBoolGetter(MonoObject* object, const char* getterName)
{
    MonoObject* result = InvokeReflectionGetter(object, getterName);
    return result != nullptr && *static_cast<uint8_t*>(mono_object_unbox(result)) != 0;
}

// The generic type definition of an instantiated class.
MonoClass* GenericDefinitionOf(MonoClass* instance)
{
    MonoReflectionType* type = mono_type_get_object(mono_domain_get(), mono_class_get_type(instance));
    MonoObject* definition = InvokeReflectionGetter(reinterpret_cast<MonoObject*>(type), "GetGenericTypeDefinition");
    if (definition == nullptr)
        return instance;
    return mono_class_from_mono_type(mono_reflection_type_get_type(reinterpret_cast<MonoReflectionType*>(definition)));
}

// The head of the runtime's type description: its data pointer, then the parameter attribute
// bits and the element-type code. The runtime's interface reads the attribute bits only through
// a method signature.
struct MonoTypeHead
{
    void* data;
    uint16_t attributes;
    uint8_t kind;
};

bool IsGenericMethodDefinition(MonoMethod* method)
{
    MonoReflectionMethod* reflection = mono_method_get_object(mono_domain_get(), method, nullptr);
    return InvokeReflectionBoolGetter(reinterpret_cast<MonoObject*>(reflection), "get_IsGenericMethodDefinition");
}

// The first match in declaration order wins, so a derived class hides a base method of the
// same name and count; base classes follow unless the flags ask for declared methods only.
ScriptingMethodPtr FindMethodByName(MonoClass* klass, const char* name, int32_t argumentCount, int32_t searchFlags)
{
    for (MonoClass* k = klass; k != nullptr; k = mono_class_get_parent(k))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(k, &iterator))
        {
            if (std::strcmp(mono_method_get_name(method), name) != 0)
                continue;
            const int32_t parameterCount = int32_t(mono_signature_get_param_count(mono_method_signature(method)));
            if (argumentCount != -1 && parameterCount != argumentCount)
                continue;
            if (IsGenericMethodDefinition(method))
                continue;
            const bool isStatic = (mono_method_get_flags(method, nullptr) & MONO_METHOD_ATTR_STATIC) != 0;
            if ((searchFlags & kScriptingMethodStaticOnly) != 0 && !isStatic)
                continue;
            if ((searchFlags & kScriptingMethodInstanceOnly) != 0 && isStatic)
                continue;
            if ((searchFlags & kScriptingMethodNoParameters) != 0 && parameterCount != 0)
                continue;
            return FromMono(method);
        }
        if ((searchFlags & kScriptingMethodDeclaredOnly) != 0)
            break;
    }
    return nullptr;
}

MonoMethod* FindDefaultConstructor(MonoClass* klass)
{
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
    {
        if (std::strcmp(mono_method_get_name(method), ".ctor") == 0 && mono_signature_get_param_count(mono_method_signature(method)) == 0)
            return method;
    }
    return nullptr;
}

void RunDefaultConstructor(MonoObject* object, ScriptingExceptionPtr* exception)
{
    MonoMethod* constructor = FindDefaultConstructor(mono_object_get_class(object));
    if (constructor == nullptr)
        return;
    MonoObject* raised = nullptr;
    mono_runtime_invoke(constructor, object, nullptr, &raised);
    *exception = reinterpret_cast<ScriptingExceptionPtr>(raised);
}

// Engine threads that attached themselves detach when they end, so the runtime's shutdown
// never waits for them. Thread-local destructors run before the runtime's own thread keys.
struct ThreadDetacher
{
    bool attached = false;
    ~ThreadDetacher()
    {
        if (attached && IsManagedRuntimeInitialized() && mono_domain_get() != nullptr)
            mono_thread_detach(mono_thread_current());
    }
};
thread_local ThreadDetacher t_ThreadDetacher;
}

// Classes.

const char* ScriptingClassGetName(ScriptingClassPtr klass) { return mono_class_get_name(ToMono(klass)); }
const char* ScriptingClassGetNamespace(ScriptingClassPtr klass) { return mono_class_get_namespace(ToMono(klass)); }
ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass) { return FromMono(mono_class_get_parent(ToMono(klass))); }
ScriptingClassPtr ScriptingClassGetDeclaringType(ScriptingClassPtr klass) { return FromMono(mono_class_get_nesting_type(ToMono(klass))); }

bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr other)
{
    return ToMono(other) == mono_get_object_class() || mono_class_is_subclass_of(ToMono(klass), ToMono(other), 1);
}

bool ScriptingClassHasParent(ScriptingClassPtr klass, ScriptingClassPtr other)
{
    return mono_class_is_subclass_of(ToMono(klass), ToMono(other), 0);
}

bool ScriptingClassIsEnum(ScriptingClassPtr klass) { return mono_class_is_enum(ToMono(klass)); }
bool ScriptingClassIsValueType(ScriptingClassPtr klass) { return mono_class_is_valuetype(ToMono(klass)); }

bool ScriptingClassIsInterface(ScriptingClassPtr klass)
{
    // A generic parameter's class does not carry the interface flag.
    return (mono_class_get_flags(ToMono(klass)) & MONO_TYPE_ATTR_INTERFACE) != 0 || mono_type_is_generic_parameter(mono_class_get_type(ToMono(klass)));
}

bool ScriptingClassIsAbstract(ScriptingClassPtr klass) { return (mono_class_get_flags(ToMono(klass)) & MONO_TYPE_ATTR_ABSTRACT) != 0; }

bool ScriptingClassIsGeneric(ScriptingClassPtr klass)
{
    MonoReflectionType* type = mono_type_get_object(mono_domain_get(), mono_class_get_type(ToMono(klass)));
    return InvokeReflectionBoolGetter(reinterpret_cast<MonoObject*>(type), "get_IsGenericTypeDefinition");
}

bool ScriptingClassIsGenericInstance(ScriptingClassPtr klass)
{
    return mono_type_get_type(mono_class_get_type(ToMono(klass))) == MONO_TYPE_GENERICINST;
}

uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass) { return mono_class_get_flags(ToMono(klass)); }
int32_t ScriptingClassGetInstanceSize(ScriptingClassPtr klass) { return mono_class_instance_size(ToMono(klass)); }

uint32_t ScriptingClassValueSize(ScriptingClassPtr klass)
{
    MonoClass* monoClass = ToMono(klass);
    switch (mono_type_get_type(mono_class_get_type(monoClass)))
    {
        case MONO_TYPE_VOID:
            return 0;
        case MONO_TYPE_BOOLEAN:
        case MONO_TYPE_I1:
        case MONO_TYPE_U1:
            return 1;
        case MONO_TYPE_CHAR:
        case MONO_TYPE_I2:
        case MONO_TYPE_U2:
            return 2;
        case MONO_TYPE_I4:
        case MONO_TYPE_U4:
        case MONO_TYPE_R4:
            return 4;
        case MONO_TYPE_VALUETYPE:
            if (mono_class_is_enum(monoClass))
                return ScriptingClassValueSize(FromMono(mono_class_from_mono_type(mono_class_enum_basetype(monoClass))));
            return uint32_t(mono_class_instance_size(monoClass) - kScriptingObjectHeaderSize);
        case MONO_TYPE_GENERICINST:
            // The instantiated class: the generic definition has no size of its own.
            if (mono_class_is_valuetype(monoClass))
                return uint32_t(mono_class_instance_size(monoClass) - kScriptingObjectHeaderSize);
            return 8;
        case MONO_TYPE_I8:
        case MONO_TYPE_U8:
        case MONO_TYPE_R8:
        case MONO_TYPE_STRING:
        case MONO_TYPE_PTR:
        case MONO_TYPE_CLASS:
        case MONO_TYPE_VAR:
        case MONO_TYPE_ARRAY:
        case MONO_TYPE_I:
        case MONO_TYPE_U:
        case MONO_TYPE_OBJECT:
        case MONO_TYPE_SZARRAY:
        case MONO_TYPE_MVAR:
            return 8;
        default: // end, by-reference, typed reference, function pointer, unassigned codes
            return 0xFFFFFFFFu;
    }
}

int32_t ScriptingClassGetArrayElementSize(ScriptingClassPtr arrayClass) { return mono_array_element_size(ToMono(arrayClass)); }

ScriptingTypePtr ScriptingClassGetEnumBaseType(ScriptingClassPtr klass)
{
    return mono_class_is_enum(ToMono(klass)) ? FromMono(mono_class_enum_basetype(ToMono(klass))) : nullptr;
}

bool ScriptingClassGetEnumValue(ScriptingClassPtr klass, const char* name, int64_t& value)
{
    MonoClass* mono = ToMono(klass);
    if (mono == nullptr || !mono_class_is_enum(mono))
        return false;
    MonoClassField* field = mono_class_get_field_from_name(mono, name);
    const uint32_t literal = MONO_FIELD_ATTR_STATIC | MONO_FIELD_ATTR_LITERAL;
    if (field == nullptr || (mono_field_get_flags(field) & literal) != literal)
        return false;
    MonoVTable* vtable = mono_class_vtable(mono_get_root_domain(), mono);
    if (vtable == nullptr)
        return false;
    // The constant in its base type's width, widened with its sign.
    uint8_t stored[8] = {};
    mono_field_static_get_value(vtable, field, stored);
    auto widened = [&stored](auto typed) -> int64_t {
        std::memcpy(&typed, stored, sizeof(typed));
        return int64_t(typed);
    };
    switch (mono_type_get_type(mono_class_enum_basetype(mono)))
    {
        case MONO_TYPE_I1: value = widened(int8_t()); break;
        case MONO_TYPE_U1: value = widened(uint8_t()); break;
        case MONO_TYPE_I2: value = widened(int16_t()); break;
        case MONO_TYPE_U2: value = widened(uint16_t()); break;
        case MONO_TYPE_I4: value = widened(int32_t()); break;
        case MONO_TYPE_U4: value = widened(uint32_t()); break;
        default: value = widened(int64_t()); break;
    }
    return true;
}

ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass) { return FromMono(mono_class_get_type(ToMono(klass))); }

ScriptingObjectPtr ScriptingClassGetSystemType(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return nullptr;
    return FromMono(reinterpret_cast<MonoObject*>(mono_type_get_object(mono_domain_get(), mono_class_get_type(ToMono(klass)))));
}

ScriptingClassPtr ScriptingClassFromType(ScriptingTypePtr type)
{
    MonoClass* klass = mono_class_from_mono_type(ToMono(type));
    if (klass != nullptr)
        mono_class_init(klass);
    return FromMono(klass);
}

namespace
{
// The byte offset of System.Type's type handle ("_impl"), found by name on first use; 0 when
// absent. Kept apart so that the readers' fast path stays a load.
std::atomic<int32_t> s_SystemTypeHandleOffset{-1};

__attribute__((noinline)) int32_t FindSystemTypeHandleOffset()
{
    MonoClass* typeClass = mono_class_from_name(mono_get_corlib(), "System", "Type");
    MonoClassField* field = typeClass != nullptr ? mono_class_get_field_from_name(typeClass, "_impl") : nullptr;
    const int32_t offset = field != nullptr ? int32_t(mono_field_get_offset(field)) : 0;
    s_SystemTypeHandleOffset.store(offset, std::memory_order_relaxed);
    return offset;
}
}

ScriptingTypePtr ScriptingSystemTypeGetHandle(ScriptingObjectPtr systemType)
{
    // The handle read directly spares the runtime's checked call, which costs several times the
    // rest of a component lookup.
    if (systemType == nullptr)
        return nullptr;
    int32_t offset = s_SystemTypeHandleOffset.load(std::memory_order_relaxed);
    if (__builtin_expect(offset < 0, 0))
        offset = FindSystemTypeHandleOffset();
    if (offset == 0)
        return nullptr;
    return FromMono(*reinterpret_cast<MonoType**>(reinterpret_cast<char*>(systemType) + offset));
}

ScriptingClassPtr ScriptingClassFromSystemType(ScriptingObjectPtr systemType)
{
    if (systemType == nullptr)
        return nullptr;
    MonoType* type = ToMono(ScriptingSystemTypeGetHandle(systemType));
    if (type == nullptr)
        type = mono_reflection_type_get_type(reinterpret_cast<MonoReflectionType*>(systemType));
    return FromMono(mono_class_from_mono_type(type));
}

ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass) { return FromMono(mono_class_get_image(ToMono(klass))); }
const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass) { return mono_image_get_name(mono_class_get_image(ToMono(klass))); }

ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* nameSpace, const char* name)
{
    if (image == nullptr)
        return nullptr;
    return FromMono(mono_class_from_name(ToMono(image), nameSpace, name));
}

void ScriptingImageGetClasses(ScriptingImagePtr image, dynamic_array<ScriptingClassPtr, 0>& classes)
{
    if (image == nullptr)
        return;
    // Row 1 is the module's own pseudo class.
    const int rows = mono_image_get_table_rows(ToMono(image), MONO_TABLE_TYPEDEF);
    for (int row = 2; row <= rows; ++row)
    {
        if (MonoClass* klass = mono_class_get(ToMono(image), MONO_TOKEN_TYPE_DEF | uint32_t(row)))
            classes.push_back(FromMono(klass));
    }
}

uint32_t ScriptingClassGetTypeToken(ScriptingClassPtr klass) { return mono_class_get_type_token(ToMono(klass)); }

namespace
{
// The type row (1-based) whose run of the list column (fields or methods) holds the row; 0 for
// none. Runs follow each other in type order; an empty run starts where the next one does.
uint32_t TypeRowOwning(const MonoTableInfo* types, int listColumn, uint32_t row)
{
    uint32_t low = 1, high = uint32_t(mono_table_info_get_rows(types)), found = 0;
    while (low <= high)
    {
        const uint32_t middle = low + (high - low) / 2;
        if (mono_metadata_decode_row_col(types, int(middle - 1), listColumn) <= row)
        {
            found = middle;
            low = middle + 1;
        }
        else
            high = middle - 1;
    }
    return found;
}

bool NamesMatch(MonoImage* image, uint32_t nameSpaceIndex, uint32_t nameIndex, const char* nameSpace, const char* name)
{
    return std::strcmp(mono_metadata_string_heap(image, nameIndex), name) == 0 && std::strcmp(mono_metadata_string_heap(image, nameSpaceIndex), nameSpace) == 0;
}
}

void ScriptingImageGetClassesWithFieldAttribute(ScriptingImagePtr image, const char* attributeNamespace, const char* attributeName, dynamic_array<uint32_t, 0>& tokens)
{
    MonoImage* monoImage = ToMono(image);
    if (monoImage == nullptr)
        return;
    const MonoTableInfo* attributes = mono_image_get_table_info(monoImage, MONO_TABLE_CUSTOMATTRIBUTE);
    const MonoTableInfo* types = mono_image_get_table_info(monoImage, MONO_TABLE_TYPEDEF);
    const MonoTableInfo* memberRefs = mono_image_get_table_info(monoImage, MONO_TABLE_MEMBERREF);
    const MonoTableInfo* typeRefs = mono_image_get_table_info(monoImage, MONO_TABLE_TYPEREF);
    const size_t first = tokens.size();
    for (int row = 0; row < mono_table_info_get_rows(attributes); ++row)
    {
        const uint32_t parent = mono_metadata_decode_row_col(attributes, row, MONO_CUSTOM_ATTR_PARENT);
        if ((parent & MONO_CUSTOM_ATTR_MASK) != MONO_CUSTOM_ATTR_FIELDDEF)
            continue;
        const uint32_t constructor = mono_metadata_decode_row_col(attributes, row, MONO_CUSTOM_ATTR_TYPE);
        const uint32_t index = constructor >> MONO_CUSTOM_ATTR_TYPE_BITS;
        // A form this does not follow counts as a match: the caller looks at the class itself.
        bool matches = true;
        if ((constructor & MONO_CUSTOM_ATTR_TYPE_MASK) == MONO_CUSTOM_ATTR_TYPE_METHODDEF)
        {
            const uint32_t owner = TypeRowOwning(types, MONO_TYPEDEF_METHOD_LIST, index);
            matches = owner != 0 && NamesMatch(monoImage, mono_metadata_decode_row_col(types, int(owner - 1), MONO_TYPEDEF_NAMESPACE),
                                        mono_metadata_decode_row_col(types, int(owner - 1), MONO_TYPEDEF_NAME), attributeNamespace, attributeName);
        }
        else if ((constructor & MONO_CUSTOM_ATTR_TYPE_MASK) == MONO_CUSTOM_ATTR_TYPE_MEMBERREF && index >= 1 && index <= uint32_t(mono_table_info_get_rows(memberRefs)))
        {
            const uint32_t owner = mono_metadata_decode_row_col(memberRefs, int(index - 1), MONO_MEMBERREF_CLASS);
            const uint32_t typeRef = owner >> MONO_MEMBERREF_PARENT_BITS;
            if ((owner & MONO_MEMBERREF_PARENT_MASK) == MONO_MEMBERREF_PARENT_TYPEREF && typeRef >= 1 && typeRef <= uint32_t(mono_table_info_get_rows(typeRefs)))
                matches = NamesMatch(monoImage, mono_metadata_decode_row_col(typeRefs, int(typeRef - 1), MONO_TYPEREF_NAMESPACE),
                    mono_metadata_decode_row_col(typeRefs, int(typeRef - 1), MONO_TYPEREF_NAME), attributeNamespace, attributeName);
        }
        if (!matches)
            continue;
        if (const uint32_t owner = TypeRowOwning(types, MONO_TYPEDEF_FIELD_LIST, parent >> MONO_CUSTOM_ATTR_BITS); owner != 0)
            tokens.push_back(MONO_TOKEN_TYPE_DEF | owner);
    }
    std::sort(tokens.begin() + first, tokens.end());
    tokens.erase(std::unique(tokens.begin() + first, tokens.end()), tokens.end());
}

ScriptingClassPtr ScriptingClassGetArrayClass(ScriptingClassPtr elementClass, int32_t rank)
{
    return FromMono(mono_array_class_get(ToMono(elementClass), uint32_t(rank)));
}

void ScriptingClassGetFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr, 0>& fields)
{
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(ToMono(klass), &iterator))
        fields.push_back(FromMono(field));
}

void ScriptingClassGetNestedTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr, 0>& nestedTypes)
{
    void* iterator = nullptr;
    while (MonoClass* nested = mono_class_get_nested_types(ToMono(klass), &iterator))
        nestedTypes.push_back(FromMono(nested));
}

void ScriptingClassGetMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr, 0>& methods)
{
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(ToMono(klass), &iterator))
        methods.push_back(FromMono(method));
}

ScriptingFieldPtr ScriptingClassGetFieldFromName(ScriptingClassPtr klass, const char* name)
{
    return FromMono(mono_class_get_field_from_name(ToMono(klass), name));
}

bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass)
{
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_class(ToMono(klass));
    if (attributes == nullptr)
        return false;
    const bool found = mono_custom_attrs_has_attr(attributes, ToMono(attributeClass));
    mono_custom_attrs_free(attributes);
    return found;
}

bool ScriptingClassIsCorlibList(ScriptingClassPtr klass)
{
    return std::strcmp(mono_class_get_name(ToMono(klass)), "List`1") == 0 && mono_class_get_image(ToMono(klass)) == mono_get_corlib();
}

bool ScriptingClassIsCorlibDictionary(ScriptingClassPtr klass)
{
    return std::strcmp(mono_class_get_name(ToMono(klass)), "Dictionary`2") == 0 && mono_class_get_image(ToMono(klass)) == mono_get_corlib();
}

ScriptingFieldPtr ScriptingListGetItemsField(ScriptingClassPtr klass)
{
    // By name: the class library does not keep its fields in declaration order.
    if (!ScriptingClassIsCorlibList(klass))
        return nullptr;
    return FromMono(mono_class_get_field_from_name(ToMono(klass), "_items"));
}

ScriptingImagePtr ScriptingGetCorlib() { return FromMono(mono_get_corlib()); }
ScriptingDomainPtr ScriptingGetDomain() { return reinterpret_cast<ScriptingDomainPtr>(mono_get_root_domain()); }

// Methods.

ScriptingMethodPtr ScriptingClassGetMethod(ScriptingClassPtr klass, const char* name, int32_t argumentCount)
{
    return FindMethodByName(ToMono(klass), name, argumentCount, 0);
}

ScriptingMethodPtr ScriptingClassFindMethod(ScriptingClassPtr klass, const char* name, int32_t searchFlags)
{
    return FindMethodByName(ToMono(klass), name, -1, searchFlags);
}

const char* ScriptingMethodGetName(ScriptingMethodPtr method) { return mono_method_get_name(ToMono(method)); }
int32_t ScriptingMethodGetArgumentCount(ScriptingMethodPtr method) { return int32_t(mono_signature_get_param_count(mono_method_signature(ToMono(method)))); }

ScriptingTypePtr ScriptingMethodGetArgumentType(ScriptingMethodPtr method, int32_t index)
{
    void* iterator = nullptr;
    MonoType* type = nullptr;
    MonoMethodSignature* signature = mono_method_signature(ToMono(method));
    for (int32_t i = 0; i <= index; ++i)
        type = mono_signature_get_params(signature, &iterator);
    return FromMono(type);
}

ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethodPtr method) { return FromMono(mono_signature_get_return_type(mono_method_signature(ToMono(method)))); }
ScriptingClassPtr ScriptingMethodGetClass(ScriptingMethodPtr method) { return FromMono(mono_method_get_class(ToMono(method))); }
bool ScriptingMethodIsInstance(ScriptingMethodPtr method) { return (mono_method_get_flags(ToMono(method), nullptr) & MONO_METHOD_ATTR_STATIC) == 0; }

bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass)
{
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_method(ToMono(method));
    if (attributes == nullptr)
        return false;
    const bool found = mono_custom_attrs_has_attr(attributes, ToMono(attributeClass));
    mono_custom_attrs_free(attributes);
    return found;
}

ScriptingObjectPtr ScriptingMethodGetAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass)
{
    if (!ScriptingMethodHasAttribute(method, attributeClass))
        return nullptr;
    // The reflection form reports a raising constructor as an error; the plain lookup would abort.
    MonoReflectionMethod* reflected = mono_method_get_object(mono_domain_get(), ToMono(method), nullptr);
    if (reflected == nullptr)
        return nullptr;
    MonoError error;
    mono_error_init(&error);
    MonoArray* found = mono_reflection_get_custom_attrs_by_type(reinterpret_cast<MonoObject*>(reflected), ToMono(attributeClass), &error);
    if (!mono_error_ok(&error))
    {
        mono_error_cleanup(&error);
        return nullptr;
    }
    if (found == nullptr || mono_array_length(found) == 0)
        return nullptr;
    return FromMono(mono_array_get(found, MonoObject*, 0));
}

ScriptingMethodPtr ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method)
{
    return FromMono(mono_object_get_virtual_method(ToMono(object), ToMono(method)));
}

ScriptingObjectPtr ScriptingMethodInvoke(ScriptingMethodPtr method, void* target, void** arguments, ScriptingExceptionPtr* exception)
{
    MonoObject* raised = nullptr;
    MonoObject* result = mono_runtime_invoke(ToMono(method), target, arguments, &raised);
    *exception = reinterpret_cast<ScriptingExceptionPtr>(raised);
    return raised == nullptr ? FromMono(result) : nullptr;
}

// Fields and types.

const char* ScriptingFieldGetName(ScriptingFieldPtr field) { return mono_field_get_name(ToMono(field)); }
ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field) { return FromMono(mono_field_get_type(ToMono(field))); }
int32_t ScriptingFieldGetOffset(ScriptingFieldPtr field) { return int32_t(mono_field_get_offset(ToMono(field))); }
uint32_t ScriptingFieldGetFlags(ScriptingFieldPtr field) { return mono_field_get_flags(ToMono(field)); }
ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field) { return FromMono(mono_field_get_parent(ToMono(field))); }

bool ScriptingFieldHasAttribute(ScriptingClassPtr, ScriptingFieldPtr field, ScriptingClassPtr attributeClass)
{
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_field(mono_field_get_parent(ToMono(field)), ToMono(field));
    if (attributes == nullptr)
        return false;
    const bool found = mono_custom_attrs_has_attr(attributes, ToMono(attributeClass));
    mono_custom_attrs_free(attributes);
    return found;
}

void ScriptingFieldVisitAttributeStrings(ScriptingFieldPtr field, ScriptingClassPtr attributeClass, ScriptingAttributeStringVisitor visit, void* context)
{
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_field(mono_field_get_parent(ToMono(field)), ToMono(field));
    if (attributes == nullptr)
        return;
    for (int i = 0; i < attributes->num_attrs; ++i)
    {
        const MonoCustomAttrEntry& entry = attributes->attrs[i];
        if (entry.ctor == nullptr || mono_method_get_class(entry.ctor) != ToMono(attributeClass))
            continue;
        // The stored form: the prolog 0x0001, then a string as a compressed length (0xFF for
        // null) and its UTF-8 bytes. Anything that does not fit is skipped.
        const uint8_t* data = entry.data;
        const uint32_t size = entry.data_size;
        if (data == nullptr || size < 3 || data[0] != 1 || data[1] != 0 || data[2] == 0xFF)
            continue;
        uint32_t length = 0;
        uint32_t at = 2;
        if ((data[at] & 0x80) == 0)
            length = data[at++];
        else if ((data[at] & 0xC0) == 0x80 && at + 2 <= size)
        {
            length = (uint32_t(data[at] & 0x3F) << 8) | data[at + 1];
            at += 2;
        }
        else if ((data[at] & 0xE0) == 0xC0 && at + 4 <= size)
        {
            length = (uint32_t(data[at] & 0x1F) << 24) | (uint32_t(data[at + 1]) << 16) | (uint32_t(data[at + 2]) << 8) | data[at + 3];
            at += 4;
        }
        else
            continue;
        if (length > size - at)
            continue;
        visit(reinterpret_cast<const char*>(data + at), length, context);
    }
    mono_custom_attrs_free(attributes);
}

int32_t ScriptingTypeGetKind(ScriptingTypePtr type) { return mono_type_get_type(ToMono(type)); }

ScriptingClassPtr ScriptingTypeGetClassOrElementClass(ScriptingTypePtr type)
{
    MonoClass* klass = mono_class_from_mono_type(ToMono(type));
    const int kind = mono_type_get_type(ToMono(type));
    if (kind == MONO_TYPE_ARRAY || kind == MONO_TYPE_SZARRAY)
        klass = mono_class_get_element_class(klass);
    else if (kind == MONO_TYPE_GENERICINST)
        klass = GenericDefinitionOf(klass);
    return FromMono(klass);
}

bool ScriptingTypeIsByRef(ScriptingTypePtr type) { return mono_type_is_byref(ToMono(type)); }

bool ScriptingTypeIsOutParameter(ScriptingTypePtr type)
{
    MonoType* monoType = ToMono(type);
    if (!mono_type_is_byref(monoType))
        return false;
    // Trusted only while the element-type code sits where the runtime's own query finds it.
    const MonoTypeHead* head = reinterpret_cast<const MonoTypeHead*>(monoType);
    if (head->kind != mono_type_get_type(monoType))
        return false;
    return (head->attributes & MONO_PARAM_ATTR_OUT) != 0;
}

char* ScriptingTypeGetName(ScriptingTypePtr type) { return mono_type_get_name(ToMono(type)); }
void ScriptingFree(void* memory) { mono_free(memory); }

// Objects, strings and arrays.

ScriptingObjectPtr ScriptingObjectNew(ScriptingClassPtr klass)
{
    return FromMono(mono_object_new(mono_domain_get(), ToMono(klass)));
}

ScriptingObjectPtr ScriptingObjectNewAndConstruct(ScriptingClassPtr klass, ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    if (object != nullptr)
        RunDefaultConstructor(ToMono(object), exception);
    return object;
}

ScriptingObjectPtr ScriptingObjectNewForNative(ScriptingClassPtr klass, Object* object)
{
    ScriptingObjectPtr wrapper = ScriptingObjectNew(klass);
    return wrapper != nullptr ? BindScriptingWrapperToObject(wrapper, object) : nullptr;
}

ScriptingObjectPtr ScriptingObjectNewForNativeAndConstruct(ScriptingClassPtr klass, Object* object, ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    ScriptingObjectPtr wrapper = ScriptingObjectNew(klass);
    if (wrapper == nullptr)
        return nullptr;
    BindScriptingWrapperToObject(wrapper, object);
    RunDefaultConstructor(ToMono(wrapper), exception);
    return wrapper;
}

void ScriptingObjectInvokeDefaultConstructor(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return;
    ScriptingExceptionPtr exception = nullptr;
    RunDefaultConstructor(ToMono(object), &exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0, nullptr, true);
}

ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object) { return FromMono(mono_object_get_class(ToMono(object))); }

ScriptingStringPtr ScriptingStringNewLen(const char* utf8, size_t length)
{
    // The runtime's own conversion refuses or drops malformed UTF-8 (null, or a shorter
    // string), and text from files and JSON is not validated: convert leniently here, every
    // bad byte becoming U+FFFD. Never more units than bytes.
    KESTU_ALLOC_TEMP(units, uint16_t, length);
    const size_t count = ConvertUTF8toUTF16(utf8, length, units);
    return reinterpret_cast<ScriptingStringPtr>(mono_string_new_utf16(mono_domain_get(), units, int32_t(count)));
}

int32_t ScriptingStringGetLength(ScriptingStringPtr string) { return mono_string_length(ToMono(string)); }
const uint16_t* ScriptingStringGetChars(ScriptingStringPtr string) { return mono_string_chars(ToMono(string)); }

int32_t ScriptingStringRefGetLength(ScriptingStringPtr* reference)
{
    return *reference != nullptr ? mono_string_length(ToMono(*reference)) : 0;
}

const uint16_t* ScriptingStringRefGetChars(ScriptingStringPtr* reference)
{
    return *reference != nullptr ? mono_string_chars(ToMono(*reference)) : nullptr;
}

ScriptingArrayPtr ScriptingArrayNew(ScriptingClassPtr elementClass, int32_t, int64_t length)
{
    return reinterpret_cast<ScriptingArrayPtr>(mono_array_new(mono_domain_get(), ToMono(elementClass), uintptr_t(length)));
}

int64_t ScriptingArrayLengthNoNullCheck(ScriptingArrayPtr array) { return int64_t(mono_array_length(ToMono(array))); }

void* ScriptingArraySetObject(ScriptingArrayPtr array, int32_t index, ScriptingObjectPtr object)
{
    // The collector is generational: a reference stored into an older array without the
    // barrier is missed by the next minor collection.
    void* element = ScriptingArrayRefElementPtr(array, index);
    mono_gc_wbarrier_set_arrayref(ToMono(array), element, ToMono(object));
    return element;
}

// Garbage collector, threads and exceptions.

void ScriptingGCCollect() { mono_gc_collect(mono_gc_max_generation()); }
bool ScriptingThreadIsAttached() { return mono_domain_get() != nullptr; }

void ScriptingThreadAttach(ScriptingDomainPtr domain)
{
    mono_thread_attach(reinterpret_cast<MonoDomain*>(domain));
    if (!Thread::CurrentThreadIsMainThread())
        t_ThreadDetacher.attached = true;
}

void ScriptingThreadDetach()
{
    if (Thread::CurrentThreadIsMainThread() || mono_domain_get() == nullptr)
        return;
    mono_thread_detach(mono_thread_current());
    t_ThreadDetacher.attached = false;
}

void ScriptingRaiseException(ScriptingExceptionPtr exception)
{
#if defined(__SANITIZE_ADDRESS__)
    // The runtime unwinds the native frames without telling the address sanitizer; their
    // stack poisoning would otherwise outlive them.
    __asan_handle_no_return();
#endif
    mono_raise_exception(reinterpret_cast<MonoException*>(exception));
    __builtin_unreachable();
}

// Internal calls.

void ScriptingRuntimeAddInternalCall(const char* name, const void* function)
{
    mono_add_internal_call(name, function);
    RebindUnboundInternalCalls(name, function);
}

void ScriptingObjectSetFieldReference(ScriptingObjectPtr object, int32_t offset, ScriptingObjectPtr value)
{
    mono_gc_wbarrier_set_field(ToMono(object), reinterpret_cast<char*>(object) + offset, ToMono(value));
}

void ScriptingStoreReference(void* slot, ScriptingObjectPtr value)
{
    mono_gc_wbarrier_generic_store(slot, ToMono(value));
}
