// The test double of the persistent manager.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/PersistentManager.h"

// An in-memory persistent manager, installed while it lives. Files hold objects by local
// identifier and class; loading produces them registered and persistent, counting the calls.
// Instance IDs of stored objects are positive even numbers from 2 on.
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
    [[nodiscard]] int LoadFileCompletely(const char* path) override;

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
