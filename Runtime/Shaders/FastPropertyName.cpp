#include "Runtime/Shaders/FastPropertyName.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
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
}

InitCleanupCallback s_PropertyNameTableNode(nullptr, &DestroyPropertyNameTable);
} // namespace

void FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
        name = "";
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
    basic_string* copy = KESTU_NEW(basic_string, MemLabelIdentifier::Shader, name, MemLabelIdentifier::Shader);
    index = int32_t(s_PropertyNameTable->names.size());
    s_PropertyNameTable->names.push_back(copy);
    s_PropertyNameTable->ids.Insert(*copy, index);
}

const char* FastPropertyName::GetName() const
{
    MutexLockScope lock(s_TableMutex);
    if (index < 0 || s_PropertyNameTable == nullptr || size_t(index) >= s_PropertyNameTable->names.size())
        return "<noninit>";
    return s_PropertyNameTable->names[size_t(index)]->c_str();
}
