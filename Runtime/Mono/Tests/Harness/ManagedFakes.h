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
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Scripting/ScriptingUtility.h"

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

// A new native object (a texture: it has a name and an instance ID) bound to the script's
// wrapper, so engine-null, names and instance IDs work for the wrappers fakes stand behind; its
// instance ID.
int32_t BindFakeNativeObject(ScriptingObjectPtr wrapper);

// A managed List<T> of values, read and filled the way native bodies do: fields found by name,
// a grown element array stored through the write barrier. A null or other object raises the
// argument exception with nullMessage.
struct FakeValueList
{
    FakeValueList(ScriptingObjectPtr list, const char* nullMessage);
    int32_t Count() const;
    const void* Items() const;
    // count elements of elementSize bytes: the element array is replaced by a new one of exactly
    // count when shorter (the old elements copied), the size becomes count and the version moves.
    void* Resize(int32_t count, int32_t elementSize);

private:
    ScriptingValueList m_List;
};
