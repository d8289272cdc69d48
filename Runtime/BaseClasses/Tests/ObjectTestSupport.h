// Shared by the object-model tests: stand-ins for engine classes (registered in the engine's
// type registry under their engine names and ClassIDs), with the shared log collector and
// persistent-manager double.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/FakePersistentManager.h"
#include "Runtime/Testing/LogCollector.h"

namespace ObjectTestClasses
{
// The engine's own classes where they exist; stand-ins for the rest.
using Component = Kestu::Component;
using ::GameObject;
using ::NamedObject;

using ::Behaviour;
using ::Texture;
using ::Texture2D;

class Camera : public Behaviour
{
    REGISTER_CLASS(Camera, Behaviour);

public:
    Camera(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// Records what the destroy path does to it.
class Mesh : public NamedObject
{
    REGISTER_CLASS(Mesh, NamedObject);

public:
    struct Trace
    {
        int resets = 0;
        int cleanups = 0;
        int destructions = 0;
        bool registeredAtCleanup = true;
        int32_t idAtDestruction = -1;
    };
    static Trace s_Trace;

    Mesh(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~Mesh() override
    {
        ++s_Trace.destructions;
        s_Trace.idAtDestruction = GetInstanceID();
    }
    void Reset() override { ++s_Trace.resets; }
    void CleanupBeforeDestroy() override
    {
        ++s_Trace.cleanups;
        s_Trace.registeredAtCleanup = InstanceIDMapFind(GetInstanceID()) == this;
    }
};
}

// The object model's and the textures' modules with the stand-ins (SetUpTestModules), once;
// call while no object of them is alive.
void InitializeObjectTestTypes();

// Replaces the debugger-break hook (fatal modes would end the process) while it lives.
class ScopedBreakCatcher
{
public:
    ScopedBreakCatcher();
    ~ScopedBreakCatcher();
    static int s_Breaks;
};
