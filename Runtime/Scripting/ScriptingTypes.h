// Managed values as native code holds them: pointers into the managed runtime's own records,
// opaque here. The tags are the embedded runtime's own structure names, so its headers fit.
#pragma once
#include <cstdint>

struct _MonoObject;
struct _MonoString;
struct _MonoException;
struct _MonoArray;
struct _MonoClass;
struct _MonoMethod;
struct _MonoClassField;
struct _MonoType;
struct _MonoImage;
struct _MonoDomain;

typedef _MonoObject* ScriptingObjectPtr;
typedef _MonoString* ScriptingStringPtr;
typedef _MonoException* ScriptingExceptionPtr;
typedef _MonoArray* ScriptingArrayPtr;
typedef _MonoClass* ScriptingClassPtr;
typedef _MonoMethod* ScriptingMethodPtr;
typedef _MonoClassField* ScriptingFieldPtr;
typedef _MonoType* ScriptingTypePtr;
typedef _MonoImage* ScriptingImagePtr;
typedef _MonoDomain* ScriptingDomainPtr;

// A managed bool as it crosses an internal call: one byte. 0 is false, any other value true;
// native bodies return 0 or 1.
typedef uint8_t ScriptingBool;
static_assert(sizeof(ScriptingBool) == 1, "a managed bool crosses as one byte");
