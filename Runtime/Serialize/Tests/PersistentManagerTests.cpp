#include <cstring>
#include <thread>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/Tests/PersistentTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Tools/SerializedFileWriter/ContentFileWriter.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace persistenttest;
using namespace serializetest;

namespace
{
const char kOverflowMessage[] = "The highest instance ID in the Remapper has overflown. The application will now exit.";
const char kRecursiveMessage[] = "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load objects either. See stacktrace.)";

void WriteContent(const std::string& path, std::initializer_list<ContentFileObject> objects)
{
    ASSERT_TRUE(WriteContentFile(path.c_str(), path.c_str(), objects.begin(), objects.size()));
}

LoadTestObject* Load(int32_t instanceID)
{
    return static_cast<LoadTestObject*>(static_cast<Object*>(PPtr<Object>(instanceID)));
}

// Files a and b, a's object referencing b's strongly and an object of a missing file weakly.
struct TwoFiles
{
    filetest::TemporaryDirectory dir;
    std::string a = dir / "a.assets";
    std::string b = dir / "b.assets";
    std::string missing = dir / "missing.assets";
    int32_t idA = 0;
    int32_t idB = 0;
    int32_t idMissing = 0;

    void Write(PersistentManager& manager)
    {
        LoadTestObject* objectA = MakeContentObject(TypeOf<LoadTestObject>(), a, 1, 11);
        LoadTestObject* objectB = MakeContentObject(TypeOf<LoadTestObject>(), b, 1, 22);
        ASSERT_NE(nullptr, objectA);
        ASSERT_NE(nullptr, objectB);
        idA = objectA->GetInstanceID();
        idB = objectB->GetInstanceID();
        idMissing = manager.GetInstanceIDFromPathAndLocalID(missing.c_str(), 3);
        objectA->m_Strong = objectB;
        objectA->m_Weak = PPtr<Object>(idMissing);
        WriteContent(b, {{objectB, 1}});
        WriteContent(a, {{objectA, 1}});
        // The objects leave memory; their IDs stay theirs.
        DestroyTestObjectsKeepingIdentity();
    }
};
}

TEST(PersistentManager, InstanceIds)
{
    ScopedPersistentManager manager;
    EXPECT_EQ(2, manager->GetInstanceIDFromPathAndLocalID("files/a", 1));
    EXPECT_EQ(4, manager->GetInstanceIDFromPathAndLocalID("files/b", 1));
    EXPECT_EQ(2, manager->GetInstanceIDFromPathAndLocalID("FILES/A", 1));

    const size_t paths = manager->GetPathCount();
    LocalSerializedObjectIdentifier none;
    none.localSerializedFileIndex = 7;
    none.localIdentifierInFile = 0;
    EXPECT_EQ(0, manager->LocalSerializedObjectIdentifierToInstanceID(-1, none, kLockNone));
    EXPECT_EQ(paths, manager->GetPathCount());
}

TEST(Remapper, PreallocatedRange)
{
    Remapper remapper;
    EXPECT_EQ(2, remapper.GetOrCreateInstanceID(SerializedObjectIdentifier{0, 1}));
    ASSERT_TRUE(remapper.PreallocateIDs(7, 10));
    const int32_t lowest = 4;
    EXPECT_EQ(lowest + 10, remapper.GetOrCreateInstanceID(SerializedObjectIdentifier{7, 5}));
    SerializedObjectIdentifier back;
    ASSERT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(lowest + 10, back));
    EXPECT_EQ(7, back.serializedFileIndex);
    EXPECT_EQ(5, back.localIdentifierInFile);
    // Outside the range an identifier of the file gets its own ID, above the range.
    EXPECT_EQ(lowest + 20 + 2, remapper.GetOrCreateInstanceID(SerializedObjectIdentifier{7, 11}));

    remapper.ClearPreallocatedIDs();
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(lowest + 10, back));
    EXPECT_EQ(-1, back.serializedFileIndex);
}

// Ranges are computed in 64 bits: what does not fit is refused without handing out anything,
// and running out of IDs is reported and gives 0 instead of ending the process.
TEST(Remapper, RangesBeyondTheLargestIDAreRefused)
{
    ErrorCapture errors;
    Remapper remapper;
    remapper.GetOrCreateInstanceID(SerializedObjectIdentifier{0, 1});
    for (int64_t tooLarge : {int64_t(0x3FFFFFFE), int64_t(0x7FFFFFFF), int64_t(1) << 40, int64_t(0x7FFFFFFFFFFFFFFF)})
    {
        EXPECT_FALSE(remapper.PreallocateIDs(3, tooLarge)) << tooLarge;
        EXPECT_EQ(2, remapper.GetHighestInstanceID());
    }
    ASSERT_TRUE(remapper.PreallocateIDs(3, 0x3FFFFFFD));
    EXPECT_EQ(0x7FFFFFFE, remapper.GetOrCreateInstanceID(SerializedObjectIdentifier{3, 0x3FFFFFFD}));
    remapper.ClearPreallocatedIDs();
    EXPECT_TRUE(errors.Errors().empty());
    EXPECT_EQ(0, remapper.GetOrCreateInstanceID(SerializedObjectIdentifier{4, 1}));
    EXPECT_EQ(std::vector<std::string>{kOverflowMessage}, errors.Errors());
}

TEST(PersistentManager, CrossFileLoad)
{
    ErrorCapture errors;
    ScopedAsyncReadManager reads;
    ScopedPersistentManager manager;
    TwoFiles files;
    files.Write(*manager);
    ASSERT_EQ(nullptr, InstanceIDMapFind(files.idA));

    LoadTestObject* a = Load(files.idA);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(11, a->m_Value);
    EXPECT_TRUE(a->IsPersistent());
    EXPECT_EQ(files.idB, a->m_Strong.GetInstanceID());
    EXPECT_EQ(files.idMissing, a->m_Weak.GetInstanceID());
    LoadTestObject* b = Load(a->m_Strong.GetInstanceID());
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(22, b->m_Value);
    // The external carries the path as the player registers it.
    SerializedFile* fileA = manager->GetSerializedFile(files.a.c_str(), kLockNone);
    ASSERT_NE(nullptr, fileA);
    ASSERT_EQ(2u, fileA->GetExternalCount());
    EXPECT_STREQ(files.b.c_str(), fileA->GetExternal(0).pathName.c_str());
    EXPECT_STREQ(files.missing.c_str(), fileA->GetExternal(1).pathName.c_str());

    // A reference into a missing file is null, silently, however often it is followed.
    EXPECT_EQ(nullptr, static_cast<Object*>(a->m_Weak));
    EXPECT_EQ(nullptr, static_cast<Object*>(a->m_Weak));
    EXPECT_FALSE(manager->IsObjectAvailable(files.idMissing));
    EXPECT_TRUE(errors.Errors().empty());

    // Unloaded and read again, the objects keep their IDs.
    DestroyTestObjectsKeepingIdentity();
    manager->UnloadStream(files.a.c_str(), true);
    manager->UnloadStream(files.b.c_str(), true);
    EXPECT_EQ(files.idA, manager->GetInstanceIDFromPathAndLocalID(files.a.c_str(), 1));
    LoadTestObject* again = Load(files.idA);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(files.idA, again->GetInstanceID());
    EXPECT_EQ(files.idB, again->m_Strong.GetInstanceID());
}

// A destroyed object of a file is no longer listed nor available, and its file is kept.
TEST(PersistentManager, DestroyedObjectsLeaveTheFile)
{
    ScopedAsyncReadManager reads;
    ScopedPersistentManager manager;
    filetest::TemporaryDirectory dir;
    const std::string path = dir / "c.assets";
    LoadTestObject* one = MakeContentObject(TypeOf<LoadTestObject>(), path, 1, 1);
    LoadTestObject* two = MakeContentObject(TypeOf<LoadTestObject>(), path, 2, 2);
    WriteContent(path, {{one, 1}, {two, 2}});
    DestroyTestObjectsKeepingIdentity();

    ASSERT_EQ(0, manager->LoadFileCompletely(path.c_str()));
    const int32_t idTwo = manager->GetInstanceIDFromPathAndLocalID(path.c_str(), 2);
    DestroySingleObject(InstanceIDMapFind(idTwo));
    dynamic_array<int64_t> ids(MemLabelIdentifier::TempAlloc);
    ASSERT_TRUE(manager->GetAllFileIDs(path.c_str(), ids));
    EXPECT_EQ((std::vector<int64_t>{1}), std::vector<int64_t>(ids.begin(), ids.end()));
    filetest::ConsoleCapture console;
    manager->UnloadUnusedSerializedFiles();
    EXPECT_EQ("Unloading 0 Unused Serialized files (Serialized files now loaded: 1)\n", console.Text());
}

// Local IDs that do not fit one preallocated range fall back to one ID per object.
TEST(PersistentManager, LoadFileCompletelyWithWidePathIDs)
{
    ScopedAsyncReadManager reads;
    ScopedPersistentManager manager;
    filetest::TemporaryDirectory dir;
    const std::string dense = dir / "dense.assets";
    const std::string wide = dir / "wide.assets";
    const int64_t wideID = int64_t(1) << 40;
    LoadTestObject* d1 = MakeContentObject(TypeOf<LoadTestObject>(), dense, 1, 1);
    LoadTestObject* d2 = MakeContentObject(TypeOf<LoadTestObject>(), dense, 2, 2);
    LoadTestObject* w1 = MakeContentObject(TypeOf<LoadTestObject>(), wide, 1, 3);
    LoadTestObject* w2 = MakeContentObject(TypeOf<LoadTestObject>(), wide, wideID, 4);
    WriteContent(dense, {{d1, 1}, {d2, 2}});
    WriteContent(wide, {{w1, 1}, {w2, wideID}});
    DestroyTestObjects();

    for (const std::string* path : {&dense, &wide})
    {
        const int64_t localIDs[] = {1, path == &wide ? wideID : 2};
        int32_t ids[2] = {};
        LoadProgress progress;
        ASSERT_FALSE(manager->LoadFileCompletely(path->c_str(), localIDs, ids, 2, kLoadFilePreallocateIDs, progress, kLockNone));
        manager->IntegrateAllThreadedObjects();
        for (int32_t id : ids)
        {
            ASSERT_GT(id, 0);
            LoadTestObject* object = static_cast<LoadTestObject*>(InstanceIDMapFind(id));
            ASSERT_NE(nullptr, object);
            EXPECT_FALSE(object->IsPersistent() && path == &dense);
        }
        EXPECT_EQ(path == &dense ? 2 : 4, static_cast<LoadTestObject*>(InstanceIDMapFind(ids[1]))->m_Value);
        if (path == &dense)
        {
            EXPECT_EQ(ids[0] + 2, ids[1]);
        }
    }
}

TEST(PersistentManager, ThreadedLoadAndIntegrate)
{
    ErrorCapture errors;
    ScopedAsyncReadManager reads;
    ScopedPersistentManager manager;
    TwoFiles files;
    files.Write(*manager);

    // A loading thread reads a while the main thread loads b.
    Object* threaded = nullptr;
    std::thread worker([&] { threaded = manager->LoadObjectThreaded(files.idA, kLockNone); });
    LoadTestObject* b = Load(files.idB);
    worker.join();
    ASSERT_NE(nullptr, threaded);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(22, b->m_Value);
    EXPECT_EQ(1, static_cast<LoadTestObject*>(threaded)->postLoadThreadedCalls);

    manager->IntegrateAllThreadedObjects();
    EXPECT_EQ(0u, manager->GetActivationQueueSize());
    EXPECT_EQ(threaded, InstanceIDMapFind(files.idA));
    EXPECT_EQ(11, static_cast<LoadTestObject*>(threaded)->m_Value);
    bool awoken = false;
    for (const PostLoadRecord& record : PostLoadLog())
        awoken = awoken || (record.instanceID == files.idA && record.mode == 3);
    EXPECT_TRUE(awoken);
    EXPECT_TRUE(errors.Errors().empty());
}

// The loading-thread half queues objects; the main thread integrates them one at a time (in the
// order CopyToAwakeQueue gives) or hands them to a caller's queue.
TEST(PersistentManager, IntegrationSteps)
{
    ScopedAsyncReadManager reads;
    ScopedPersistentManager manager;
    TwoFiles files;
    files.Write(*manager);
    SetClassPostLoadOrder(TypeOf<LoadTestObject>(), 16, 0);

    // Referenced objects are preallocated and read with the file.
    LoadProgress progress;
    float fraction = 0.0f;
    progress.progress = &fraction;
    progress.scale = 0.9f;
    int reported = 0;
    progress.callbacks.push_back(LoadProgress::Callback{[](Object*, void* count) { ++*static_cast<int*>(count); }, &reported});
    ASSERT_FALSE(manager->LoadFileCompletely(files.a.c_str(), nullptr, nullptr, -1, kLoadFileReferencedObjects, progress, kLockNone));
    EXPECT_FLOAT_EQ(0.9f, fraction);
    EXPECT_EQ(1, reported);
    EXPECT_EQ(2u, manager->GetActivationQueueSize());
    ASSERT_NE(nullptr, manager->FindCompletedThreadedObject(files.idB));
    EXPECT_EQ(nullptr, InstanceIDMapFind(files.idA));

    dynamic_array<int32_t> order(MemLabelIdentifier::TempAlloc);
    manager->CopyToAwakeQueue(order, kLockNone);
    ASSERT_EQ(2u, order.size());
    EXPECT_EQ(2u, manager->GetActivationQueueSize());
    ASSERT_TRUE(manager->TryLockIntegrationMutex());
    manager->IntegrateObjectAndUnlockIntegrationMutex(files.idA);
    ASSERT_NE(nullptr, InstanceIDMapFind(files.idA));
    ASSERT_EQ(1u, PostLoadLog().size());
    EXPECT_EQ(files.idA, PostLoadLog()[0].instanceID);

    PostLoadQueue extracted(MemLabelIdentifier::TempAlloc);
    manager->ExtractAwakeObjects(&files.idB, 1, extracted, kLockNone);
    EXPECT_EQ(0u, manager->GetActivationQueueSize());
    ASSERT_EQ(1u, extracted.GetSize());
    extracted.RegisterAllInstanceIDs();
    extracted.AwakeAll(kPostLoadModeLoadedFromFile);
    LoadTestObject* b = static_cast<LoadTestObject*>(InstanceIDMapFind(files.idB));
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(22, b->m_Value);
    SetClassPostLoadOrder(TypeOf<LoadTestObject>(), 21, 0);
}

TEST(PersistentManager, LoadFailures)
{
    ErrorCapture errors;
    ScopedAsyncReadManager reads;
    ScopedPersistentManager manager;
    TwoFiles files;
    files.Write(*manager);

    // Loading from inside a read is refused; the running read goes on.
    g_DereferenceDuringRead = files.idB;
    g_DereferenceDone = false;
    LoadTestObject* a = Load(files.idA);
    ASSERT_TRUE(g_DereferenceDone);
    EXPECT_EQ(nullptr, g_DereferenceResult);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(11, a->m_Value);
    EXPECT_EQ(std::vector<std::string>{kRecursiveMessage}, errors.Errors());
    errors.Clear();

    // A class the build does not have.
    const std::string unknown = files.dir / "unknown.assets";
    {
        SerializedFileWriterDesc desc;
        desc.hasTypeTrees = false;
        SerializedFileWriterType type;
        type.classID = 990999;
        desc.types.push_back(type);
        const uint32_t data = 0;
        SerializedFileWriterObject object;
        object.pathID = 1;
        object.data = &data;
        object.size = 4;
        desc.objects.push_back(object);
        ASSERT_TRUE(WriteSerializedFileToPath(desc, unknown.c_str()));
    }
    EXPECT_EQ(nullptr, Load(manager->GetInstanceIDFromPathAndLocalID(unknown.c_str(), 1)));
    EXPECT_EQ(std::vector<std::string>{"Could not produce class with ID 990999.\nThis could be caused by a class being stripped from the build even though it is needed. Try disabling 'Strip Engine Code' in Player Settings."},
        errors.Errors());
    errors.Clear();

    // A damaged file is reported once, not at every reference into it.
    const std::string damaged = files.dir / "damaged.assets";
    {
        FILE* file = fopen(damaged.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        char garbage[64];
        memset(garbage, 0xFF, sizeof(garbage));
        fwrite(garbage, 1, sizeof(garbage), file);
        fclose(file);
    }
    const int32_t damagedID = manager->GetInstanceIDFromPathAndLocalID(damaged.c_str(), 1);
    EXPECT_EQ(nullptr, Load(damagedID));
    EXPECT_EQ(nullptr, Load(damagedID));
    EXPECT_FALSE(manager->IsObjectAvailable(damagedID));
    EXPECT_EQ(std::vector<std::string>{"Unknown error occurred while loading '" + damaged + "'."}, errors.Errors());
}

TEST(PathTable, CaseAndRemaps)
{
    PathNamePersistentManager table;
    EXPECT_EQ(0, table.FindOrInsertPathLowercase("Assets/Level0", true));
    EXPECT_EQ(0, table.FindOrInsertPathLowercase("assets/LEVEL0", true));
    EXPECT_STREQ("Assets/Level0", table.GetPathNameAt(0).c_str());
    EXPECT_EQ(-1, table.FindOrInsertPathLowercase("other", false));
    // Only A to Z are folded.
    EXPECT_EQ(1, table.FindOrInsertPathLowercase("\xC3\x84", true));
    EXPECT_EQ(2, table.FindOrInsertPathLowercase("\xC3\xA4", true));
    EXPECT_EQ(3u, table.GetPathCount());
    EXPECT_STREQ("Assets/Level0", table.GetFileIdentifierAt(0).pathName.c_str());

    table.SetPathRemap("Library/Kestu Default Resources", "/data/first");
    table.SetPathRemap("library/kestu default resources", "/data/second");
    EXPECT_STREQ("/data/first", table.RemapToAbsolutePath("LIBRARY/KESTU DEFAULT RESOURCES").c_str());
    table.SetPathRemap("library/KESTU default resources", "");
    EXPECT_STREQ(PathToAbsolute("library/kestu default resources").c_str(), table.RemapToAbsolutePath("library/kestu default resources").c_str());
}

// The built-in option follows the registered name, not the file it is remapped to.
TEST(PathTable, BuiltinResourcesByRegisteredName)
{
    ScopedAsyncReadManager reads;
    ScopedPersistentManager manager;
    filetest::TemporaryDirectory dir;
    const std::string path = dir / "resources.bin";
    LoadTestObject* source = MakeContentObject(TypeOf<LoadTestObject>(), path, 1, 5);
    WriteContent(path, {{source, 1}});
    DestroyTestObjects();

    manager->SetPathRemap("library/kestu default resources", path.c_str());
    manager->SetPathRemap("data/alias", path.c_str());
    LoadTestObject* builtin = Load(manager->GetInstanceIDFromPathAndLocalID("Library/Kestu Default Resources", 1));
    LoadTestObject* aliased = Load(manager->GetInstanceIDFromPathAndLocalID("data/alias", 1));
    ASSERT_NE(nullptr, builtin);
    ASSERT_NE(nullptr, aliased);
    EXPECT_EQ(63u, builtin->GetHideFlags());
    EXPECT_EQ(0u, aliased->GetHideFlags());
    EXPECT_EQ(5, aliased->m_Value);
}
