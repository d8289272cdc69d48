#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include <algorithm>
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace ObjectTestClasses
{
IMPLEMENT_REGISTER_CLASS(Camera, 20, .classFlag = true)
IMPLEMENT_REGISTER_CLASS(Mesh, 43)

Mesh::Trace Mesh::s_Trace;
}

void InitializeObjectTestTypes()
{
    using namespace ObjectTestClasses;
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    EditorExtension::RegisterClass("Core");
    Component::RegisterClass("Core");
    Behaviour::RegisterClass("Core");
    ObjectTestClasses::Camera::RegisterClass("Core");
    GameObject::RegisterClass("Core");
    NamedObject::RegisterClass("Core");
    Texture::RegisterClass("Core");
    Texture2D::RegisterClass("Core");
    Mesh::RegisterClass("Core");
    GetTypeRegistry().InitializeAllTypes();
}

LogCollector::LogCollector()
{
    GlobalCallbacks::Get().logMessage.Register(nullptr, &Collect, this);
}

LogCollector::~LogCollector()
{
    GlobalCallbacks::Get().logMessage.Unregister(&Collect, this);
}

void LogCollector::Collect(void* self, const LogEntry& entry, LogType, bool)
{
    LogCollector* collector = static_cast<LogCollector*>(self);
    std::lock_guard<std::mutex> lock(collector->m_Mutex);
    collector->m_Messages.push_back(entry.message);
    collector->m_Modes.push_back(entry.mode);
    collector->m_InstanceIDs.push_back(entry.instanceID);
}

std::vector<std::string> LogCollector::Messages() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Messages;
}

std::vector<int32_t> LogCollector::Modes() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Modes;
}

std::vector<int32_t> LogCollector::InstanceIDs() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_InstanceIDs;
}

bool LogCollector::Contains(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return std::any_of(m_Messages.begin(), m_Messages.end(), [&](const std::string& m) { return m.find(text) != std::string::npos; });
}

int ScopedBreakCatcher::s_Breaks = 0;

ScopedBreakCatcher::ScopedBreakCatcher()
{
    s_Breaks = 0;
    SetDebugBreakHook([](int32_t) { ++s_Breaks; });
}

ScopedBreakCatcher::~ScopedBreakCatcher()
{
    SetDebugBreakHook(nullptr);
}

FakePersistentManager::FakePersistentManager()
    : m_Previous(GetPersistentManagerPtr())
{
    SetPersistentManager(this);
}

FakePersistentManager::~FakePersistentManager()
{
    DestroyThreadedLoadedObjects();
    SetPersistentManager(m_Previous);
}

int32_t FakePersistentManager::FileIndex(const std::string& path)
{
    for (size_t i = 0; i < m_Paths.size(); ++i)
        if (m_Paths[i] == path)
            return static_cast<int32_t>(i);
    m_Paths.push_back(path);
    return static_cast<int32_t>(m_Paths.size() - 1);
}

int32_t FakePersistentManager::Store(const char* path, int64_t localID, const TypeRecord* type)
{
    const int32_t instanceID = GetInstanceIDFromPathAndLocalID(path, localID);
    m_StoredTypes[instanceID] = type;
    return instanceID;
}

int32_t FakePersistentManager::GetInstanceIDFromPathAndLocalID(const char* path, int64_t localIdentifierInFile)
{
    SerializedObjectIdentifier identifier;
    identifier.serializedFileIndex = FileIndex(path);
    identifier.localIdentifierInFile = localIdentifierInFile;
    int32_t instanceID = 0;
    SerializedObjectIdentifierToInstanceID(identifier, instanceID);
    return instanceID;
}

Object* FakePersistentManager::Produce(int32_t instanceID, ObjectCreationMode mode)
{
    const auto stored = m_StoredTypes.find(instanceID);
    if (stored == m_StoredTypes.end())
        return nullptr;
    Object* object = ProduceObject(Object::GetTypeStatic(), stored->second, instanceID, MemLabelIdentifier::BaseObject, mode);
    if (object != nullptr)
        object->SetIsPersistent(true);
    return object;
}

Object* FakePersistentManager::LoadObject(int32_t instanceID)
{
    ++loadCalls;
    const auto threaded = m_ThreadedLoaded.find(instanceID);
    if (threaded != m_ThreadedLoaded.end())
    {
        Object* object = threaded->second;
        m_ThreadedLoaded.erase(threaded);
        Object::RegisterInstanceID(object);
        object->PostLoad(kPostLoadModeLoadedFromFile);
        return object;
    }
    Object* object = Produce(instanceID, ObjectCreationMode::Main);
    if (object != nullptr)
        object->PostLoad(kPostLoadModeLoadedFromFile);
    return object;
}

Object* FakePersistentManager::LoadObjectThreaded(int32_t instanceID, int32_t)
{
    ++readCalls;
    Object* object = Produce(instanceID, ObjectCreationMode::Deferred);
    if (object != nullptr)
        m_ThreadedLoaded[instanceID] = object;
    return object;
}

Object* FakePersistentManager::FindCompletedThreadedObject(int32_t instanceID)
{
    const auto threaded = m_ThreadedLoaded.find(instanceID);
    return threaded != m_ThreadedLoaded.end() ? threaded->second : nullptr;
}

bool FakePersistentManager::InstanceIDToSerializedObjectIdentifierForWriting(int32_t instanceID, SerializedObjectIdentifier& identifier)
{
    const auto it = m_IDToIdentifier.find(instanceID);
    if (it == m_IDToIdentifier.end())
        return false;
    identifier.serializedFileIndex = it->second.first;
    identifier.localIdentifierInFile = it->second.second;
    return true;
}

void FakePersistentManager::SerializedObjectIdentifierToInstanceID(const SerializedObjectIdentifier& identifier, int32_t& instanceID)
{
    const std::pair<int32_t, int64_t> key(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    const auto it = m_IdentifierToID.find(key);
    if (it != m_IdentifierToID.end())
    {
        instanceID = it->second;
        return;
    }
    m_HighestID += 2;
    instanceID = m_HighestID;
    m_IdentifierToID[key] = instanceID;
    m_IDToIdentifier[instanceID] = key;
}

bool FakePersistentManager::IsObjectAvailable(int32_t instanceID)
{
    return m_StoredTypes.count(instanceID) != 0;
}

void FakePersistentManager::MakeObjectUnpersistent(int32_t instanceID, UnpersistMode mode)
{
    unpersistCalls.emplace_back(instanceID, mode);
    if (Object* object = InstanceIDMapFind(instanceID))
        object->SetIsPersistent(false);
}

void FakePersistentManager::LoadObjects(const int32_t* instanceIDs, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (InstanceIDMapFind(instanceIDs[i]) == nullptr)
            LoadObject(instanceIDs[i]);
}

int FakePersistentManager::LoadFileCompletely(const char* path)
{
    const int32_t file = FileIndex(path);
    for (const auto& entry : m_IDToIdentifier)
        if (entry.second.first == file && m_StoredTypes.count(entry.first) != 0 && InstanceIDMapFind(entry.first) == nullptr)
            LoadObject(entry.first);
    return 0;
}

void FakePersistentManager::DestroyThreadedLoadedObjects()
{
    for (auto& entry : m_ThreadedLoaded)
        DestroySingleObject(entry.second);
    m_ThreadedLoaded.clear();
}
