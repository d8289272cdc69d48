// Shared by the object-model tests: stand-ins for engine classes (registered in the engine's
// type registry under their engine names and ClassIDs), a log collector and an in-memory
// persistent manager.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager.h"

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

// Registers the stand-ins and the engine classes they build on (EditorExtension, Component,
// GameObject, NamedObject) once and numbers the engine's types; call
// while no object of them is alive.
void InitializeObjectTestTypes();

// The messages and modes of log reports made while it lives (any thread).
class LogCollector
{
public:
    LogCollector();
    ~LogCollector();

    std::vector<std::string> Messages() const;
    std::vector<int32_t> Modes() const;
    std::vector<int32_t> InstanceIDs() const;
    bool Contains(const std::string& text) const;

private:
    static void Collect(void* self, const LogEntry& entry, LogType type, bool mainThread);

    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Messages;
    std::vector<int32_t> m_Modes;
    std::vector<int32_t> m_InstanceIDs;
};

// Replaces the debugger-break hook (fatal modes would end the process) while it lives.
class ScopedBreakCatcher
{
public:
    ScopedBreakCatcher();
    ~ScopedBreakCatcher();
    static int s_Breaks;
};

// An in-memory persistent manager, installed while it lives. Files hold objects by class;
// loading produces them registered and persistent. Instance IDs of stored objects are
// positive even numbers from 2 on.
class FakePersistentManager : public PersistentManager
{
public:
    FakePersistentManager();
    ~FakePersistentManager() override;

    // Puts an object of the class into the file and returns its instance ID.
    int32_t Store(const char* path, int64_t localID, const TypeRecord* type);

    int32_t GetInstanceIDFromPathAndLocalID(const char* path, int64_t localIdentifierInFile) override;
    Object* LoadObject(int32_t instanceID) override;
    Object* LoadObjectThreaded(int32_t instanceID, int32_t) override;
    Object* FindCompletedThreadedObject(int32_t instanceID) override;
    bool InstanceIDToSerializedObjectIdentifierForWriting(int32_t instanceID, SerializedObjectIdentifier& identifier) override;
    void SerializedObjectIdentifierToInstanceID(const SerializedObjectIdentifier& identifier, int32_t& instanceID) override;
    bool IsObjectAvailable(int32_t instanceID) override;
    void MakeObjectUnpersistent(int32_t instanceID, UnpersistMode mode) override;
    void LoadObjects(const int32_t* instanceIDs, size_t count) override;
    int LoadFileCompletely(const char* path) override;

    // Objects LoadObjectThreaded made and nobody integrated yet; destroys them.
    void DestroyThreadedLoadedObjects();

    int loadCalls = 0;
    int readCalls = 0;
    std::vector<std::pair<int32_t, UnpersistMode>> unpersistCalls;

private:
    int32_t FileIndex(const std::string& path);
    Object* Produce(int32_t instanceID, ObjectCreationMode mode);

    std::vector<std::string> m_Paths;
    std::map<std::pair<int32_t, int64_t>, int32_t> m_IdentifierToID;
    std::map<int32_t, std::pair<int32_t, int64_t>> m_IDToIdentifier;
    std::map<int32_t, const TypeRecord*> m_StoredTypes;
    std::map<int32_t, Object*> m_ThreadedLoaded;
    int32_t m_HighestID = 0;
    PersistentManager* m_Previous;
};
