#include "Modules/IMGUI/GUIContent.h"
#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingClassProxies.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
constexpr int kTemporaryCount = 4;
constexpr uint32_t kDispatchEntryBlockSize = 56;
constexpr uint32_t kDispatchEntryChunkSize = 32768;

// In static storage, made on first use and never destroyed: late static destructors must not
// free through an allocator that is gone. Their strings are let go at engine shutdown.
alignas(GUIContent) unsigned char s_TemporaryStorage[kTemporaryCount][sizeof(GUIContent)];
GUIContent* s_Temporaries[kTemporaryCount] = {};
int s_NextTemporary = 0;

PoolAllocator* s_DispatchEntryPool = nullptr;

GUIContent& Temporary(int index)
{
    if (s_Temporaries[index] == nullptr)
        s_Temporaries[index] = new (s_TemporaryStorage[index]) GUIContent();
    return *s_Temporaries[index];
}

ScriptingObjectPtr ReadObjectField(ScriptingObjectPtr object, const ScriptingClassProxyField& field)
{
    if (field.offset < 0)
        return nullptr;
    ScriptingObjectPtr value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(object) + field.offset, sizeof(value));
    return value;
}

void AssignManagedString(UTF16String& target, ScriptingObjectPtr managedString)
{
    const basic_string utf8 = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(managedString));
    target.Assign(utf8.c_str(), utf8.size());
}

void CreateDispatchEntryPool(void*)
{
    s_DispatchEntryPool = KESTU_NEW(PoolAllocator, MemLabelIdentifier::PoolAlloc, MemLabelIdentifier::PoolAlloc, false, "MemPoolAlloc",
        kDispatchEntryBlockSize, kDispatchEntryChunkSize);
    RegisterPoolAllocator(s_DispatchEntryPool);
}

void DestroyDispatchEntryPool(void*)
{
    KESTU_DELETE(s_DispatchEntryPool, MemLabelIdentifier::PoolAlloc);
    s_DispatchEntryPool = nullptr;
    for (GUIContent* temporary : s_Temporaries)
    {
        if (temporary == nullptr)
            continue;
        temporary->m_Text.Assign("", 0);
        temporary->m_Tooltip.Assign("", 0);
        temporary->m_Image = 0;
    }
}

InitCleanupCallback s_DispatchEntryPoolCallbacks(&CreateDispatchEntryPool, &DestroyDispatchEntryPool, 0);
}

GUIContent::GUIContent()
    : m_Text("", MemLabelIdentifier::String)
    , m_Tooltip("", MemLabelIdentifier::String)
    , m_Image(0)
{
}

GUIContent& GUIContent::TempFromManaged(ScriptingObjectPtr managedContent)
{
    GUIContent& content = Temporary(s_NextTemporary);
    s_NextTemporary = (s_NextTemporary + 1) % kTemporaryCount;
    FromManaged(managedContent, content);
    return content;
}

void GUIContent::FromManaged(ScriptingObjectPtr managedContent, GUIContent& content)
{
    if (managedContent == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        content.m_Text.Assign("", 0);
        content.m_Tooltip.Assign("", 0);
        content.m_Image = 0;
        return;
    }
    AssignManagedString(content.m_Text, ReadObjectField(managedContent, GetGUIContentTextField()));
    AssignManagedString(content.m_Tooltip, ReadObjectField(managedContent, GetGUIContentTooltipField()));
    content.m_Image = ScriptingObjectGetInstanceID(ReadObjectField(managedContent, GetGUIContentImageField()));
}

PoolAllocator* GetGUIDispatchEntryPool()
{
    return s_DispatchEntryPool;
}
