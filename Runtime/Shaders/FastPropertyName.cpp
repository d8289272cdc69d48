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
PropertyNameTable* s_Table = nullptr;

void DestroyPropertyNameTable(void*)
{
    MutexLockScope lock(s_TableMutex);
    KESTU_DELETE(s_Table, MemLabelIdentifier::Shader);
    s_Table = nullptr;
}

InitCleanupCallback s_PropertyNameTableNode(nullptr, &DestroyPropertyNameTable);
} // namespace

void FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
        name = "";
    const basic_string key(core::kBorrowText, name, MemLabelIdentifier::Shader);
    MutexLockScope lock(s_TableMutex);
    if (s_Table == nullptr)
        s_Table = KESTU_NEW(PropertyNameTable, MemLabelIdentifier::Shader);
    auto found = s_Table->ids.Find(key);
    if (found != s_Table->ids.end())
    {
        index = found->value;
        return;
    }
    basic_string* copy = KESTU_NEW(basic_string, MemLabelIdentifier::Shader, name, MemLabelIdentifier::Shader);
    index = int32_t(s_Table->names.size());
    s_Table->names.push_back(copy);
    s_Table->ids.Insert(*copy, index);
}

const char* FastPropertyName::GetName() const
{
    MutexLockScope lock(s_TableMutex);
    if (index < 0 || s_Table == nullptr || size_t(index) >= s_Table->names.size())
        return "<noninit>";
    return s_Table->names[size_t(index)]->c_str();
}
