#include "Runtime/Serialize/PersistentManager.h"
#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Serialize/ConversionTable.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/Word.h"

namespace
{
PersistentManager* s_PersistentManager = nullptr;

constexpr uint64_t kFileBlockSize = 7168;
const char kEditorResourcesPath[] = "library/kestu editor resources";

struct CaseInsensitiveLess
{
    bool operator()(const basic_string& a, const basic_string& b) const { return StrICmp(a.c_str(), b.c_str()) < 0; }
};

struct IdentifierRecord
{
    SerializedObjectIdentifier identifier;
    int32_t instanceID;
};

bool IdentifierRecordLess(const IdentifierRecord& a, const IdentifierRecord& b)
{
    return SerializedObjectIdentifierLess()(a.identifier, b.identifier);
}

Object* FindRegisteredObject(int32_t instanceID)
{
    LockObjectCreation();
    Object* object = InstanceIDMapFind(instanceID);
    UnlockObjectCreation();
    return object;
}
}

struct PersistentManager::Data
{
    dynamic_array<StreamContainer> streams{MemLabelIdentifier::Serialization};
    std::vector<std::map<int32_t, int32_t>> globalToLocalNameSpace;
    std::vector<std::map<int32_t, int32_t>> localToGlobalNameSpace;
    std::map<basic_string, basic_string, CaseInsensitiveLess> pathRemap;
    std::set<basic_string> memoryLoadedOrCachedPaths;
    HashMap<int32_t, ThreadedAwakeData> activationQueue{MemLabelIdentifier::Serialization};
};

// ---------------------------------------------------------------------------------------------
// Progress

void LoadProgress::Advance()
{
    processedItems = std::min(processedItems + 1.0f, totalItems);
    if (progress != nullptr)
        *progress = totalItems == 0.0f ? 1.0f : processedItems * scale / totalItems;
}

void LoadProgress::ObjectRead(Object* object)
{
    for (const Callback& callback : callbacks)
        callback.function(object, callback.userData);
}

// ---------------------------------------------------------------------------------------------
// Life cycle

PersistentManager::PersistentManager(MemLabelId label)
    : m_Data(KESTU_NEW(Data, label))
    , m_Remapper(KESTU_NEW(Remapper, MemLabelIdentifier::Serialization))
    , m_ActiveNameSpace(-1)
    , m_ActiveWriteNameSpace(-1)
    , m_LoadReferencedObjects(false)
    , m_MemLabel(label)
{
}

PersistentManager::~PersistentManager()
{
    for (size_t i = 0; i < m_Data->streams.size(); ++i)
        CloseStream(int32_t(i), true);
    // Objects read and never integrated were never registered: only their memory is left.
    for (auto& entry : m_Data->activationQueue)
        DeleteObjectMemory(entry.value.object);
    KESTU_DELETE(m_Remapper, MemLabelIdentifier::Serialization);
    KESTU_DELETE(m_Data, m_MemLabel);
}

void PersistentManager::Lock(int32_t lockFlags, int32_t wanted, int32_t& taken)
{
    if ((wanted & kMutexLock) != 0 && (lockFlags & kMutexLock) == 0)
    {
        m_Mutex.Lock();
        taken |= kMutexLock;
    }
    if ((wanted & kIntegrationMutexLock) != 0 && (lockFlags & kIntegrationMutexLock) == 0)
    {
        m_IntegrationMutex.Lock();
        taken |= kIntegrationMutexLock;
    }
}

void PersistentManager::Unlock(int32_t taken)
{
    if ((taken & kIntegrationMutexLock) != 0)
        m_IntegrationMutex.Unlock();
    if ((taken & kMutexLock) != 0)
        m_Mutex.Unlock();
}

void PersistentManager::AddStream()
{
    MutexLockScope lock(m_Mutex);
    m_Data->streams.push_back(StreamContainer());
    m_Data->globalToLocalNameSpace.emplace_back();
    m_Data->localToGlobalNameSpace.emplace_back();
}

// ---------------------------------------------------------------------------------------------
// Path table (supplied by the path-name manager)

int32_t PersistentManager::FindOrInsertPath(const FileIdentifier&, int32_t)
{
    return -1;
}

int32_t PersistentManager::FindOrInsertPathLowercase(const char*, bool)
{
    return -1;
}

basic_string PersistentManager::GetPathNameAt(int32_t)
{
    return basic_string(MemLabelIdentifier::String);
}

FileIdentifier PersistentManager::GetFileIdentifierAt(int32_t)
{
    return FileIdentifier();
}

void PersistentManager::SetPathRemap(const char* path, const char* target)
{
    MutexLockScope lock(m_Mutex);
    const basic_string key(path != nullptr ? path : "", MemLabelIdentifier::String);
    if (target == nullptr || *target == '\0')
    {
        m_Data->pathRemap.erase(key);
        return;
    }
    m_Data->pathRemap.emplace(key, basic_string(target, MemLabelIdentifier::String));
}

basic_string PersistentManager::RemapToAbsolutePath(const char* path)
{
    MutexLockScope lock(m_Mutex);
    auto found = m_Data->pathRemap.find(basic_string(path != nullptr ? path : "", MemLabelIdentifier::TempAlloc));
    if (found != m_Data->pathRemap.end())
        return found->second;
    return PathToAbsolute(path != nullptr ? path : "");
}

// ---------------------------------------------------------------------------------------------
// Files

SerializedFile* PersistentManager::OpenStream(int32_t fileIndex)
{
    if (fileIndex < 0 || size_t(fileIndex) >= m_Data->streams.size())
        return nullptr;
    if (m_Data->streams[size_t(fileIndex)].stream != nullptr)
        return m_Data->streams[size_t(fileIndex)].stream;
    // A file that failed to open was reported; it is tried again only after it is unloaded, so
    // that every reference into it does not report it again.
    if (m_Data->streams[size_t(fileIndex)].loadError != 0)
        return nullptr;

    const basic_string path = GetPathNameAt(fileIndex);
    if (path.empty())
        return nullptr;
    const basic_string resolved = RemapToAbsolutePath(path.c_str());
    if (!FileExistsAtPath(resolved.c_str()))
        return nullptr;
    const bool builtin = StrICmp(path.c_str(), kBuiltinResourcesPath) == 0 || StrICmp(path.c_str(), kEditorResourcesPath) == 0;

    ResourceImage* images[SerializedFile::kResourceImageCount] = {};
    static const char* const kImageExtensions[] = {".resG", ".res"};
    for (int i = 0; i < 2; ++i)
    {
        basic_string imagePath(resolved, MemLabelIdentifier::TempAlloc);
        imagePath += kImageExtensions[i];
        if (FileExistsAtPath(imagePath.c_str()))
            images[i] = KESTU_NEW(ResourceImage, MemLabelIdentifier::File, imagePath.c_str());
    }
    SerializedFile* file = KESTU_NEW(SerializedFile, MemLabelIdentifier::Serialization, MemLabelIdentifier::Serialization);
    const int result = file->InitializeRead(resolved.c_str(), images, kFileBlockSize, false, builtin ? uint32_t(kSerializedFileBuiltinResources) : 0u, 0, -1);
    m_Data->streams[size_t(fileIndex)].loadError = result;
    if (result != kSerializedFileLoadSuccess)
    {
        file->Release();
        return nullptr;
    }

    StreamContainer& container = m_Data->streams[size_t(fileIndex)];
    container.stream = file;
    if (!file->GetObjects().empty())
        container.highestLocalID = std::max(container.highestLocalID, file->GetObjects().back().pathID);

    // Registering an external may add file indices (and grow the slot lists).
    const size_t externalCount = file->GetExternalCount();
    for (size_t n = 1; n <= externalCount; ++n)
    {
        const int32_t global = FindOrInsertPath(file->GetExternal(n - 1), 3);
        m_Data->globalToLocalNameSpace[size_t(fileIndex)][global] = int32_t(n);
        m_Data->localToGlobalNameSpace[size_t(fileIndex)][int32_t(n)] = global;
    }
    m_Data->globalToLocalNameSpace[size_t(fileIndex)][fileIndex] = 0;
    m_Data->localToGlobalNameSpace[size_t(fileIndex)][0] = fileIndex;
    return file;
}

void PersistentManager::CloseStream(int32_t fileIndex, bool freeDestroyedList)
{
    StreamContainer& container = m_Data->streams[size_t(fileIndex)];
    if (container.stream != nullptr)
        container.stream->Release();
    container.stream = nullptr;
    container.loadError = 0;
    if (freeDestroyedList && container.destroyedLocalIDs != nullptr)
    {
        KESTU_DELETE(container.destroyedLocalIDs, MemLabelIdentifier::Serialization);
        container.destroyedLocalIDs = nullptr;
    }
}

SerializedFile* PersistentManager::FindAvailableFile(const SerializedObjectIdentifier& identifier)
{
    SerializedFile* file = OpenStream(identifier.serializedFileIndex);
    if (file == nullptr || file->FindObjectEntry(identifier.localIdentifierInFile) == nullptr)
        return nullptr;
    const dynamic_array<int64_t>* destroyed = m_Data->streams[size_t(identifier.serializedFileIndex)].destroyedLocalIDs;
    if (destroyed != nullptr && std::find(destroyed->begin(), destroyed->end(), identifier.localIdentifierInFile) != destroyed->end())
        return nullptr;
    return file;
}

SerializedFile* PersistentManager::GetSerializedFile(const char* path, int32_t lockFlags)
{
    int32_t taken = 0;
    Lock(lockFlags, kMutexLock, taken);
    SerializedFile* file = OpenStream(FindOrInsertPathLowercase(path, true));
    Unlock(taken);
    return file;
}

bool PersistentManager::GetAllFileIDs(const char* path, dynamic_array<int64_t>& localIDs)
{
    dynamic_array<const TypeRecord*> types(MemLabelIdentifier::TempAlloc);
    return GetAllFileIDsAndTypes(path, localIDs, types);
}

bool PersistentManager::GetAllFileIDsAndTypes(const char* path, dynamic_array<int64_t>& localIDs, dynamic_array<const TypeRecord*>& types)
{
    MutexLockScope lock(m_Mutex);
    localIDs.clear();
    types.clear();
    const int32_t fileIndex = FindOrInsertPathLowercase(path, true);
    SerializedFile* file = OpenStream(fileIndex);
    if (file == nullptr)
        return false;
    const dynamic_array<int64_t>* destroyed = m_Data->streams[size_t(fileIndex)].destroyedLocalIDs;
    for (const ObjectEntry& entry : file->GetObjects())
    {
        const SerializedType* type = file->GetObjectType(entry);
        if (type == nullptr || type->m_Type == nullptr || type->m_Type->factory == nullptr)
            continue;
        if (destroyed != nullptr && std::find(destroyed->begin(), destroyed->end(), entry.pathID) != destroyed->end())
            continue;
        localIDs.push_back(entry.pathID);
        types.push_back(type->m_Type);
    }
    return true;
}

void PersistentManager::UnloadStream(const char* path, bool freeDestroyedList)
{
    MutexLockScope lock(m_Mutex);
    const int32_t fileIndex = FindOrInsertPathLowercase(path, false);
    if (fileIndex < 0 || size_t(fileIndex) >= m_Data->streams.size())
        return;
    CloseStream(fileIndex, freeDestroyedList);
    m_Data->globalToLocalNameSpace[size_t(fileIndex)].clear();
    m_Data->localToGlobalNameSpace[size_t(fileIndex)].clear();
    MutexLockScope pathsLock(m_MemoryLoadedOrCachedPathsMutex);
    m_Data->memoryLoadedOrCachedPaths.erase(basic_string(path, MemLabelIdentifier::TempAlloc));
}

void PersistentManager::UnloadUnusedSerializedFiles()
{
    MutexLockScope lock(m_Mutex);
    int unloaded = 0;
    int kept = 0;
    for (size_t i = 0; i < m_Data->streams.size(); ++i)
    {
        StreamContainer& container = m_Data->streams[i];
        if (container.stream == nullptr)
            continue;
        if (container.destroyedLocalIDs != nullptr && !container.destroyedLocalIDs->empty())
        {
            ++kept;
            continue;
        }
        CloseStream(int32_t(i), true);
        m_Data->globalToLocalNameSpace[i].clear();
        m_Data->localToGlobalNameSpace[i].clear();
        ++unloaded;
    }
    PrintConsole("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", unloaded, kept);
}

bool PersistentManager::IsMemoryLoadedOrCachedPath(const char* path)
{
    MutexLockScope lock(m_MemoryLoadedOrCachedPathsMutex);
    return m_Data->memoryLoadedOrCachedPaths.count(basic_string(path, MemLabelIdentifier::TempAlloc)) != 0;
}

// ---------------------------------------------------------------------------------------------
// Identity

int32_t PersistentManager::GetInstanceIDFromPathAndLocalID(const char* path, int64_t localIdentifierInFile)
{
    MutexLockScope lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    identifier.serializedFileIndex = FindOrInsertPathLowercase(path, true);
    identifier.localIdentifierInFile = localIdentifierInFile;
    return m_Remapper->GetOrCreateInstanceID(identifier);
}

int32_t PersistentManager::GetOrCreateInstanceID(const SerializedObjectIdentifier& identifier)
{
    MutexLockScope lock(m_Mutex);
    return m_Remapper->GetOrCreateInstanceID(identifier);
}

int32_t PersistentManager::LocalSerializedObjectIdentifierToInstanceID(int32_t fileIndex, const LocalSerializedObjectIdentifier& local,
    int32_t lockFlags)
{
    if (local.localIdentifierInFile == 0)
        return 0;
    int32_t taken = 0;
    Lock(lockFlags, kMutexLock, taken);
    const int32_t file = fileIndex == -1 ? m_ActiveNameSpace : fileIndex;
    int32_t instanceID = 0;
    if (file >= 0 && size_t(file) < m_Data->streams.size())
    {
        int32_t global = -1;
        if (local.localSerializedFileIndex == 0)
            global = file;
        else
        {
            const std::map<int32_t, int32_t>& names = m_Data->localToGlobalNameSpace[size_t(file)];
            auto found = names.find(local.localSerializedFileIndex);
            if (found != names.end())
                global = found->second;
        }
        if (global != -1)
        {
            SerializedObjectIdentifier identifier;
            identifier.serializedFileIndex = global;
            identifier.localIdentifierInFile = local.localIdentifierInFile;
            instanceID = m_Remapper->GetOrCreateInstanceID(identifier);
        }
    }
    const bool preallocate = instanceID != 0 && m_LoadReferencedObjects;
    Unlock(taken);
    if (preallocate)
        PreallocateObjectThreaded(instanceID, lockFlags);
    return instanceID;
}

void PersistentManager::SetActiveWriteNameSpace(int32_t fileIndex)
{
    MutexLockScope lock(m_Mutex);
    m_ActiveWriteNameSpace = fileIndex;
    if (fileIndex < 0 || size_t(fileIndex) >= m_Data->streams.size())
    {
        m_ActiveWriteNameSpace = -1;
        return;
    }
    // The file is being written anew: its externals start from nothing.
    CloseStream(fileIndex, false);
    m_Data->globalToLocalNameSpace[size_t(fileIndex)].clear();
    m_Data->localToGlobalNameSpace[size_t(fileIndex)].clear();
    m_Data->globalToLocalNameSpace[size_t(fileIndex)][fileIndex] = 0;
    m_Data->localToGlobalNameSpace[size_t(fileIndex)][0] = fileIndex;
}

bool PersistentManager::InstanceIDToLocalSerializedObjectIdentifier(int32_t instanceID, LocalSerializedObjectIdentifier& local)
{
    MutexLockScope lock(m_Mutex);
    local.localSerializedFileIndex = 0;
    local.localIdentifierInFile = 0;
    const int32_t target = m_ActiveWriteNameSpace;
    SerializedObjectIdentifier identifier;
    if (target == -1 || instanceID == 0 || !m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return false;
    std::map<int32_t, int32_t>& globalToLocal = m_Data->globalToLocalNameSpace[size_t(target)];
    auto found = globalToLocal.find(identifier.serializedFileIndex);
    int32_t localFile = 0;
    if (found != globalToLocal.end())
        localFile = found->second;
    else
    {
        std::map<int32_t, int32_t>& localToGlobal = m_Data->localToGlobalNameSpace[size_t(target)];
        // Local file ID 0 is the file itself; externals are 1, 2, ...
        localFile = int32_t(localToGlobal.size());
        globalToLocal[identifier.serializedFileIndex] = localFile;
        localToGlobal[localFile] = identifier.serializedFileIndex;
    }
    local.localSerializedFileIndex = localFile;
    local.localIdentifierInFile = identifier.localIdentifierInFile;
    return true;
}

void PersistentManager::GetWriteNameSpaceExternals(int32_t fileIndex, dynamic_array<FileIdentifier>& externals)
{
    MutexLockScope lock(m_Mutex);
    externals.clear();
    if (fileIndex < 0 || size_t(fileIndex) >= m_Data->streams.size())
        return;
    for (const auto& entry : m_Data->localToGlobalNameSpace[size_t(fileIndex)])
    {
        if (entry.first >= 1)
            externals.push_back(GetFileIdentifierAt(entry.second));
    }
}

bool PersistentManager::InstanceIDToSerializedObjectIdentifierForWriting(int32_t instanceID, SerializedObjectIdentifier& identifier)
{
    MutexLockScope lock(m_Mutex);
    if (m_ActiveWriteNameSpace != -1)
    {
        LocalSerializedObjectIdentifier local;
        const bool found = InstanceIDToLocalSerializedObjectIdentifier(instanceID, local);
        identifier.serializedFileIndex = local.localSerializedFileIndex;
        identifier.localIdentifierInFile = local.localIdentifierInFile;
        return found;
    }
    return m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier);
}

void PersistentManager::SerializedObjectIdentifierToInstanceID(const SerializedObjectIdentifier& identifier, int32_t& instanceID)
{
    MutexLockScope lock(m_Mutex);
    // Reads hold the main mutex: a name space set now is this thread's own read.
    if (m_ActiveNameSpace != -1)
    {
        LocalSerializedObjectIdentifier local;
        local.localSerializedFileIndex = identifier.serializedFileIndex;
        local.localIdentifierInFile = identifier.localIdentifierInFile;
        instanceID = LocalSerializedObjectIdentifierToInstanceID(-1, local, kMutexLock);
        return;
    }
    instanceID = m_Remapper->GetOrCreateInstanceID(identifier);
}

bool PersistentManager::IsObjectAvailable(int32_t instanceID)
{
    MutexLockScope lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return false;
    SerializedFile* file = FindAvailableFile(identifier);
    if (file == nullptr)
        return false;
    const TypeRecord* type = nullptr;
    LocalSerializedObjectIdentifier script;
    if (!file->GetProduceData(identifier.localIdentifierInFile, type, script))
        return false;
    return type != nullptr && !type->isAbstract && type->factory != nullptr;
}

void PersistentManager::MakeObjectUnpersistent(int32_t instanceID, UnpersistMode mode)
{
    MutexLockScope lock(m_Mutex);
    Object* object = FindRegisteredObject(instanceID);
    if (object != nullptr && !object->IsPersistent())
        return;
    SerializedObjectIdentifier identifier;
    if (mode == kDestroyFromFile && m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
    {
        if (OpenStream(identifier.serializedFileIndex) != nullptr)
        {
            StreamContainer& container = m_Data->streams[size_t(identifier.serializedFileIndex)];
            if (container.destroyedLocalIDs == nullptr)
                container.destroyedLocalIDs = KESTU_NEW(dynamic_array<int64_t>, MemLabelIdentifier::Serialization, MemLabelIdentifier::Serialization);
            container.destroyedLocalIDs->push_back(identifier.localIdentifierInFile);
        }
    }
    m_Remapper->Remove(instanceID);
    if (object != nullptr)
        object->SetIsPersistent(false);
}

// ---------------------------------------------------------------------------------------------
// Reading

Object* PersistentManager::ProduceObjectForFile(SerializedFile& file, const SerializedObjectIdentifier& identifier, int32_t instanceID)
{
    const TypeRecord* type = nullptr;
    LocalSerializedObjectIdentifier script;
    if (!file.GetProduceData(identifier.localIdentifierInFile, type, script))
        return nullptr;
    if (type == nullptr)
    {
        ErrorString("Could not produce class with NULL type.");
        return nullptr;
    }
    Object* object = ProduceObject(nullptr, type, instanceID, file.GetMemLabel(), ObjectCreationMode::Deferred);
    if (object == nullptr)
    {
        ErrorStringMsg("Could not produce class with ID %d.\nThis could be caused by a class being stripped from the build even though it is needed. Try disabling 'Strip Engine Code' in Player Settings.", type->classID);
        return nullptr;
    }
    // A script host names its script; resolving it preallocates the script when referenced
    // objects are being loaded. The host takes the script found in the queue or the object map
    // (the callers hold the integration lock).
    if (script.localIdentifierInFile != 0 && object->IsScriptHost())
    {
        const int32_t scriptID = LocalSerializedObjectIdentifierToInstanceID(identifier.serializedFileIndex, script, kMutexLock);
        Object* scriptObject = nullptr;
        auto queued = m_Data->activationQueue.Find(scriptID);
        if (queued != m_Data->activationQueue.end())
            scriptObject = queued->value.object;
        else if (scriptID != 0)
            scriptObject = FindRegisteredObject(scriptID);
        object->SetHostedScript(scriptObject);
    }
    return object;
}

Object* PersistentManager::PreallocateObjectThreaded(int32_t instanceID, int32_t lockFlags)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* registered = FindRegisteredObject(instanceID))
        return registered;
    int32_t taken = 0;
    Lock(lockFlags, kMutexLock | kIntegrationMutexLock, taken);
    Object* object = nullptr;
    auto queued = m_Data->activationQueue.Find(instanceID);
    if (queued != m_Data->activationQueue.end())
        object = queued->value.object;
    else
    {
        SerializedObjectIdentifier identifier;
        SerializedFile* file = m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier) ? FindAvailableFile(identifier) : nullptr;
        if (file != nullptr)
            object = ProduceObjectForFile(*file, identifier, instanceID);
        if (object != nullptr)
        {
            ThreadedAwakeData data;
            data.instanceID = instanceID;
            data.object = object;
            m_Data->activationQueue.Insert(instanceID, data);
        }
    }
    Unlock(taken);
    return object;
}

Object* PersistentManager::ReadAndActivateObjectThreaded(int32_t instanceID, const SerializedObjectIdentifier& identifier,
    SerializedFile* knownFile, bool persistent, bool checkAvailability, int32_t lockFlags)
{
    int32_t taken = 0;
    Lock(lockFlags, kMutexLock, taken);
    const int32_t heldFlags = lockFlags | kMutexLock;
    SerializedFile* file = checkAvailability ? FindAvailableFile(identifier) : knownFile;

    Object* object = nullptr;
    bool alreadyStarted = false;
    {
        int32_t takenIntegration = 0;
        Lock(heldFlags, kIntegrationMutexLock, takenIntegration);
        auto queued = m_Data->activationQueue.Find(instanceID);
        if (queued != m_Data->activationQueue.end())
        {
            object = queued->value.object;
            alreadyStarted = queued->value.loadStarted;
            queued->value.loadStarted = true;
            // A preallocated object whose data is gone integrates as it was made.
            if (file == nullptr && !alreadyStarted)
                queued->value.completedThreadAwake = true;
        }
        Unlock(takenIntegration);
    }
    if (file == nullptr || alreadyStarted)
    {
        Unlock(taken);
        return alreadyStarted ? object : nullptr;
    }
    if (object == nullptr)
    {
        if (Object* registered = FindRegisteredObject(instanceID))
        {
            Unlock(taken);
            return registered;
        }
        object = ProduceObjectForFile(*file, identifier, instanceID);
        if (object == nullptr)
        {
            Unlock(taken);
            return nullptr;
        }
        ThreadedAwakeData data;
        data.instanceID = instanceID;
        data.object = object;
        data.loadStarted = true;
        int32_t takenIntegration = 0;
        Lock(heldFlags, kIntegrationMutexLock, takenIntegration);
        m_Data->activationQueue.Insert(instanceID, data);
        Unlock(takenIntegration);
    }

    // A read may read referenced objects on this thread: the outer read's name space comes back.
    const int32_t savedNameSpace = m_ActiveNameSpace;
    m_ActiveNameSpace = identifier.serializedFileIndex;
    const TypeTree* oldType = nullptr;
    bool usedStoredTree = false;
    // An object of a file loaded with preallocated IDs is not file-backed, also when a reference
    // of another of its objects reads it first (a game object's components).
    if (m_Remapper->IsPreallocatedFile(identifier.serializedFileIndex))
        persistent = false;
    file->ReadObject(identifier.localIdentifierInFile, SerializedFile::kReadModeLoadingThread, persistent, &oldType, &usedStoredTree, *object);
    m_ActiveNameSpace = savedNameSpace;

    {
        int32_t takenIntegration = 0;
        Lock(heldFlags, kIntegrationMutexLock, takenIntegration);
        object->PostLoadThreaded();
        auto queued = m_Data->activationQueue.Find(instanceID);
        if (queued != m_Data->activationQueue.end())
        {
            queued->value.oldType = const_cast<TypeTree*>(oldType);
            queued->value.checkConsistency = usedStoredTree;
            queued->value.completedThreadAwake = true;
        }
        Unlock(takenIntegration);
    }
    Unlock(taken);
    return object;
}

Object* PersistentManager::LoadObjectThreaded(int32_t instanceID, int32_t lockFlags)
{
    if (instanceID == 0)
        return nullptr;
    {
        int32_t taken = 0;
        Lock(lockFlags, kIntegrationMutexLock, taken);
        auto queued = m_Data->activationQueue.Find(instanceID);
        Object* started = queued != m_Data->activationQueue.end() && queued->value.loadStarted ? queued->value.object : nullptr;
        Unlock(taken);
        if (started != nullptr)
            return started;
    }
    int32_t taken = 0;
    Lock(lockFlags, kMutexLock, taken);
    SerializedObjectIdentifier identifier;
    Object* object = nullptr;
    if (m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        object = ReadAndActivateObjectThreaded(instanceID, identifier, nullptr, true, true, lockFlags | kMutexLock);
    Unlock(taken);
    return object;
}

void PersistentManager::LoadRemainingPreallocatedObjects(int32_t lockFlags)
{
    int32_t taken = 0;
    Lock(lockFlags, kMutexLock, taken);
    dynamic_array<IdentifierRecord> records(MemLabelIdentifier::TempAlloc);
    records.reserve(100);
    for (;;)
    {
        records.clear();
        {
            int32_t takenIntegration = 0;
            Lock(lockFlags | kMutexLock, kIntegrationMutexLock, takenIntegration);
            for (auto& entry : m_Data->activationQueue)
            {
                if (entry.value.loadStarted)
                    continue;
                IdentifierRecord record;
                record.instanceID = entry.key;
                if (m_Remapper->InstanceIDToSerializedObjectIdentifier(entry.key, record.identifier))
                    records.push_back(record);
                else
                {
                    // Nothing to read it from: it integrates as it was made.
                    entry.value.loadStarted = true;
                    entry.value.completedThreadAwake = true;
                }
            }
            Unlock(takenIntegration);
        }
        if (records.empty())
            break;
        std::sort(records.begin(), records.end(), IdentifierRecordLess);
        for (const IdentifierRecord& record : records)
            ReadAndActivateObjectThreaded(record.instanceID, record.identifier, nullptr, true, true, lockFlags | kMutexLock);
    }
    Unlock(taken);
}

void PersistentManager::LoadObjects(const int32_t* instanceIDs, size_t count, LoadProgress& progress, bool sortByFile, int32_t lockFlags)
{
    if (count == 0)
        return;
    int32_t taken = 0;
    Lock(lockFlags, kMutexLock, taken);
    dynamic_array<IdentifierRecord> records(MemLabelIdentifier::TempAlloc);
    records.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        IdentifierRecord record;
        record.instanceID = instanceIDs[i];
        record.identifier.serializedFileIndex = -1;
        bool present = FindRegisteredObject(record.instanceID) != nullptr;
        if (!present)
        {
            int32_t takenIntegration = 0;
            Lock(lockFlags | kMutexLock, kIntegrationMutexLock, takenIntegration);
            present = m_Data->activationQueue.Find(record.instanceID) != m_Data->activationQueue.end();
            Unlock(takenIntegration);
        }
        if (present || !m_Remapper->InstanceIDToSerializedObjectIdentifier(record.instanceID, record.identifier))
            record.instanceID = 0;
        records.push_back(record);
    }
    if (sortByFile)
        std::stable_sort(records.begin(), records.end(), IdentifierRecordLess);
    for (const IdentifierRecord& record : records)
    {
        progress.Advance();
        if (record.instanceID == 0)
            continue;
        if (Object* object = ReadAndActivateObjectThreaded(record.instanceID, record.identifier, nullptr, true, true, lockFlags | kMutexLock))
            progress.ObjectRead(object);
    }
    LoadRemainingPreallocatedObjects(lockFlags | kMutexLock);
    Unlock(taken);
}

void PersistentManager::LoadObjects(const int32_t* instanceIDs, size_t count)
{
    LoadProgress progress;
    progress.totalItems = float(count);
    LoadObjects(instanceIDs, count, progress, true, kLockNone);
    IntegrateAllThreadedObjects();
}

bool PersistentManager::LoadFileCompletely(const char* path, const int64_t* localIDs, int32_t* instanceIDs, int32_t count, int32_t options,
    LoadProgress& progress, int32_t lockFlags)
{
    int32_t taken = 0;
    Lock(lockFlags, kMutexLock, taken);
    const bool savedLoadReferenced = m_LoadReferencedObjects;
    if ((options & kLoadFileReferencedObjects) != 0)
        m_LoadReferencedObjects = true;

    const int32_t fileIndex = FindOrInsertPathLowercase(path, true);
    SerializedFile* file = OpenStream(fileIndex);
    if (file == nullptr)
    {
        m_LoadReferencedObjects = savedLoadReferenced;
        Unlock(taken);
        return true;
    }
    file->Retain();
    {
        ScopedLargeFileCache largeCache(*file);
        dynamic_array<int64_t> ids(MemLabelIdentifier::TempAlloc);
        dynamic_array<int32_t> resultIDs(MemLabelIdentifier::TempAlloc);
        if (count < 0)
        {
            GetAllFileIDs(path, ids);
            progress.totalItems += float(ids.size());
        }
        else if (localIDs != nullptr)
            ids.assign(localIDs, localIDs + count);
        resultIDs.resize_initialized(ids.size(), 0);

        bool preallocated = false;
        if ((options & kLoadFilePreallocateIDs) != 0)
        {
            int64_t highest = 0;
            bool allPositive = true;
            for (int64_t id : ids)
            {
                highest = std::max(highest, id);
                allPositive = allPositive && id >= 0;
            }
            // Path IDs that do not fit one range below the largest ID get IDs one by one.
            preallocated = allPositive && m_Remapper->PreallocateIDs(fileIndex, highest);
        }
        for (size_t i = 0; i < ids.size(); ++i)
        {
            SerializedObjectIdentifier identifier;
            identifier.serializedFileIndex = fileIndex;
            identifier.localIdentifierInFile = ids[i];
            int32_t instanceID = m_Remapper->GetOrCreateInstanceID(identifier);
            if (!preallocated && instanceID != 0)
            {
                bool present = FindRegisteredObject(instanceID) != nullptr;
                if (!present)
                {
                    int32_t takenIntegration = 0;
                    Lock(lockFlags | kMutexLock, kIntegrationMutexLock, takenIntegration);
                    present = m_Data->activationQueue.Find(instanceID) != m_Data->activationQueue.end();
                    Unlock(takenIntegration);
                }
                if (present)
                    instanceID = 0;
            }
            resultIDs[i] = instanceID;
        }
        for (size_t i = 0; i < ids.size(); ++i)
        {
            progress.Advance();
            if (resultIDs[i] == 0)
                continue;
            SerializedObjectIdentifier identifier;
            identifier.serializedFileIndex = fileIndex;
            identifier.localIdentifierInFile = ids[i];
            if (Object* object = ReadAndActivateObjectThreaded(resultIDs[i], identifier, file, !preallocated, false, lockFlags | kMutexLock))
                progress.ObjectRead(object);
        }
        LoadRemainingPreallocatedObjects(lockFlags | kMutexLock);
        if (preallocated)
            m_Remapper->ClearPreallocatedIDs();
        if (count >= 0 && instanceIDs != nullptr)
            std::copy(resultIDs.begin(), resultIDs.end(), instanceIDs);
    }
    file->Release();
    m_LoadReferencedObjects = savedLoadReferenced;
    Unlock(taken);
    return false;
}

int PersistentManager::LoadFileCompletely(const char* path)
{
    LoadProgress progress;
    const bool failed = LoadFileCompletely(path, nullptr, nullptr, -1, 0, progress, kLockNone);
    IntegrateAllThreadedObjects();
    return failed ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Integration

Object* PersistentManager::FindCompletedThreadedObject(int32_t instanceID)
{
    MutexLockScope lock(m_IntegrationMutex);
    auto queued = m_Data->activationQueue.Find(instanceID);
    return queued != m_Data->activationQueue.end() && queued->value.completedThreadAwake ? queued->value.object : nullptr;
}

size_t PersistentManager::GetActivationQueueSize()
{
    MutexLockScope lock(m_IntegrationMutex);
    return m_Data->activationQueue.size();
}

Object* PersistentManager::LoadObject(int32_t instanceID)
{
    Object* integrated = nullptr;
    {
        MutexLockScope lock(m_IntegrationMutex);
        auto queued = m_Data->activationQueue.Find(instanceID);
        if (queued != m_Data->activationQueue.end() && queued->value.completedThreadAwake)
        {
            integrated = queued->value.object;
            m_Data->activationQueue.Erase(instanceID);
            Object::RegisterInstanceID(integrated);
        }
    }
    if (integrated != nullptr)
    {
        integrated->PostLoad(kPostLoadModeLoadedFromFile);
        return integrated;
    }

    MutexLockScope lock(m_Mutex);
    if (m_ActiveNameSpace != -1)
    {
        ErrorString("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load objects either. See stacktrace.)");
        return nullptr;
    }
    Object* object = LoadObjectThreaded(instanceID, kMutexLock);
    if (object != nullptr)
        LoadAndIntegrateAllPreallocatedObjects(kMutexLock);
    return object;
}

void PersistentManager::RegisterAndAwake(PostLoadQueue& queue)
{
    queue.RegisterAllInstanceIDs();
    queue.AwakeAll(kPostLoadModeLoadedFromFile);
}

void PersistentManager::IntegrateAllThreadedObjects()
{
    PostLoadQueue queue(MemLabelIdentifier::TempAlloc);
    {
        MutexLockScope lock(m_IntegrationMutex);
        dynamic_array<int32_t> integrated(MemLabelIdentifier::TempAlloc);
        for (auto& entry : m_Data->activationQueue)
        {
            // An object another thread is still reading stays queued.
            if (!entry.value.completedThreadAwake)
                continue;
            queue.Add(*entry.value.object);
            integrated.push_back(entry.key);
        }
        for (int32_t instanceID : integrated)
            m_Data->activationQueue.Erase(instanceID);
        // A drained table starts afresh instead of carrying the erased buckets into the next load.
        if (m_Data->activationQueue.empty())
            m_Data->activationQueue.Clear();
    }
    RegisterAndAwake(queue);
}

void PersistentManager::IntegrateObjectAndUnlockIntegrationMutex(int32_t instanceID)
{
    Object* object = nullptr;
    auto queued = m_Data->activationQueue.Find(instanceID);
    if (queued != m_Data->activationQueue.end() && queued->value.completedThreadAwake)
    {
        object = queued->value.object;
        m_Data->activationQueue.Erase(instanceID);
        Object::RegisterInstanceID(object);
    }
    m_IntegrationMutex.Unlock();
    if (object != nullptr)
        object->PostLoad(kPostLoadModeLoadedFromFile);
}

void PersistentManager::LoadAndIntegrateAllPreallocatedObjects(int32_t lockFlags)
{
    for (;;)
    {
        LoadRemainingPreallocatedObjects(lockFlags);
        const size_t before = GetActivationQueueSize();
        if (before == 0)
            break;
        IntegrateAllThreadedObjects();
        // Entries another thread is still reading are left to it.
        if (GetActivationQueueSize() >= before)
            break;
    }
}

void PersistentManager::CopyToAwakeQueue(dynamic_array<int32_t>& instanceIDs, int32_t lockFlags)
{
    int32_t taken = 0;
    Lock(lockFlags, kIntegrationMutexLock, taken);
    for (int bucket = 0; bucket < PostLoadQueue::kBucketCount; ++bucket)
    {
        for (auto& entry : m_Data->activationQueue)
        {
            if (PostLoadQueue::GetBucket(*entry.value.object) == bucket)
                instanceIDs.push_back(entry.key);
        }
    }
    Unlock(taken);
}

void PersistentManager::ExtractAwakeObjects(const int32_t* instanceIDs, size_t count, PostLoadQueue& queue, int32_t lockFlags)
{
    int32_t taken = 0;
    Lock(lockFlags, kIntegrationMutexLock, taken);
    for (size_t i = 0; i < count; ++i)
    {
        auto queued = m_Data->activationQueue.Find(instanceIDs[i]);
        if (queued == m_Data->activationQueue.end())
            continue;
        queue.Add(*queued->value.object);
        m_Data->activationQueue.Erase(instanceIDs[i]);
    }
    Unlock(taken);
}

bool PersistentManager::ReloadFromDisk(Object* object)
{
    if (object == nullptr)
        return false;
    MutexLockScope lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(object->GetInstanceID(), identifier))
    {
        DebugStringToFile("Trying to reload asset from disk that is not stored on disk", kLogModeError, __FILE__, __LINE__, object->GetInstanceID());
        return false;
    }
    SerializedFile* file = FindAvailableFile(identifier);
    if (file == nullptr)
    {
        DebugStringToFile("Trying to reload asset but can't find object on disk", kLogModeError, __FILE__, __LINE__, object->GetInstanceID());
        return false;
    }
    const int32_t savedNameSpace = m_ActiveNameSpace;
    m_ActiveNameSpace = identifier.serializedFileIndex;
    file->ReadObject(identifier.localIdentifierInFile, SerializedFile::kReadModeLoadingThread, true, nullptr, nullptr, *object);
    m_ActiveNameSpace = savedNameSpace;
    object->PostLoadThreaded();
    object->PostLoad(kPostLoadModeLoadedFromFile);
    LoadAndIntegrateAllPreallocatedObjects(kMutexLock);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The engine's manager

PersistentManager* GetPersistentManagerPtr()
{
    return s_PersistentManager;
}

PersistentManager& GetPersistentManager()
{
    Assert(s_PersistentManager != nullptr);
    return *s_PersistentManager;
}

void SetPersistentManager(PersistentManager* manager)
{
    s_PersistentManager = manager;
}

void CreatePersistentManager()
{
    SetPersistentManager(KESTU_NEW(PathNamePersistentManager, MemLabelIdentifier::Manager, MemLabelIdentifier::Manager));
    RegisterDefaultConversions();
    BuildClassIDRemap();
}

void DestroyPersistentManager()
{
    if (s_PersistentManager == nullptr)
        return;
    KESTU_DELETE(s_PersistentManager, MemLabelIdentifier::Manager);
    s_PersistentManager = nullptr;
    FreeClassIDRemap();
}
