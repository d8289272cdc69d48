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

FakeValueList::FakeValueList(ScriptingObjectPtr list, const char* nullMessage)
    : m_List(list)
{
    if (!m_List.IsValid())
        RaiseArgumentException("%s", nullMessage);
}

int32_t FakeValueList::Count() const
{
    return m_List.Count();
}

const void* FakeValueList::Items() const
{
    return m_List.Items();
}

void* FakeValueList::Resize(int32_t count, int32_t elementSize)
{
    return m_List.Resize(count, elementSize);
}
