// The persistent manager: the owner of every open serialized file and the one place where an
// object's two identities meet, its instance ID in memory and (file, local identifier) on disk.
//
// Loading runs in two halves. The reading half (produce, read, PostLoadThreaded) runs on any
// thread; read objects wait in the activation queue, invisible to the rest of the engine. The
// integration half runs on the main thread: it registers the objects' IDs and calls their
// PostLoad in post-load order. Locks: the main mutex is always taken before the integration
// mutex; operations take a LockFlags set that says which ones the caller already holds.
//
// The object model reaches files through the virtual entry points below; the engine's manager
// is a PathNamePersistentManager made by CreatePersistentManager (tests may install doubles).
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BasicString.h"

class Object;
class Remapper;
class SerializedFile;
class TypeTree;
class PostLoadQueue;
struct TypeRecord;
struct FileIdentifier;
struct LocalSerializedObjectIdentifier;

struct SerializedObjectIdentifier
{
    int32_t serializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;
};

// MakeObjectUnpersistent modes.
enum UnpersistMode : int32_t
{
    kDontDestroyFromFile = 0,
    kDestroyFromFile = 1, // the file forgets the object too
};

// The mutexes a caller already holds.
enum LockFlags : int32_t
{
    kLockNone = 0,
    kMutexLock = 1,
    kIntegrationMutexLock = 2,
};

// LoadFileCompletely options.
enum LoadFileOptions : int32_t
{
    kLoadFilePreallocateIDs = 1 << 0,      // one ID range for the file; objects read as not persistent
    kLoadFileReferencedObjects = 1 << 1,   // every referenced object is preallocated too
};

// One file index: its open file (or null) and what is known of it.
struct StreamContainer
{
    SerializedFile* stream = nullptr;
    int64_t highestLocalID = 0;
    // Local IDs of destroyed objects of the file; made on the first destruction.
    dynamic_array<int64_t>* destroyedLocalIDs = nullptr;
    // Last open attempt: 0 success, 1 newer version, 2 too large, -1 other. A file that failed
    // is reported once and not opened again until it is unloaded.
    int32_t loadError = 0;
};

// An object produced or read and not yet integrated.
struct ThreadedAwakeData
{
    int32_t instanceID = 0;
    TypeTree* oldType = nullptr;
    Object* object = nullptr;
    bool checkConsistency = false;
    bool completedThreadAwake = false;
    bool loadStarted = false;
};

// Progress of the bulk loads.
struct LoadProgress
{
    typedef void (*ObjectCallback)(Object* object, void* userData);
    struct Callback
    {
        ObjectCallback function;
        void* userData;
    };

    float* progress = nullptr;
    float scale = 1.0f;
    float totalItems = 0.0f;
    float processedItems = 0.0f;
    dynamic_array<Callback> callbacks{MemLabelIdentifier::TempAlloc};

    void ObjectRead(Object* object);
    void Advance();
};

class PersistentManager
{
public:
    explicit PersistentManager(MemLabelId label = MemLabelIdentifier::Manager);
    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // The path table (PathNamePersistentManager); callers hold the main mutex. This base has
    // no table: no index, no path.
    virtual int32_t FindOrInsertPath(const FileIdentifier& identifier, int32_t options);
    virtual int32_t FindOrInsertPathLowercase(const char* path, bool create);
    virtual basic_string GetPathNameAt(int32_t index);
    virtual FileIdentifier GetFileIdentifierAt(int32_t index);

    // The object model's entry points.
    //
    // The instance ID of the object with that local identifier in that file; the mapping is
    // made when there is none.
    virtual int32_t GetInstanceIDFromPathAndLocalID(const char* path, int64_t localIdentifierInFile);
    // While this thread writes a file (write name space set), the identifier is relative to
    // that file and externals are appended as needed; otherwise the global identity.
    virtual bool InstanceIDToSerializedObjectIdentifierForWriting(int32_t instanceID, SerializedObjectIdentifier& identifier);
    // While this thread reads an object, the identifier is relative to the object's file (a
    // reference as stored); otherwise a global identity, mapped on first request.
    virtual void SerializedObjectIdentifierToInstanceID(const SerializedObjectIdentifier& identifier, int32_t& instanceID);
    virtual bool IsObjectAvailable(int32_t instanceID);
    virtual void MakeObjectUnpersistent(int32_t instanceID, UnpersistMode mode);
    virtual void LoadObjects(const int32_t* instanceIDs, size_t count);
    // Every object of the file, integrated. Like the other overload: 0 (false) when the file
    // was loaded, non-zero when it could not be opened.
    [[nodiscard]] virtual int LoadFileCompletely(const char* path);

    // Identity.
    int32_t LocalSerializedObjectIdentifierToInstanceID(int32_t fileIndex, const LocalSerializedObjectIdentifier& local, int32_t lockFlags);
    // Against the write name space; false without one or for an ID without a file identity.
    bool InstanceIDToLocalSerializedObjectIdentifier(int32_t instanceID, LocalSerializedObjectIdentifier& local);
    // The file index that references are written against (-1: none). The content builder sets
    // it while it writes a file.
    void SetActiveWriteNameSpace(int32_t fileIndex);
    int32_t GetActiveWriteNameSpace() const { return m_ActiveWriteNameSpace; }
    // The externals a written file needs, in local file ID order (1, 2, ...).
    void GetWriteNameSpaceExternals(int32_t fileIndex, dynamic_array<FileIdentifier>& externals);
    // Remapper access under the main mutex.
    int32_t GetOrCreateInstanceID(const SerializedObjectIdentifier& identifier);

    // Loading, any thread.
    Object* PreallocateObjectThreaded(int32_t instanceID, int32_t lockFlags);
    // The object of a queue entry whose load has started, else the object read now. The
    // loading thread passes kLockNone: it holds the locks already.
    virtual Object* LoadObjectThreaded(int32_t instanceID, int32_t lockFlags);
    void LoadObjects(const int32_t* instanceIDs, size_t count, LoadProgress& progress, bool sortByFile, int32_t lockFlags);
    // localIDs/instanceIDs: count entries, or count -1 for every object of the file (then the
    // arrays are ignored). True (failed) when the file cannot be opened; nothing is read then.
    [[nodiscard]] bool LoadFileCompletely(const char* path, const int64_t* localIDs, int32_t* instanceIDs, int32_t count, int32_t options,
        LoadProgress& progress, int32_t lockFlags);
    void LoadRemainingPreallocatedObjects(int32_t lockFlags);
    // The local IDs of the file's objects whose class can be produced, minus the destroyed ones
    // (with their class records); false when the file cannot be opened.
    bool GetAllFileIDs(const char* path, dynamic_array<int64_t>& localIDs);
    bool GetAllFileIDsAndTypes(const char* path, dynamic_array<int64_t>& localIDs, dynamic_array<const TypeRecord*>& types);
    SerializedFile* GetSerializedFile(const char* path, int32_t lockFlags);

    // Integration, main thread.
    // A queued object read by the loading thread is integrated now; otherwise the object is
    // read and integrated at once (null while this thread is already reading an object).
    virtual Object* LoadObject(int32_t instanceID);
    bool TryLockIntegrationMutex() { return m_IntegrationMutex.TryLock(); }
    void IntegrateObjectAndUnlockIntegrationMutex(int32_t instanceID);
    // The IDs of all queued objects, bucket by bucket; the queue keeps them.
    void CopyToAwakeQueue(dynamic_array<int32_t>& instanceIDs, int32_t lockFlags);
    void ExtractAwakeObjects(const int32_t* instanceIDs, size_t count, PostLoadQueue& queue, int32_t lockFlags);
    void IntegrateAllThreadedObjects();
    void LoadAndIntegrateAllPreallocatedObjects(int32_t lockFlags);
    // An object the loading thread has read and not yet integrated, else null.
    virtual Object* FindCompletedThreadedObject(int32_t instanceID);
    size_t GetActivationQueueSize();

    // Files and objects.
    bool ReloadFromDisk(Object* object);
    void UnloadStream(const char* path, bool freeDestroyedList);
    void UnloadUnusedSerializedFiles();
    bool IsMemoryLoadedOrCachedPath(const char* path);

    // Path remaps: letter case of ASCII letters is ignored. An empty target removes a remap; a
    // second target for a remapped path is ignored.
    void SetPathRemap(const char* path, const char* target);
    // The remap target as stored, else the path made absolute.
    basic_string RemapToAbsolutePath(const char* path);

protected:
    // A new file index's slots (under the main mutex).
    void AddStream();
    void Lock(int32_t lockFlags, int32_t wanted, int32_t& taken);
    void Unlock(int32_t taken);

    Mutex m_Mutex;

private:
    struct Data;
    struct AwakeQueue;

    // Opens the file of an index when needed; null when it cannot be opened. Main mutex held.
    SerializedFile* OpenStream(int32_t fileIndex);
    void CloseStream(int32_t fileIndex, bool freeDestroyedList);
    // The file holds the object, it was not destroyed: the file, else null. Main mutex held.
    SerializedFile* FindAvailableFile(const SerializedObjectIdentifier& identifier);
    // Algorithm of a single read; the main mutex is taken here.
    Object* ReadAndActivateObjectThreaded(int32_t instanceID, const SerializedObjectIdentifier& identifier, SerializedFile* knownFile,
        bool persistent, bool checkAvailability, int32_t lockFlags);
    Object* ProduceObjectForFile(SerializedFile& file, const SerializedObjectIdentifier& identifier, int32_t instanceID);
    void RegisterAndAwake(PostLoadQueue& queue);

    Data* m_Data;
    Remapper* m_Remapper;
    int32_t m_ActiveNameSpace;
    int32_t m_ActiveWriteNameSpace;
    Mutex m_IntegrationMutex;
    Mutex m_MemoryLoadedOrCachedPathsMutex;
    bool m_LoadReferencedObjects;
    MemLabelId m_MemLabel;
};

// The installed manager, or null before there is one.
PersistentManager* GetPersistentManagerPtr();
PersistentManager& GetPersistentManager();
// Installs the manager (null uninstalls it).
void SetPersistentManager(PersistentManager* manager);
// Start-up: a PathNamePersistentManager (label Manager), installed.
void CreatePersistentManager();
void DestroyPersistentManager();
