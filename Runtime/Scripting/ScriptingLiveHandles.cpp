#include "Runtime/Scripting/ScriptingLiveHandles.h"
#include <mutex>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/HashMap.h"

namespace
{
std::mutex& HandlesMutex()
{
    static std::mutex s_Mutex;
    return s_Mutex;
}

// Left held at exit: finalisers may still release handles while statics are destroyed.
HashMap<const void*, bool>& Handles()
{
    typedef HashMap<const void*, bool> Set;
    static Set* s_Handles = new (KESTU_MALLOC(MemLabelIdentifier::ScriptingNativeRuntime, sizeof(Set))) Set(MemLabelIdentifier::ScriptingNativeRuntime);
    return *s_Handles;
}
} // namespace

namespace ScriptingLiveHandles
{
void Add(const void* record)
{
    if (record == nullptr)
        return;
    std::lock_guard<std::mutex> lock(HandlesMutex());
    Handles().Insert(record, true);
}

bool Remove(const void* record)
{
    if (record == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(HandlesMutex());
    return Handles().Erase(record);
}

bool Contains(const void* record)
{
    if (record == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(HandlesMutex());
    return Handles().FindValue(record) != nullptr;
}
} // namespace ScriptingLiveHandles
