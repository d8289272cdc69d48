#include "Runtime/Shaders/FastPropertyName.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/GfxDevice/BuiltinPropertyNameIndex.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
struct PropertyNameTable
{
    HashMap<basic_string, int32_t> ids{MemLabelIdentifier::Shader};
    dynamic_array<basic_string*> names{MemLabelIdentifier::Shader};

    ~PropertyNameTable()
    {
        for (basic_string* name : names)
            KESTU_DELETE(name, MemLabelIdentifier::Shader);
    }
};

Mutex s_TableMutex;
PropertyNameTable* s_PropertyNameTable = nullptr;

void DestroyPropertyNameTable(void*)
{
    MutexLockScope lock(s_TableMutex);
    KESTU_DELETE(s_PropertyNameTable, MemLabelIdentifier::Shader);
    s_PropertyNameTable = nullptr;
    BuiltinPropertyNameIndex::Destroy();
}

// The tagged id of a built-in shader value's name (vector, matrix, texture environment), or -1.
int32_t FindBuiltinPropertyId(const char* name)
{
    int32_t builtin = 0;
    if (BuiltinPropertyNameIndex::FindVector(name, &builtin))
        return int32_t(0x40000000u | uint32_t(builtin));
    if (BuiltinPropertyNameIndex::FindMatrix(name, &builtin))
        return int32_t(0x80000000u | uint32_t(builtin));
    if (BuiltinPropertyNameIndex::FindTexture(name, &builtin))
        return int32_t(0xC0000000u | uint32_t(builtin));
    return -1;
}

InitCleanupCallback s_PropertyNameTableNode(nullptr, &DestroyPropertyNameTable);
} // namespace

void FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
        name = "";
    if (std::strcmp(name, "<noninit>") == 0)
    {
        index = -1;
        return;
    }
    const basic_string key(core::kBorrowText, name, MemLabelIdentifier::Shader);
    MutexLockScope lock(s_TableMutex);
    if (s_PropertyNameTable == nullptr)
        s_PropertyNameTable = KESTU_NEW(PropertyNameTable, MemLabelIdentifier::Shader);
    auto found = s_PropertyNameTable->ids.Find(key);
    if (found != s_PropertyNameTable->ids.end())
    {
        index = found->value;
        return;
    }
    const int32_t builtin = FindBuiltinPropertyId(name);
    if (builtin != -1)
    {
        // Built-in names take no ordinal; the map remembers them for the next lookup.
        s_PropertyNameTable->ids.Insert(basic_string(name, MemLabelIdentifier::Shader), builtin);
        index = builtin;
        return;
    }
    basic_string* copy = KESTU_NEW(basic_string, MemLabelIdentifier::Shader, name, MemLabelIdentifier::Shader);
    index = int32_t(s_PropertyNameTable->names.size());
    s_PropertyNameTable->names.push_back(copy);
    s_PropertyNameTable->ids.Insert(*copy, index);
}

const char* FastPropertyName::GetName() const
{
    if (index == -1)
        return "<noninit>";
    const uint32_t builtinIndex = uint32_t(index) & 0x3FFFFFFFu;
    switch (uint32_t(index) >> 30)
    {
        case 1: return GetBuiltinVectorName(int32_t(builtinIndex));
        case 2: return GetBuiltinMatrixName(int32_t(builtinIndex));
        case 3: return GetBuiltinTextureName(int32_t(builtinIndex));
        default: break;
    }
    MutexLockScope lock(s_TableMutex);
    if (index < 0 || s_PropertyNameTable == nullptr || size_t(index) >= s_PropertyNameTable->names.size())
        return "<noninit>";
    return s_PropertyNameTable->names[size_t(index)]->c_str();
}
