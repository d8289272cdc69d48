// The managed runtime access layer: every native operation on managed classes, methods,
// fields, types, strings, arrays, objects and GC handles goes through these free functions, so
// the runtime's own entry points stay out of the rest of the engine. Each forwards to one
// runtime operation plus the null handling callers rely on. The runtime operations are
// implemented with the runtime (Runtime/Mono); what composes them lives in ScriptingApi.cpp.
//
// Callable on any thread the runtime knows: the main thread (attached at start-up) and threads
// inside a ScriptingThreadScope. A null input is only allowed where a comment says what it gives.
//
// Layout facts the engine relies on (checked at start-up by the managed layout guard): the
// first instance field lies at byte 16, a boxed value at +16, array elements from byte 32.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Scripting/ManagedTempMemScope.h"
#include "Runtime/Scripting/ScriptingTypes.h"

template<typename T, size_t Alignment>
class dynamic_array;
class Object;

constexpr int kScriptingObjectHeaderSize = 16;
constexpr int kScriptingArrayDataOffset = 32;

// Bits of method lookup by name; 0 accepts every method.
enum ScriptingMethodSearchFlags : int32_t
{
    kScriptingMethodInstanceOnly = 1,
    kScriptingMethodStaticOnly = 2,
    kScriptingMethodNoParameters = 4,
    kScriptingMethodDeclaredOnly = 8,
};

// ECMA-335 element-type codes the engine tests.
enum ScriptingTypeKind : int32_t
{
    kScriptingTypeEnd = 0x00,
    kScriptingTypeVoid = 0x01,
    kScriptingTypeBoolean = 0x02,
    kScriptingTypeChar = 0x03,
    kScriptingTypeI1 = 0x04,
    kScriptingTypeU1 = 0x05,
    kScriptingTypeI2 = 0x06,
    kScriptingTypeU2 = 0x07,
    kScriptingTypeI4 = 0x08,
    kScriptingTypeU4 = 0x09,
    kScriptingTypeI8 = 0x0a,
    kScriptingTypeU8 = 0x0b,
    kScriptingTypeR4 = 0x0c,
    kScriptingTypeR8 = 0x0d,
    kScriptingTypeString = 0x0e,
    kScriptingTypePtr = 0x0f,
    kScriptingTypeByRef = 0x10,
    kScriptingTypeValueType = 0x11,
    kScriptingTypeClass = 0x12,
    kScriptingTypeVar = 0x13,
    kScriptingTypeArray = 0x14,
    kScriptingTypeGenericInst = 0x15,
    kScriptingTypeTypedByRef = 0x16,
    kScriptingTypeI = 0x18,
    kScriptingTypeU = 0x19,
    kScriptingTypeFnPtr = 0x1b,
    kScriptingTypeObject = 0x1c,
    kScriptingTypeSzArray = 0x1d,
    kScriptingTypeMVar = 0x1e,
};

// Classes.
const char* ScriptingClassGetName(ScriptingClassPtr klass);
const char* ScriptingClassGetNamespace(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetDeclaringType(ScriptingClassPtr klass);
// The class itself, a derived class or an implementer; every class is a subclass of System.Object.
bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr other);
// other in the base-class chain (interfaces not counted).
bool ScriptingClassHasParent(ScriptingClassPtr klass, ScriptingClassPtr other);
bool ScriptingClassIsEnum(ScriptingClassPtr klass);
bool ScriptingClassIsValueType(ScriptingClassPtr klass);
// Generic parameters count as interfaces.
bool ScriptingClassIsInterface(ScriptingClassPtr klass);
bool ScriptingClassIsAbstract(ScriptingClassPtr klass);
// A generic type definition (List`1 itself, not List<int>).
bool ScriptingClassIsGeneric(ScriptingClassPtr klass);
bool ScriptingClassIsGenericInstance(ScriptingClassPtr klass);
uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass);
int32_t ScriptingClassGetInstanceSize(ScriptingClassPtr klass);
// Bytes one value of the class takes in a field or an array element, by element-type code;
// all bits set for codes that have no value size. A generic value-type instance gives its own
// (instantiated) size.
uint32_t ScriptingClassValueSize(ScriptingClassPtr klass);
int32_t ScriptingClassGetArrayElementSize(ScriptingClassPtr arrayClass);
// Null when the class is not an enum.
ScriptingTypePtr ScriptingClassGetEnumBaseType(ScriptingClassPtr klass);
// The value of the enum's member of that name (exactly); false when the class is not an enum or
// has no such member.
bool ScriptingClassGetEnumValue(ScriptingClassPtr klass, const char* name, int64_t& value);
ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass);
// The System.Type object; null for null.
ScriptingObjectPtr ScriptingClassGetSystemType(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassFromType(ScriptingTypePtr type);
// Null for null.
ScriptingClassPtr ScriptingClassFromSystemType(ScriptingObjectPtr systemType);
// The runtime type a System.Type stands for, read from the object without a runtime call; null
// for null and for a System.Type subclass a script defines, which only the call above resolves.
ScriptingTypePtr ScriptingSystemTypeGetHandle(ScriptingObjectPtr systemType);
ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass);
// Without file extension ("mscorlib").
const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* nameSpace, const char* name);
// Appends every class the image defines, nested ones included, in definition order.
void ScriptingImageGetClasses(ScriptingImagePtr image, dynamic_array<ScriptingClassPtr, 0>& classes);
// The metadata token of the class's definition (of its generic definition for an instance).
uint32_t ScriptingClassGetTypeToken(ScriptingClassPtr klass);
// Appends, sorted, the definition tokens of the image's classes whose own fields carry an
// attribute of a class of that namespace and name, read from the metadata alone: no class is
// loaded. Attribute classes of that name from any assembly count.
void ScriptingImageGetClassesWithFieldAttribute(ScriptingImagePtr image, const char* attributeNamespace, const char* attributeName, dynamic_array<uint32_t, 0>& tokens);
// Through the scripting manager's assembly list; null when absent or before the manager exists.
ScriptingClassPtr FindScriptingClass(const char* assemblyFileName, const char* nameSpace, const char* name);
ScriptingClassPtr ScriptingClassGetArrayClass(ScriptingClassPtr elementClass, int32_t rank);
// Append the class's own members, in declaration order.
void ScriptingClassGetFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr, 0>& fields);
void ScriptingClassGetNestedTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr, 0>& nestedTypes);
void ScriptingClassGetMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr, 0>& methods);
// Own or inherited field by exact name; null when absent.
ScriptingFieldPtr ScriptingClassGetFieldFromName(ScriptingClassPtr klass, const char* name);
bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass);
bool ScriptingClassIsCorlibList(ScriptingClassPtr klass);
bool ScriptingClassIsCorlibDictionary(ScriptingClassPtr klass);
// The item array field of a List<T>; null for any other class.
ScriptingFieldPtr ScriptingListGetItemsField(ScriptingClassPtr klass);
ScriptingImagePtr ScriptingGetCorlib();
ScriptingDomainPtr ScriptingGetDomain();

// Methods.
// By name as under ScriptingClassFindMethod with flags 0; argumentCount -1 accepts any count.
ScriptingMethodPtr ScriptingClassGetMethod(ScriptingClassPtr klass, const char* name, int32_t argumentCount = -1);
// First match in declaration order, skipping generic method definitions; the base classes
// follow unless the flags say declared only.
ScriptingMethodPtr ScriptingClassFindMethod(ScriptingClassPtr klass, const char* name, int32_t searchFlags);
// Null class gives null.
ScriptingMethodPtr ScriptingClassGetMethodByName(ScriptingClassPtr klass, const char* name);
ScriptingMethodPtr FindScriptingMethod(const char* assemblyFileName, const char* nameSpace, const char* className, const char* methodName);
// Declared methods of klass and its bases, stopping before stopClass (not searched).
ScriptingMethodPtr FindMethodInClassHierarchy(const char* methodName, ScriptingClassPtr klass, ScriptingClassPtr stopClass);
ScriptingClassPtr FirstNonGenericClassInHierarchy(ScriptingClassPtr klass, ScriptingClassPtr stopClass);
const char* ScriptingMethodGetName(ScriptingMethodPtr method);
int32_t ScriptingMethodGetArgumentCount(ScriptingMethodPtr method);
ScriptingTypePtr ScriptingMethodGetArgumentType(ScriptingMethodPtr method, int32_t index);
ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethodPtr method);
ScriptingClassPtr ScriptingMethodGetClass(ScriptingMethodPtr method);
bool ScriptingMethodIsInstance(ScriptingMethodPtr method);
bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass);
// The method's first attribute of that class as the runtime makes it (constructor and named
// arguments applied); null when the method has none or making it raised.
ScriptingObjectPtr ScriptingMethodGetAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass);
ScriptingMethodPtr ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method);
// Runs the method on target (an object, the address of a value, or null for a static method)
// with the argument pointers. A raised exception goes to exception and gives null; otherwise
// exception is null and the result is the method's (boxed for a value).
ScriptingObjectPtr ScriptingMethodInvoke(ScriptingMethodPtr method, void* target, void** arguments, ScriptingExceptionPtr* exception);

// Fields and types.
const char* ScriptingFieldGetName(ScriptingFieldPtr field);
ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field);
// Header included: the first field is at 16.
int32_t ScriptingFieldGetOffset(ScriptingFieldPtr field);
uint32_t ScriptingFieldGetFlags(ScriptingFieldPtr field);
ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field);
// The owning class argument is not used: the runtime knows the field's class.
bool ScriptingFieldHasAttribute(ScriptingClassPtr owningClass, ScriptingFieldPtr field, ScriptingClassPtr attributeClass);
// Calls visit with the first constructor argument of every attribute of attributeClass on the
// field, when that argument is a string that is not null. Read from the stored attribute data: no
// attribute object is made. The text is not terminated and lives only during the call.
typedef void (*ScriptingAttributeStringVisitor)(const char* text, size_t length, void* context);
void ScriptingFieldVisitAttributeStrings(ScriptingFieldPtr field, ScriptingClassPtr attributeClass, ScriptingAttributeStringVisitor visit, void* context);
int32_t ScriptingTypeGetKind(ScriptingTypePtr type);
// Arrays give their element class; generic instances their generic class (the definition).
ScriptingClassPtr ScriptingTypeGetClassOrElementClass(ScriptingTypePtr type);
bool ScriptingTypeIsByRef(ScriptingTypePtr type);
// True for a by-reference type whose attribute bits mark an out parameter (a parameter type
// of a method's signature); false for any type that is not by reference.
bool ScriptingTypeIsOutParameter(ScriptingTypePtr type);
// Full type name in new text; release it with ScriptingFree.
char* ScriptingTypeGetName(ScriptingTypePtr type);
// The runtime's free operation for text it allocated.
void ScriptingFree(void* memory);

// Objects, strings and arrays.
// No constructor runs; null when the allocation raises (the exception is swallowed).
ScriptingObjectPtr ScriptingObjectNew(ScriptingClassPtr klass);
ScriptingObjectPtr ScriptingObjectNewAndConstruct(ScriptingClassPtr klass, ScriptingExceptionPtr* exception);
// A new instance bound as the object's wrapper; the result is the wrapper the binding answers
// (the object's live one if it already had one). Null when the allocation fails.
ScriptingObjectPtr ScriptingObjectNewForNative(ScriptingClassPtr klass, Object* object);
// As above, then the parameterless constructor runs on the new instance, so script code in it
// already sees the native object. Its exception goes to the out-parameter.
ScriptingObjectPtr ScriptingObjectNewForNativeAndConstruct(ScriptingClassPtr klass, Object* object, ScriptingExceptionPtr* exception);
// A constructor exception is logged (instance ID 0) and the object returned all the same.
ScriptingObjectPtr ScriptingObjectNewConstructed(ScriptingClassPtr klass);
// Runs the parameterless constructor of an existing object; nothing for null.
void ScriptingObjectInvokeDefaultConstructor(ScriptingObjectPtr object);
ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object);
void* ScriptingObjectUnbox(ScriptingObjectPtr boxed);
// From UTF-8; malformed bytes become U+FFFD instead of failing.
ScriptingStringPtr ScriptingStringNew(const char* utf8);
ScriptingStringPtr ScriptingStringNewLen(const char* utf8, size_t length);
int32_t ScriptingStringGetLength(ScriptingStringPtr string);
const uint16_t* ScriptingStringGetChars(ScriptingStringPtr string);
// A string reached through a reference; length 0 when the reference holds null.
int32_t ScriptingStringRefGetLength(ScriptingStringPtr* reference);
const uint16_t* ScriptingStringRefGetChars(ScriptingStringPtr* reference);
// elementSize is ignored: the class decides.
ScriptingArrayPtr ScriptingArrayNew(ScriptingClassPtr elementClass, int32_t elementSize, int64_t length);
// 0 for null.
int64_t ScriptingArrayLength(ScriptingArrayPtr array);
int64_t ScriptingArrayLengthNoNullCheck(ScriptingArrayPtr array);
void* ScriptingArrayElementPtr(ScriptingArrayPtr array, int32_t index, int32_t elementSize);
void* ScriptingArrayRefElementPtr(ScriptingArrayPtr array, int32_t index);
// Stores through the collector's write barrier; returns the element's address.
void* ScriptingArraySetObject(ScriptingArrayPtr array, int32_t index, ScriptingObjectPtr object);
// Stores a reference into a field of an object (offset from the object's start) through the
// collector's write barrier.
void ScriptingObjectSetFieldReference(ScriptingObjectPtr object, int32_t offset, ScriptingObjectPtr value);
// Stores a reference through an address that may lie in a managed object, a value passed by
// reference or the stack, through the collector's write barrier.
void ScriptingStoreReference(void* slot, ScriptingObjectPtr value);

// Garbage collector, threads and exceptions.
int32_t ScriptingGCPreCollectHook();
void ScriptingGCCollect();
bool ScriptingThreadIsAttached();
void ScriptingThreadAttach(ScriptingDomainPtr domain);
// Detaches the calling thread again (nothing on the main thread or an unattached one): for
// threads the engine does not own, which may never end, so that the runtime's shutdown does not
// wait for them. The thread runs no managed code until it attaches again.
void ScriptingThreadDetach();
// Raises into the managed caller and does not return. Native frames between here and the
// managed caller are unwound without running destructors: call it with no live objects.
[[noreturn]] void ScriptingRaiseException(ScriptingExceptionPtr exception);

// Lets the calling thread run managed code: opens a ManagedTempMemScope and attaches the
// thread (unless it is the main thread or attached already). The thread stays attached after
// the scope; it detaches from the runtime when the thread ends.
class ScriptingThreadScope
{
public:
    explicit ScriptingThreadScope(ScriptingDomainPtr domain);
    ~ScriptingThreadScope();
    ScriptingThreadScope(const ScriptingThreadScope&) = delete;
    ScriptingThreadScope& operator=(const ScriptingThreadScope&) = delete;

private:
    ManagedTempMemScope m_TempMemScope;
};

// Overwrites an array's length word: the array then shows length elements to managed code. Only
// for arrays that never move (pinned, in the large-object space) and only up to the allocated
// length; put the allocated length back before the collector may walk the array's neighbours.
void ScriptingArrayOverwriteLength(ScriptingArrayPtr array, int64_t length);
