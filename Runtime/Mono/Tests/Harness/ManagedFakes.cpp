#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include <cstring>
#include <mutex>
#include <set>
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
