// Managed values as native code holds them: pointers into the managed runtime's own records,
// opaque here. The tags are the embedded runtime's own structure names, so its headers fit.
#pragma once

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
