#include <gtest/gtest.h>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/Containers/DynamicArray.h"

using namespace ObjectTestClasses;

namespace PPtrTests
{
// Named after the suite; the reference template is ::PPtr.
class PPtr : public testing::Test
{
protected:
    void SetUp() override { InitializeObjectTestTypes(); }
    void TearDown() override
    {
        dynamic_array<Object*> left;
        Object::FindAllDerivedObjects(TypeOf<Object>(), left, false);
        for (Object* object : left)
            DestroySingleObject(object);
    }

    FakePersistentManager files;
};

TEST_F(PPtr, NullReferenceNeverAsksTheFiles)
{
    ::PPtr<Mesh> none;
    EXPECT_EQ(nullptr, static_cast<Mesh*>(none));
    EXPECT_TRUE(none.IsNull());
    EXPECT_EQ(nullptr, LoadObjectForInstanceID(0));
    EXPECT_EQ(0, files.loadCalls);
}

TEST_F(PPtr, ReferenceToADestroyedRunTimeObjectIsNull)
{
    Mesh* mesh = ProduceObject<Mesh>();
    ::PPtr<Mesh> ref(mesh);
    EXPECT_EQ(mesh, static_cast<Mesh*>(ref));
    EXPECT_EQ(mesh->GetInstanceID(), ref->GetInstanceID());
    DestroySingleObject(mesh);
    EXPECT_EQ(nullptr, static_cast<Mesh*>(ref));
    EXPECT_EQ(0, files.loadCalls); // negative IDs are never loaded
}

TEST_F(PPtr, ReferenceIntoAFileLoadsOnceThenFindsTheObject)
{
    const int32_t id = files.Store("sharedassets0.assets", 7, TypeOf<Texture2D>());
    EXPECT_EQ(2, id); // the first ID handed out for a file object
    ::PPtr<Texture> ref(id);

    Texture* loaded = ref;
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(id, loaded->GetInstanceID());
    EXPECT_TRUE(loaded->Is<Texture2D>());
    EXPECT_EQ(1, files.loadCalls);
    EXPECT_EQ(loaded, static_cast<Texture*>(ref));
    EXPECT_EQ(1, files.loadCalls);
}

TEST_F(PPtr, ReferenceThatCannotBeLoadedIsNull)
{
    const int32_t id = files.GetInstanceIDFromPathAndLocalID("sharedassets0.assets", 8); // nothing stored
    EXPECT_EQ(nullptr, static_cast<Object*>(::PPtr<Object>(id)));
    EXPECT_EQ(1, files.loadCalls);

    // Without a persistent manager nothing can be loaded.
    SetPersistentManager(nullptr);
    EXPECT_EQ(nullptr, static_cast<Object*>(::PPtr<Object>(id)));
    EXPECT_EQ(nullptr, ReadObjectForInstanceID(id, kInstanceIDLookupLoadingThread));
    EXPECT_EQ(nullptr, FindObjectForInstanceIDThreaded(id, kInstanceIDLookupLoadingThread));
    SetPersistentManager(&files);
}

TEST_F(PPtr, LoadingThreadVariants)
{
    Mesh* live = ProduceObject<Mesh>();
    const int32_t stored = files.Store("level0", 3, TypeOf<Mesh>());

    // Registered objects are found under the lock; unread ones are not loaded.
    EXPECT_EQ(live, FindObjectForInstanceIDThreaded(live->GetInstanceID(), kInstanceIDLookupLoadingThread));
    EXPECT_EQ(nullptr, FindObjectForInstanceIDThreaded(stored, kInstanceIDLookupLoadingThread));
    EXPECT_EQ(nullptr, FindObjectForInstanceIDThreaded(0, kInstanceIDLookupLoadingThread));

    // Read on the loading thread: not registered, but visible to the threaded lookup.
    Object* read = ReadObjectForInstanceID(stored, kInstanceIDLookupLoadingThread);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(1, files.readCalls);
    EXPECT_EQ(nullptr, InstanceIDMapFind(stored));
    EXPECT_EQ(read, FindObjectForInstanceIDThreaded(stored, kInstanceIDLookupLoadingThread));

    // The main thread's dereference integrates it.
    EXPECT_EQ(read, static_cast<Object*>(::PPtr<Object>(stored)));
    EXPECT_EQ(read, InstanceIDMapFind(stored));

    // Without the loading-thread bit both are the plain dereference.
    const int32_t other = files.Store("level0", 4, TypeOf<GameObject>());
    Object* plain = ReadObjectForInstanceID(other, kInstanceIDLookupDefault);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(plain, InstanceIDMapFind(other));
    EXPECT_EQ(plain, FindObjectForInstanceIDThreaded(other, kInstanceIDLookupDefault));
    EXPECT_EQ(1, files.readCalls);
}

TEST_F(PPtr, ConvertsBetweenInstanceIDsAndFileIdentities)
{
    SerializedObjectIdentifier identifier;
    identifier.serializedFileIndex = 3;
    identifier.localIdentifierInFile = 9;
    EXPECT_FALSE(InstanceIDToSerializedObjectIdentifier(0, identifier));
    EXPECT_EQ(0, identifier.serializedFileIndex);
    EXPECT_EQ(0, identifier.localIdentifierInFile);

    const int32_t id = files.GetInstanceIDFromPathAndLocalID("level0", 11);
    ASSERT_TRUE(InstanceIDToSerializedObjectIdentifier(id, identifier));
    EXPECT_EQ(11, identifier.localIdentifierInFile);

    identifier.localIdentifierInFile = 12;
    int32_t made = 0, again = 0;
    SerializedObjectIdentifierToInstanceID(identifier, made);
    SerializedObjectIdentifierToInstanceID(identifier, again);
    EXPECT_GT(made, 0);
    EXPECT_EQ(made, again);

    identifier.serializedFileIndex = 5;
    EXPECT_FALSE(InstanceIDToSerializedObjectIdentifier(-12, identifier)); // a run-time ID
    EXPECT_EQ(0, identifier.serializedFileIndex);
    EXPECT_EQ(0, identifier.localIdentifierInFile);
}

TEST_F(PPtr, ComparesByInstanceID)
{
    Mesh* mesh = ProduceObject<Mesh>();
    ::PPtr<Mesh> a(mesh), b(mesh->GetInstanceID()), none;
    ::PPtr<Object> widened(a);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, none);
    EXPECT_TRUE(a < none); // run-time IDs are negative
    EXPECT_EQ(mesh->GetInstanceID(), widened.GetInstanceID());
    b = nullptr;
    EXPECT_TRUE(b.IsNull());
    DestroySingleObject(mesh);
}
}
