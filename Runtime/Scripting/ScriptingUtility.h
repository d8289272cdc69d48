// Conversions of managed values to engine values.
#pragma once
#include <cstring>
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/BasicString.h"

// The UTF-8 text of a managed string (label String); a null string gives an empty text.
// Strings of up to 499 code units convert without a heap allocation besides the result.
basic_string ScriptingStringToUTF8(ScriptingStringPtr string);
// The same for a string reached through a reference.
basic_string ScriptingStringToUTF8(ScriptingStringPtr* string);

// CRC-32 of the string's UTF-8 form up to its first NUL; 0 for a null string. Pure ASCII is
// hashed from the characters' low bytes without converting.
uint32_t ScriptingStringCRC32(ScriptingStringPtr string);

// The carrier of one managed string argument of an internal-call body: the UTF-8 copy is made
// on first use only, and a null string reads as an empty text. Lives on the body's stack, so it
// must be gone before the body raises an exception.
class ScriptingStringArgument
{
public:
    explicit ScriptingStringArgument(ScriptingStringPtr managed) : m_Managed(managed), m_Native(MemLabelIdentifier::String) {}
    ScriptingStringArgument(const ScriptingStringArgument&) = delete;
    ScriptingStringArgument& operator=(const ScriptingStringArgument&) = delete;

    bool IsNull() const { return m_Managed == nullptr; }
    ScriptingStringPtr GetManaged() const { return m_Managed; }
    const basic_string& ToUTF8();
    const char* c_str() { return ToUTF8().c_str(); }
    // The text, or null for a null managed string.
    const char* c_str_or_null() { return m_Managed != nullptr ? c_str() : nullptr; }
    bool IsConverted() const { return m_Converted; }

private:
    ScriptingStringPtr m_Managed;
    basic_string m_Native;
    bool m_Converted = false;
};

// Writes a value field (or a reference field) of a managed object by name; a class without
// the field is left as it is.
template<class T>
void ScriptingObjectSetValueField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, const T& value)
{
    if (ScriptingFieldPtr field = ScriptingClassGetFieldFromName(klass, name))
        std::memcpy(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field), &value, sizeof(T));
}

inline void ScriptingObjectSetReferenceField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, ScriptingObjectPtr value)
{
    if (ScriptingFieldPtr field = ScriptingClassGetFieldFromName(klass, name))
        ScriptingObjectSetFieldReference(object, ScriptingFieldGetOffset(field), value);
}

// A managed List<T> of value elements (its items array, size and version, found by name once per
// list class). Writing n elements replaces a shorter items array by a new one of n (stored with
// the write barrier), sets the size and moves the version. Main thread.
class ScriptingValueList
{
public:
    // Null (or no List<T>) gives an invalid list.
    explicit ScriptingValueList(ScriptingObjectPtr list);
    bool IsValid() const { return m_List != nullptr; }
    int32_t Count() const;
    const void* Items() const;
    // Room for count elements of elementSize bytes (the first elements kept), the size count.
    void* Resize(int32_t count, int32_t elementSize);

private:
    ScriptingObjectPtr m_List = nullptr;
    int32_t m_ItemsOffset = 0;
    int32_t m_SizeOffset = 0;
    int32_t m_VersionOffset = 0;
    ScriptingClassPtr m_ElementClass = nullptr;
};
