#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ExecutionRestrictions.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"

using namespace ObjectTestClasses;

namespace
{
// Registered while objects live; its name sorts it first among Object's children, so the classes
// numbered after it move up by one.
class ALateRegisteredClass : public Object
{
    REGISTER_CLASS(ALateRegisteredClass, Object);

public:
    ALateRegisteredClass(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
};
} // namespace
IMPLEMENT_REGISTER_CLASS(ALateRegisteredClass, 990920)

namespace
{
class ObjectRegistry : public testing::Test
{
protected:
    void SetUp() override
    {
        InitializeObjectTestTypes();
        Mesh::s_Trace = Mesh::Trace();
        dynamic_array<Object*> before;
        Object::FindAllDerivedObjects(TypeOf<Object>(), before, false);
        s_Before.assign(before.begin(), before.end());
    }

    void TearDown() override
    {
        // Every test destroys what it made.
        const std::vector<Object*> left = Made();
        EXPECT_TRUE(left.empty());
        for (Object* object : left)
            DestroySingleObject(object);
    }

    // The registered objects this test made (sorted: by ascending ID).
    static std::vector<Object*> Made(bool sorted = false)
    {
        dynamic_array<Object*> all;
        Object::FindAllDerivedObjects(TypeOf<Object>(), all, sorted);
        std::vector<Object*> made;
        for (Object* object : all)
            if (std::find(s_Before.begin(), s_Before.end(), object) == s_Before.end())
                made.push_back(object);
        return made;
    }

    static std::vector<int32_t> AllIDs(bool sorted)
    {
        std::vector<int32_t> ids;
        for (Object* object : Made(sorted))
            ids.push_back(object->GetInstanceID());
        return ids;
    }

    static std::vector<Object*> s_Before;
};

std::vector<Object*> ObjectRegistry::s_Before;

struct ListenerCall
{
    void* userData;
    Object* sender;
    int32_t kind;
    bool senderRegistered;
};
std::vector<ListenerCall> s_ListenerCalls;

void RecordListener(void* userData, Object* sender, int32_t kind)
{
    s_ListenerCalls.push_back({userData, sender, kind, InstanceIDMapFind(sender->GetInstanceID()) == sender});
}
}

TEST_F(ObjectRegistry, RunTimeObjectsGetDescendingEvenIDs)
{
    Mesh* first = ProduceObject<Mesh>();
    Mesh* second = ProduceObject<Mesh>();
    const int32_t handle = AllocateNextLowestInstanceID(); // another subsystem's handle
    Mesh* third = ProduceObject<Mesh>();

    // Alone in the process (as ctest runs it), only the scene manager's start-up has drawn from
    // the counter before: the handle of its "DontDestroyOnLoad" scene.
    if (testing::UnitTest::GetInstance()->test_to_run_count() == 1)
    {
        EXPECT_EQ(-14, first->GetInstanceID());
    }
    EXPECT_LE(first->GetInstanceID(), -12);
    EXPECT_EQ(0, first->GetInstanceID() % 2);
    EXPECT_EQ(first->GetInstanceID() - 2, second->GetInstanceID());
    EXPECT_EQ(first->GetInstanceID() - 4, handle);
    EXPECT_EQ(first->GetInstanceID() - 6, third->GetInstanceID());
    EXPECT_EQ(second, InstanceIDMapFind(second->GetInstanceID()));

    DestroySingleObject(first);
    DestroySingleObject(second);
    DestroySingleObject(third);
}

TEST_F(ObjectRegistry, DestroyTellsEachListenerOnceWhileStillRegistered)
{
    Mesh* mesh = ProduceObject<Mesh>();
    const int32_t id = mesh->GetInstanceID();
    int a = 0, b = 0;
    mesh->AddEvent(&RecordListener, &a);
    mesh->AddEvent(&RecordListener, &b);
    s_ListenerCalls.clear();

    DestroySingleObject(mesh);

    ASSERT_EQ(2u, s_ListenerCalls.size());
    EXPECT_EQ(&b, s_ListenerCalls[0].userData); // the newer listener first
    EXPECT_EQ(&a, s_ListenerCalls[1].userData);
    for (const ListenerCall& call : s_ListenerCalls)
    {
        EXPECT_EQ(mesh, call.sender);
        EXPECT_EQ(kWillDestroyEvent, call.kind);
        EXPECT_TRUE(call.senderRegistered);
    }
    EXPECT_EQ(1, Mesh::s_Trace.cleanups);
    EXPECT_FALSE(Mesh::s_Trace.registeredAtCleanup); // unregistered before the clean-up
    EXPECT_EQ(1, Mesh::s_Trace.destructions);
    EXPECT_EQ(0, Mesh::s_Trace.idAtDestruction);
    EXPECT_EQ(nullptr, InstanceIDMapFind(id));
}

TEST_F(ObjectRegistry, ProduceObjectRejectsAnObjectOfTheWrongClass)
{
    // Asked for a Texture, given the Mesh factory: reset, destroyed, nothing left registered.
    for (int32_t requestedID : {0, 20})
    {
        Mesh::s_Trace = Mesh::Trace();
        EXPECT_EQ(nullptr, ProduceObject(TypeOf<Texture>(), TypeOf<Mesh>(), requestedID, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main));
        EXPECT_EQ(1, Mesh::s_Trace.resets);
        EXPECT_EQ(1, Mesh::s_Trace.destructions);
        EXPECT_TRUE(AllIDs(false).empty());
        if (requestedID != 0)
        {
            EXPECT_EQ(nullptr, InstanceIDMapFind(requestedID));
        }
    }
}

TEST_F(ObjectRegistry, ProduceObjectWithoutFactoryGivesNull)
{
    EXPECT_EQ(nullptr, ProduceObject(TypeOf<Object>(), nullptr, 0, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main));
    EXPECT_EQ(nullptr, ProduceObject(TypeOf<Object>(), TypeOf<Texture>(), 0, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main));
    EXPECT_EQ(nullptr, ProduceObject(TypeOf<Object>(), FindOrCreateUnregisteredType(4242), 0, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main));
    EXPECT_TRUE(AllIDs(false).empty());
}

TEST_F(ObjectRegistry, CreationModesDecideWhoRegisters)
{
    // Deferred with an ID: typed but not registered until the loader registers it.
    Object* loaded = ProduceObject(TypeOf<Texture>(), TypeOf<Texture2D>(), 30, MemLabelIdentifier::BaseObject, ObjectCreationMode::Deferred);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(30, loaded->GetInstanceID());
    EXPECT_EQ(TypeOf<Texture2D>()->typeIndex, loaded->GetRuntimeTypeIndex());
    EXPECT_EQ(nullptr, InstanceIDMapFind(30));
    Object::RegisterInstanceID(loaded);
    EXPECT_EQ(loaded, InstanceIDMapFind(30));

    // Deferred without an ID still draws and registers one.
    Object* runtime = ProduceObject(TypeOf<Object>(), TypeOf<Mesh>(), 0, MemLabelIdentifier::BaseObject, ObjectCreationMode::Deferred);
    EXPECT_EQ(runtime, InstanceIDMapFind(runtime->GetInstanceID()));

    // LockHeld: the caller holds the lock.
    LockObjectCreation();
    Object* held = ProduceObject(TypeOf<Object>(), TypeOf<GameObject>(), 32, MemLabelIdentifier::BaseObject, ObjectCreationMode::LockHeld);
    Object* heldRuntime = ProduceObject(TypeOf<Object>(), TypeOf<GameObject>(), 0, MemLabelIdentifier::BaseObject, ObjectCreationMode::LockHeld);
    UnlockObjectCreation();
    EXPECT_EQ(held, InstanceIDMapFind(32));
    {
        // ID 0 means "no object": never registered.
        LogCollector log;
        Object* unnamed = ProduceObject(TypeOf<Object>(), TypeOf<Mesh>(), 34, MemLabelIdentifier::BaseObject, ObjectCreationMode::Deferred);
        unnamed->SetInstanceID(0);
        Object::RegisterInstanceID(unnamed);
        EXPECT_TRUE(log.Contains("An object of class Mesh without instance ID cannot be registered."));
        EXPECT_EQ(nullptr, InstanceIDMapFind(0));
        DestroySingleObject(unnamed);
    }
    EXPECT_EQ(heldRuntime, InstanceIDMapFind(heldRuntime->GetInstanceID()));
    EXPECT_EQ(MemLabelIdentifier::BaseObject, held->GetMemoryLabel());

    for (Object* object : {loaded, runtime, held, heldRuntime})
        DestroySingleObject(object);
}

TEST_F(ObjectRegistry, FindAllDerivedObjectsByClassSorted)
{
    std::vector<Object*> objects = {
        ProduceObject(TypeOf<Object>(), TypeOf<Mesh>(), 40, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main),
        ProduceObject<Texture2D>(),
        ProduceObject(TypeOf<Object>(), TypeOf<Texture2D>(), 6, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main),
        ProduceObject<ObjectTestClasses::Camera>(),
        ProduceObject(TypeOf<Object>(), TypeOf<GameObject>(), 22, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main),
        ProduceObject<Mesh>(),
    };
    std::vector<int32_t> expected;
    for (Object* object : objects)
        expected.push_back(object->GetInstanceID());
    std::sort(expected.begin(), expected.end());

    EXPECT_EQ(expected, AllIDs(true));
    EXPECT_LT(AllIDs(true).front(), 0); // run-time IDs first
    std::vector<int32_t> unsorted = AllIDs(false);
    std::sort(unsorted.begin(), unsorted.end());
    EXPECT_EQ(expected, unsorted);

    dynamic_array<int32_t> textureIDs;
    Object::FindAllDerivedObjectIDs(TypeOf<Texture>(), textureIDs, true);
    ASSERT_EQ(2u, textureIDs.size());
    EXPECT_EQ(objects[1]->GetInstanceID(), textureIDs[0]);
    EXPECT_EQ(6, textureIDs[1]);

    dynamic_array<Object*> components;
    Object::FindAllDerivedObjects(TypeOf<Component>(), components, false);
    ASSERT_EQ(1u, components.size());
    EXPECT_EQ(objects[3], components[0]);
    EXPECT_TRUE(components[0]->Is<Behaviour>());
    EXPECT_FALSE(components[0]->Is<GameObject>());

    for (Object* object : objects)
        DestroySingleObject(object);
}

// Objects made before the classes are numbered again take their class's new index: they still
// are of their class and are found under it alone.
TEST_F(ObjectRegistry, ObjectsKeepTheirClassWhenTheClassesAreNumberedAgain)
{
    Mesh* mesh = ProduceObject<Mesh>();
    Texture2D* texture = ProduceObject<Texture2D>();
    const bool late = GetTypeRegistry().FindTypeByClassID(990920) == nullptr;
    const uint32_t meshIndex = TypeOf<Mesh>()->typeIndex;
    if (late)
        ALateRegisteredClass::RegisterClass("Core");
    GetTypeRegistry().InitializeAllTypes();
    if (late)
        EXPECT_NE(meshIndex, TypeOf<Mesh>()->typeIndex) << "the numbering moved";
    EXPECT_EQ(TypeOf<Mesh>()->typeIndex, mesh->GetRuntimeTypeIndex());
    EXPECT_TRUE(mesh->Is<Mesh>());
    EXPECT_FALSE(mesh->Is<Texture>());
    EXPECT_TRUE(texture->Is<Texture>());
    dynamic_array<Object*> meshes;
    Object::FindAllDerivedObjects(TypeOf<Mesh>(), meshes, false);
    EXPECT_EQ(std::vector<Object*>({mesh}), std::vector<Object*>(meshes.begin(), meshes.end()));
    dynamic_array<int32_t> textures;
    Object::FindAllDerivedObjectIDs(TypeOf<Texture>(), textures, false);
    EXPECT_EQ(std::vector<int32_t>({texture->GetInstanceID()}), std::vector<int32_t>(textures.begin(), textures.end()));
    DestroySingleObject(mesh);
    DestroySingleObject(texture);
}

TEST_F(ObjectRegistry, DuplicateIDIsReportedAndTheFirstObjectKeepsIt)
{
    Object* first = ProduceObject(TypeOf<Object>(), TypeOf<Mesh>(), 50, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main);
    Object* second;
    {
        LogCollector log;
        second = ProduceObject(TypeOf<Object>(), TypeOf<GameObject>(), 50, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main);
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_EQ("Instance ID 50 is already registered to another object (Mesh); the object of class GameObject is not registered.", log.Messages()[0]);
        EXPECT_EQ(kLogModeError, log.Modes()[0]);
        EXPECT_EQ(50, log.InstanceIDs()[0]);
    }
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(first, InstanceIDMapFind(50));
    EXPECT_EQ(std::vector<int32_t>{50}, AllIDs(false));

    // Destroying the duplicate leaves the first one reachable.
    DestroySingleObject(second);
    EXPECT_EQ(first, InstanceIDMapFind(50));
    DestroySingleObject(first);
    EXPECT_EQ(nullptr, InstanceIDMapFind(50));
}

TEST_F(ObjectRegistry, PersistentObjectsAreForgottenOnlyByTheGeneralDestroy)
{
    FakePersistentManager files;
    Object* general = ProduceObject<Mesh>();
    Object* direct = ProduceObject<Mesh>();
    general->SetIsPersistent(true);
    direct->SetIsPersistent(true);
    const int32_t generalID = general->GetInstanceID();

    DestroySingleObject(general);
    DestroyNonPersistentObject(direct);

    ASSERT_EQ(1u, files.unpersistCalls.size());
    EXPECT_EQ(generalID, files.unpersistCalls[0].first);
    EXPECT_EQ(kDestroyFromFile, files.unpersistCalls[0].second);

    // Not persistent: the manager is not asked.
    DestroySingleObject(ProduceObject<Mesh>());
    EXPECT_EQ(1u, files.unpersistCalls.size());
    DestroySingleObject(nullptr);
}

TEST_F(ObjectRegistry, HideFlagsKeepSevenBitsAndLeaveTheRestOfTheFlags)
{
    Object* mesh = ProduceObject<Mesh>(MemLabelIdentifier::Geometry);
    mesh->SetIsPersistent(true);
    const uint32_t typeIndex = mesh->GetRuntimeTypeIndex();
    const struct
    {
        uint32_t value;
        uint32_t stored;
    } cases[] = {{0, 0}, {4, 4}, {127, 127}, {128 + 5, 5}, {0xFFFFFFFFu, 127}, {3, 3}};
    for (const auto& c : cases)
    {
        mesh->SetHideFlags(c.value);
        EXPECT_EQ(c.stored, mesh->GetHideFlags()) << c.value;
        EXPECT_EQ((c.stored & 4) != 0, mesh->IsHiddenFromSaving()) << c.value;
        EXPECT_EQ(MemLabelIdentifier::Geometry, mesh->GetMemoryLabel());
        EXPECT_EQ(typeIndex, mesh->GetRuntimeTypeIndex());
        EXPECT_TRUE(mesh->IsPersistent());
    }
    DestroyNonPersistentObject(mesh);
}

TEST_F(ObjectRegistry, TablesShrinkWhenObjectsAreDestroyed)
{
    const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
    std::vector<Object*> objects;
    for (int i = 0; i < 3000; ++i)
        objects.push_back(ProduceObject<GameObject>());
    const size_t full = GetMemoryManager().GetTotalAllocatedMemory();

    // Most go; the survivors move through every shrink and stay findable.
    std::vector<Object*> survivors;
    for (size_t i = 0; i < objects.size(); ++i)
    {
        if (i % 500 == 0)
            survivors.push_back(objects[i]);
        else
            DestroySingleObject(objects[i]);
    }
    for (Object* survivor : survivors)
        EXPECT_EQ(survivor, InstanceIDMapFind(survivor->GetInstanceID()));
    dynamic_array<Object*> found;
    Object::FindAllDerivedObjects(TypeOf<GameObject>(), found, false);
    EXPECT_EQ(survivors.size(), found.size());

    for (Object* survivor : survivors)
        DestroySingleObject(survivor);
    const size_t after = GetMemoryManager().GetTotalAllocatedMemory();

    // The 3000 entries needed 8192-bucket tables; emptied, they give their memory back.
    EXPECT_GT(full, before + 3000 * sizeof(GameObject));
    EXPECT_LE(after, before + 4096);
}

// A shrink goes straight to max(64, the power of two not below 3 x entries): 21845 entries
// left in a 131072-bucket table give 65536 buckets (a table rebuilt by inserting them one by one
// would stop at 32768), and an emptied one returns to the size its remaining entries ask for.
TEST_F(ObjectRegistry, AShrinkResizesToThreeTimesTheEntriesRoundedUp)
{
    const size_t others = s_Before.size();
    ASSERT_LT(others, 1000u);
    std::vector<Object*> objects;
    for (int i = 0; i < 50000; ++i)
        objects.push_back(ProduceObject<GameObject>());
    EXPECT_EQ(131072u, GetInstanceIDMapBucketCount());

    const size_t keep = 21845 - others;
    while (objects.size() > keep)
    {
        DestroySingleObject(objects.back());
        objects.pop_back();
    }
    EXPECT_EQ(65536u, GetInstanceIDMapBucketCount());
    for (size_t i = 0; i < objects.size(); i += 997)
        EXPECT_EQ(objects[i], InstanceIDMapFind(objects[i]->GetInstanceID()));

    for (Object* object : objects)
        DestroySingleObject(object);
    uint32_t wanted = 64;
    while (wanted < 3 * others)
        wanted <<= 1;
    EXPECT_EQ(wanted, GetInstanceIDMapBucketCount());
}

// The registry is created with 65536 buckets (any erasure shrinks it afterwards, so the check
// runs in a fresh process).
TEST(ObjectRegistryStart, InstanceIDMapStartsWith65536Buckets)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(GetInstanceIDMapBucketCount() == 65536 ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST_F(ObjectRegistry, AvailabilityAndUnloadedIDs)
{
    Object* mesh = ProduceObject<Mesh>();
    const int32_t meshID = mesh->GetInstanceID();
    EXPECT_TRUE(IsObjectAvailable(meshID));
    EXPECT_FALSE(IsObjectAvailable(1000));
    {
        FakePersistentManager files;
        const int32_t stored = files.Store("sharedassets0.assets", 1, TypeOf<Mesh>());
        EXPECT_TRUE(IsObjectAvailable(stored));
        EXPECT_FALSE(IsObjectAvailable(stored + 2));
    }

    int32_t ids[] = {meshID, 0, 1000, meshID - 2};
    RemoveUnloadedInstanceIDs(ids, 4);
    EXPECT_EQ(meshID, ids[0]);
    EXPECT_EQ(0, ids[1]);
    EXPECT_EQ(0, ids[2]);
    EXPECT_EQ(0, ids[3]);
    DestroySingleObject(mesh);
}

TEST_F(ObjectRegistry, ReleasingTheWrapperClearsItsNativePointer)
{
    // A managed engine object as the runtime lays it out: header, then m_CachedPtr.
    struct FakeWrapper
    {
        void* header[2];
        void* cachedPtr;
    } wrapper = {{nullptr, nullptr}, nullptr};
    ScriptingObjectPtr managed = reinterpret_cast<ScriptingObjectPtr>(&wrapper);

    Object* mesh = ProduceObject<Mesh>();
    mesh->SetCachedScriptingObject(managed);
    ScriptingObjectSetCachedPtr(managed, mesh);
    EXPECT_TRUE(mesh->GetScriptingHandle().HasTarget());
    EXPECT_EQ(managed, mesh->GetScriptingHandle().GetCachedTarget());
    EXPECT_EQ(mesh, ScriptingObjectGetCachedPtr(managed));

    mesh->SetCachedScriptingObject(nullptr);
    EXPECT_EQ(nullptr, wrapper.cachedPtr); // the wrapper now compares equal to null
    EXPECT_FALSE(mesh->GetScriptingHandle().HasTarget());
    EXPECT_EQ(kScriptingGCHandleNone, mesh->GetScriptingHandle().GetHandle());
    mesh->SetCachedScriptingObject(nullptr); // nothing held: nothing happens
    DestroySingleObject(mesh);
}

#if KESTU_ASSERTS_ENABLED
TEST_F(ObjectRegistry, LockFreeLookupDuringAnotherThreadsDestroyIsAsserted)
{
    struct Handshake
    {
        std::atomic<bool> inside{false};
        std::atomic<bool> looked{false};
        bool ownLookupFine = false;
    } handshake;
    Object* mesh = ProduceObject<Mesh>();
    mesh->AddEvent([](void* userData, Object* sender, int32_t) {
        Handshake* h = static_cast<Handshake*>(userData);
        h->ownLookupFine = InstanceIDMapFind(sender->GetInstanceID()) == sender; // its own thread may look
        h->inside = true;
        while (!h->looked)
            std::this_thread::yield();
    }, &handshake);

    LogCollector log;
    std::thread destroyer([mesh] { DestroySingleObject(mesh); });
    while (!handshake.inside)
        std::this_thread::yield();
    InstanceIDMapFind(12345);
    handshake.looked = true;
    destroyer.join();

    EXPECT_TRUE(handshake.ownLookupFine);
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_NE(std::string::npos, log.Messages()[0].find("Instance ID looked up without the object registry lock while another thread registers or destroys objects"));
    EXPECT_EQ(kLogModeAssert, log.Modes()[0]);

    // Afterwards, lookups from any thread are fine again.
    std::thread reader([] { InstanceIDMapFind(12345); });
    reader.join();
    EXPECT_EQ(1u, log.Messages().size());
}
#endif

TEST(ExecutionRestrictions, ScopesSetAndRestoreTheWord)
{
    EXPECT_EQ(static_cast<uint32_t>(kNoRestriction), GetExecutionRestrictions());
    {
        DisallowedCallFlagsScope outer(kDisallowSendMessage);
        EXPECT_EQ(static_cast<uint32_t>(kDisallowSendMessage), GetExecutionRestrictions());
        {
            DisallowedCallFlagsScope inner(kInScriptCallback);
            EXPECT_EQ(static_cast<uint32_t>(kInScriptCallback), GetExecutionRestrictions());
        }
        EXPECT_EQ(static_cast<uint32_t>(kDisallowSendMessage), GetExecutionRestrictions());
    }
    EXPECT_EQ(static_cast<uint32_t>(kNoRestriction), SetExecutionRestrictions(kInScriptCallback));
    EXPECT_EQ(static_cast<uint32_t>(kInScriptCallback), SetExecutionRestrictions(kNoRestriction));
}
