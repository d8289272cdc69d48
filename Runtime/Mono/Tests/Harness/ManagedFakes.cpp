#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"

namespace
{
struct Family
{
    const char* family;
    const ManagedFake* fakes;
    size_t count;
};

std::vector<Family>& Families()
{
    static std::vector<Family> families;
    return families;
}

std::set<std::string> s_Registered;
std::mutex s_CallsMutex;
std::vector<std::string> s_Calls;
}

ManagedFakeFamily::ManagedFakeFamily(const char* family, const ManagedFake* fakes, size_t count)
{
    Families().push_back(Family{family, fakes, count});
}

void RegisterManagedFakes()
{
    for (const Family& family : Families())
    {
        for (size_t i = 0; i < family.count; ++i)
        {
            const ManagedFake& fake = family.fakes[i];
            if (FindScriptingInternalCall(fake.name) != nullptr)
                continue;
            ScriptingAddInternalCall(fake.name, fake.function);
            s_Registered.insert(fake.name);
        }
    }
}

bool IsManagedFake(const char* name)
{
    return s_Registered.count(name) != 0;
}

void RecordFakeCall(const std::string& call)
{
    std::lock_guard<std::mutex> lock(s_CallsMutex);
    s_Calls.push_back(call);
}

std::vector<std::string> TakeFakeCalls()
{
    std::vector<std::string> calls;
    std::lock_guard<std::mutex> lock(s_CallsMutex);
    calls.swap(s_Calls);
    return calls;
}

int32_t BindFakeNativeObject(ScriptingObjectPtr wrapper)
{
    Texture2D* object = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    BindScriptingWrapperToObject(wrapper, object);
    return object->GetInstanceID();
}

namespace
{
// The fields of the List<T> classes seen so far, found by name once per class (main thread).
struct ListLayout
{
    ScriptingClassPtr klass = nullptr;
    int32_t items = 0;
    int32_t size = 0;
    int32_t version = 0;
    ScriptingClassPtr elementClass = nullptr;
};
std::vector<ListLayout> s_ListLayouts;

const ListLayout* FindListLayout(ScriptingClassPtr klass)
{
    for (const ListLayout& layout : s_ListLayouts)
        if (layout.klass == klass)
            return &layout;
    ScriptingFieldPtr items = ScriptingListGetItemsField(klass);
    ScriptingFieldPtr size = items != nullptr ? ScriptingClassGetFieldFromName(klass, "_size") : nullptr;
    ScriptingFieldPtr version = items != nullptr ? ScriptingClassGetFieldFromName(klass, "_version") : nullptr;
    if (size == nullptr || version == nullptr)
        return nullptr;
    s_ListLayouts.push_back(ListLayout{klass, ScriptingFieldGetOffset(items), ScriptingFieldGetOffset(size), ScriptingFieldGetOffset(version),
        ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(items))});
    return &s_ListLayouts.back();
}
}

FakeValueList::FakeValueList(ScriptingObjectPtr list, const char* nullMessage)
    : m_List(list)
{
    const ListLayout* layout = list != nullptr ? FindListLayout(ScriptingObjectGetClass(list)) : nullptr;
    if (layout == nullptr)
        RaiseArgumentException("%s", nullMessage);
    m_ItemsOffset = layout->items;
    m_SizeOffset = layout->size;
    m_VersionOffset = layout->version;
    m_ElementClass = layout->elementClass;
}

int32_t FakeValueList::Count() const
{
    return *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(m_List) + m_SizeOffset);
}

const void* FakeValueList::Items() const
{
    ScriptingArrayPtr items = *reinterpret_cast<ScriptingArrayPtr const*>(reinterpret_cast<const char*>(m_List) + m_ItemsOffset);
    return ScriptingArrayLength(items) > 0 ? ScriptingArrayElementPtr(items, 0, 0) : nullptr;
}

void* FakeValueList::Resize(int32_t count, int32_t elementSize)
{
    char* list = reinterpret_cast<char*>(m_List);
    ScriptingArrayPtr items = *reinterpret_cast<ScriptingArrayPtr*>(list + m_ItemsOffset);
    if (ScriptingArrayLength(items) < count)
    {
        ScriptingArrayPtr grown = ScriptingArrayNew(m_ElementClass, elementSize, count);
        const int32_t kept = std::min(Count(), count);
        if (kept > 0)
            memcpy(ScriptingArrayElementPtr(grown, 0, elementSize), ScriptingArrayElementPtr(items, 0, elementSize), size_t(kept) * size_t(elementSize));
        ScriptingObjectSetFieldReference(m_List, m_ItemsOffset, reinterpret_cast<ScriptingObjectPtr>(grown));
        items = grown;
    }
    *reinterpret_cast<int32_t*>(list + m_SizeOffset) = count;
    *reinterpret_cast<int32_t*>(list + m_VersionOffset) += 1;
    return count > 0 ? ScriptingArrayElementPtr(items, 0, elementSize) : nullptr;
}
