#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace startuptest
{
namespace
{
template<int32_t BaseClassID>
void RegisterStandIn(const char* name)
{
    TypeRegistrationDesc desc;
    desc.init.base = FindTypeByClassID(BaseClassID);
    desc.init.factory = &ProduceClassInstance<BuiltinAssetStandIn<BaseClassID>>;
    desc.init.className = name;
    desc.init.classNamespace = "";
    desc.init.module = "Core";
    desc.init.classID = 1000000 + BaseClassID;
    desc.init.size = int32_t(sizeof(BuiltinAssetStandIn<BaseClassID>));
    desc.type = &BuiltinAssetStandIn<BaseClassID>::s_TypeRecord;
    RegisterTypeInGlobalRegistry(desc);
}
}

void RegisterStartupTestClasses()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterAllClasses();
    RegisterStandIn<28>("Texture2DStandIn");
    RegisterStandIn<21>("MaterialStandIn");
    RegisterStandIn<128>("FontStandIn");
    RegisterStandIn<213>("SpriteStandIn");
    GetTypeRegistry().InitializeAllTypes();
    ManagerTable::InitializeClasses();
}

const TypeRecord* StandInType(int32_t baseClassID)
{
    switch (baseClassID)
    {
        case 28: return &BuiltinAssetStandIn<28>::s_TypeRecord;
        case 21: return &BuiltinAssetStandIn<21>::s_TypeRecord;
        case 128: return &BuiltinAssetStandIn<128>::s_TypeRecord;
        case 213: return &BuiltinAssetStandIn<213>::s_TypeRecord;
        default: return nullptr;
    }
}

LogCapture::LogCapture()
{
    SetConsoleHook(&Quiet);
    GlobalCallbacks::Get().logMessage.Register(nullptr, &Capture, this);
}

LogCapture::~LogCapture()
{
    GlobalCallbacks::Get().logMessage.Unregister(&Capture, this);
    SetConsoleHook(nullptr);
}

bool LogCapture::Contains(const std::string& text) const
{
    for (const std::string& error : m_Errors)
        if (error == text)
            return true;
    return false;
}

void LogCapture::Capture(void* self, const LogEntry& entry, LogType type, bool)
{
    if (type == LogTypeError || type == LogTypeWarning || type == LogTypeAssert || type == LogTypeException)
        static_cast<LogCapture*>(self)->m_Errors.emplace_back(entry.message);
}

TestPersistentManager::TestPersistentManager()
    : m_Previous(GetPersistentManagerPtr())
{
    SetPersistentManager(this);
}

TestPersistentManager::~TestPersistentManager()
{
    SetPersistentManager(m_Previous);
}

int32_t TestPersistentManager::FileIndex(const std::string& path)
{
    for (size_t i = 0; i < m_Paths.size(); ++i)
        if (m_Paths[i] == path)
            return int32_t(i);
    m_Paths.push_back(path);
    return int32_t(m_Paths.size() - 1);
}

int32_t TestPersistentManager::Store(const char* path, int64_t localIdentifier, const TypeRecord* type)
{
    const int32_t instanceID = GetInstanceIDFromPathAndLocalID(path, localIdentifier);
    m_StoredTypes[instanceID] = type;
    return instanceID;
}

int32_t TestPersistentManager::GetInstanceIDFromPathAndLocalID(const char* path, int64_t localIdentifierInFile)
{
    SerializedObjectIdentifier identifier;
    identifier.serializedFileIndex = FileIndex(path);
    identifier.localIdentifierInFile = localIdentifierInFile;
    int32_t instanceID = 0;
    SerializedObjectIdentifierToInstanceID(identifier, instanceID);
    return instanceID;
}

Object* TestPersistentManager::LoadObject(int32_t instanceID)
{
    const auto stored = m_StoredTypes.find(instanceID);
    if (stored == m_StoredTypes.end())
        return nullptr;
    ++loads;
    Object* object = ProduceObject(Object::GetTypeStatic(), stored->second, instanceID, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main);
    if (object != nullptr)
    {
        object->SetIsPersistent(true);
        object->PostLoad(kPostLoadModeLoadedFromFile);
    }
    return object;
}

bool TestPersistentManager::InstanceIDToSerializedObjectIdentifierForWriting(int32_t instanceID, SerializedObjectIdentifier& identifier)
{
    const auto found = m_IDToIdentifier.find(instanceID);
    if (found == m_IDToIdentifier.end())
    {
        identifier = SerializedObjectIdentifier();
        return false;
    }
    identifier.serializedFileIndex = found->second.first;
    identifier.localIdentifierInFile = found->second.second;
    return true;
}

void TestPersistentManager::SerializedObjectIdentifierToInstanceID(const SerializedObjectIdentifier& identifier, int32_t& instanceID)
{
    const std::pair<int32_t, int64_t> key(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    const auto found = m_IdentifierToID.find(key);
    if (found != m_IdentifierToID.end())
    {
        instanceID = found->second;
        return;
    }
    m_HighestID += 2;
    instanceID = m_HighestID;
    m_IdentifierToID[key] = instanceID;
    m_IDToIdentifier[instanceID] = key;
}

void TestPersistentManager::MakeObjectUnpersistent(int32_t instanceID, UnpersistMode)
{
    ++unpersists;
    const auto found = m_IDToIdentifier.find(instanceID);
    if (found == m_IDToIdentifier.end())
        return;
    m_IdentifierToID.erase(found->second);
    m_IDToIdentifier.erase(found);
    if (Object* object = InstanceIDMapFind(instanceID))
        object->SetIsPersistent(false);
}
}
