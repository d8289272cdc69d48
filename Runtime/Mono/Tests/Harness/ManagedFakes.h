// Test doubles of native internal-call bodies that the engine does not register yet, for the
// managed test host only. A family of fakes (one file under Fakes/, named after its family)
// lists real internal-call names with test bodies:
//
//     const ManagedFake kSceneFakes[] = {{"KestuEngine.SceneManagement.Scene::IsValidInternal", &FakeIsValid}};
//     ManagedFakeFamily s_SceneFakes("scene", kSceneFakes);
//
// A fake is registered only when the engine's table lacks its name, so a real body always wins
// once it lands. Fake bodies note what they were asked with RecordFakeCall; C# tests read the
// notes through KestuTest.Fake.Calls().
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct ManagedFake
{
    const char* name; // "Namespace.Class::Method", as the engine registers it
    const void* function;
};

// A fake from any function pointer: DeclareManagedFake("KestuEngine.Animator::SetTriggerID", &SetTriggerID).
template<class Function>
ManagedFake DeclareManagedFake(const char* name, Function function)
{
    return ManagedFake{name, reinterpret_cast<const void*>(function)};
}

struct ManagedFakeFamily
{
    template<size_t N>
    ManagedFakeFamily(const char* family, const ManagedFake (&fakes)[N])
        : ManagedFakeFamily(family, fakes, N)
    {
    }
    ManagedFakeFamily(const char* family, const ManagedFake* fakes, size_t count);
};

// Registers the fakes whose names the engine's table lacks; after the engine registered its own.
void RegisterManagedFakes();
// Whether the body registered under this name is a fake.
bool IsManagedFake(const char* name);

void RecordFakeCall(const std::string& call);
std::vector<std::string> TakeFakeCalls();
