#include <set>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ExecutionRestrictions.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Serialize/ReferenceCollection.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/Tests/PersistentTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Tools/SerializedFileWriter/ContentFileWriter.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/SerializedFileWriter/TypeTreeByteSwapper.h"

using namespace persistenttest;
using namespace serializetest;

namespace
{
SerializedFile* OpenFile(const std::string& path)
{
    SerializedFile* file = KESTU_NEW(SerializedFile, MemLabelIdentifier::Serialization, MemLabelIdentifier::Serialization);
    if (file->InitializeRead(path.c_str(), nullptr, 7168, false, 0, 0, -1) != kSerializedFileLoadSuccess)
    {
        file->Release();
        return nullptr;
    }
    return file;
}

// One object of class classID with the given data (and tree when the file carries trees).
void WriteRawFile(const std::string& path, int32_t classID, const TypeTree* tree, const dynamic_array<uint8_t>& data, bool bigEndian,
    uint32_t declaredSize)
{
    SerializedFileWriterDesc desc;
    desc.bigEndian = bigEndian;
    desc.hasTypeTrees = tree != nullptr;
    SerializedFileWriterType type;
    type.classID = classID;
    type.tree = tree;
    desc.types.push_back(type);
    SerializedFileWriterObject object;
    object.pathID = 1;
    object.data = data.data();
    object.size = uint32_t(data.size());
    object.declaredByteSize = declaredSize;
    desc.objects.push_back(object);
    ASSERT_TRUE(WriteSerializedFileToPath(desc, path.c_str()));
}
}

TEST(SerializedFileObjects, ReaderChoice)
{
    ScopedAsyncReadManager reads;
    ScopedPersistentManager manager;
    TemporaryFolder dir;
    const struct
    {
        const char* name;
        bool bigEndian;
        bool typeTrees;
        bool expectStoredTree;
        int32_t expectValue;
    } kCases[] = {
        {"little-endian, equal tree: layout reader", false, true, false, 42},
        {"big-endian twin: tolerant reader", true, true, true, 42},
        {"big-endian without trees: nothing read", true, false, false, 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir / (std::string(c.bigEndian ? "be" : "le") + (c.typeTrees ? "-trees" : ""));
        LoadTestObject* source = MakeContentObject(TypeOf<LoadTestObject>(), path, 1, 42);
        ContentFileOptions options;
        options.bigEndian = c.bigEndian;
        options.typeTrees = c.typeTrees;
        const ContentFileObject objects[] = {{source, 1}};
        ASSERT_TRUE(WriteContentFile(path.c_str(), path.c_str(), objects, 1, options));
        DestroyTestObjects();

        SerializedFile* file = OpenFile(path);
        ASSERT_NE(nullptr, file);
        LoadTestObject* target = ProduceObject<LoadTestObject>();
        bool usedStoredTree = !c.expectStoredTree;
        const TypeTree* storedTree = nullptr;
        EXPECT_TRUE(file->ReadObject(1, 1, false, &storedTree, &usedStoredTree, *target));
        EXPECT_EQ(c.expectStoredTree, usedStoredTree);
        EXPECT_EQ(c.typeTrees, storedTree != nullptr);
        EXPECT_EQ(c.expectValue, target->m_Value);
        EXPECT_FALSE(target->IsPersistent());
        file->Release();
        DestroySingleObject(target);
    }
}

// The layout reader reports any difference from the stored size; the tolerant one only reading
// past it.
TEST(SerializedFileObjects, SizeMismatchMessages)
{
    ErrorCapture errors;
    ScopedAsyncReadManager reads;
    ScopedPersistentManager manager;
    TemporaryFolder dir;
    LoadTestObject* source = ProduceObject<LoadTestObject>();
    source->m_Value = 9;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(*source, tree, uint32_t(kSerializedFileAlwaysOption) | uint32_t(kTransferCompareStoredTree));
    dynamic_array<uint8_t> data(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(*source, data, kTransferPersistentReferences);
    const uint32_t written = uint32_t(data.size());
    dynamic_array<uint8_t> swapped(data);
    ASSERT_TRUE(SwapObjectByteOrder(tree, swapped.data(), swapped.size()));
    data.resize_initialized(written + 8, 0);
    swapped.resize_initialized(written + 8, 0);

    for (bool bigEndian : {false, true})
    {
        const std::string path = dir / (bigEndian ? "be" : "le");
        WriteRawFile(path, kLoadTestClassID, &tree, bigEndian ? swapped : data, bigEndian, written + 8);
        SerializedFile* file = OpenFile(path);
        ASSERT_NE(nullptr, file);
        LoadTestObject* target = ProduceObject<LoadTestObject>();
        EXPECT_TRUE(file->ReadObject(1, 1, true, nullptr, nullptr, *target));
        EXPECT_EQ(9, target->m_Value);
        file->Release();
        DestroySingleObject(target);
    }
    EXPECT_EQ(std::vector<std::string>{"Mismatched serialization in the builtin class 'LoadTestObject'. (Read " + std::to_string(written) +
                                        " bytes but expected " + std::to_string(written + 8) + " bytes)"},
        errors.Errors());
    errors.Clear();

    const struct
    {
        const TypeRecord* type;
        const char* message;
    } kCases[] = {
        {nullptr, "Mismatched serialization in an unknown class. (Read 4 bytes but expected 8 bytes)"},
        {FindOrCreateUnregisteredType(114), "A scripted object (script unknown or not yet loaded) has a different serialization layout when loading. (Read 4 bytes but expected 8 bytes)\nDid you #ifdef KESTU_EDITOR a section of your serialized properties in any of your scripts?"},
        {FindOrCreateUnregisteredType(990998), "Mismatched serialization in the unknown class with type id '990998'. (Read 4 bytes but expected 8 bytes)"},
    };
    for (const auto& c : kCases)
    {
        SerializedFile::ReportSizeMismatch(c.type, 8, 4, *source);
        EXPECT_EQ(std::vector<std::string>{c.message}, errors.Errors());
        errors.Clear();
    }
    DestroySingleObject(source);
}

TEST(SerializedFileObjects, ClassIDRemaps)
{
    ScopedAsyncReadManager reads;
    ScopedPersistentManager manager;
    TemporaryFolder dir;
    const uint32_t data = 0;

    // A class that declares a former class ID is read under its current one.
    {
        const std::string path = dir / "renamed";
        dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
        bytes.assign(reinterpret_cast<const uint8_t*>(&data), reinterpret_cast<const uint8_t*>(&data) + 4);
        WriteRawFile(path, kRenamedOldClassID, nullptr, bytes, false, 4);
        SerializedFile* file = OpenFile(path);
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(TypeOf<RenamedTestObject>(), file->GetObjectType(file->GetObjects()[0])->m_Type);
        file->Release();
    }

    // Several objects of one remapped type each get a type record of the current class added
    // after the file's own; objects of a kept type keep their index.
    {
        const std::string path = dir / "renamed-many";
        SerializedFileWriterDesc desc;
        desc.hasTypeTrees = false;
        SerializedFileWriterType renamed;
        renamed.classID = kRenamedOldClassID;
        SerializedFileWriterType kept;
        kept.classID = kLoadTestClassID;
        desc.types.push_back(renamed);
        desc.types.push_back(kept);
        for (int64_t i = 1; i <= 5; ++i)
        {
            SerializedFileWriterObject object;
            object.pathID = i;
            object.typeID = uint32_t(i % 2); // 1, 3, 5: kept; 2, 4: renamed
            object.data = &data;
            object.size = 4;
            desc.objects.push_back(object);
        }
        ASSERT_TRUE(WriteSerializedFileToPath(desc, path.c_str()));
        SerializedFile* file = OpenFile(path);
        ASSERT_NE(nullptr, file);
        ASSERT_EQ(5u, file->GetObjects().size());
        EXPECT_EQ(4u, file->GetTypes().size());
        const uint32_t expected[] = {1, 2, 1, 3, 1};
        for (size_t i = 0; i < 5; ++i)
        {
            EXPECT_EQ(expected[i], file->GetObjects()[i].typeIndex) << i;
            EXPECT_EQ(i % 2 == 1 ? TypeOf<RenamedTestObject>() : TypeOf<LoadTestObject>(), file->GetObjectType(file->GetObjects()[i])->m_Type) << i;
        }
        file->Release();
    }

    // A scripted object whose script is the built-in replacement becomes class 218.
    const struct
    {
        const char* externalPath;
        GUID guid;
        int64_t pathID;
        int32_t expectClassID;
    } kCases[] = {
        {"anything", GUID(0, 0, 14, 0), 12000, 218},
        {"library/kestu default resources", GUID(), 12000, 218},
        {"Library/Kestu Default Resources", GUID(), 12000, 114},
        {"anything", GUID(0, 0, 14, 0), 12001, 114},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.externalPath);
        const std::string path = dir / "scripted";
        SerializedFileWriterDesc desc;
        desc.hasTypeTrees = false;
        SerializedFileWriterType type;
        type.classID = 114;
        type.scriptTypeIndex = 0;
        desc.types.push_back(type);
        SerializedFileWriterObject object;
        object.pathID = 1;
        object.data = &data;
        object.size = 4;
        desc.objects.push_back(object);
        LocalSerializedObjectIdentifier script;
        script.localSerializedFileIndex = 1;
        script.localIdentifierInFile = c.pathID;
        desc.scriptTypes.push_back(script);
        FileIdentifier external;
        external.pathName = c.externalPath;
        external.guid = c.guid;
        desc.externals.push_back(external);
        ASSERT_TRUE(WriteSerializedFileToPath(desc, path.c_str()));
        SerializedFile* file = OpenFile(path);
        ASSERT_NE(nullptr, file);
        const SerializedType* read = file->GetObjectType(file->GetObjects()[0]);
        ASSERT_NE(nullptr, read);
        ASSERT_NE(nullptr, read->m_Type);
        EXPECT_EQ(c.expectClassID, read->m_Type->classID);
        file->Release();
    }
}

// Type, script type and external indices are checked at every use: such an object fails its read.
TEST(SerializedFileObjects, IndicesOutOfRange)
{
    ScopedAsyncReadManager reads;
    ScopedPersistentManager manager;
    TemporaryFolder dir;
    const uint32_t data = 0;
    const struct
    {
        const char* name;
        uint32_t typeIndex;
        int16_t scriptTypeIndex;
        int32_t scriptFileIndex;
    } kCases[] = {
        {"type index", 5, -1, 0},
        {"script type index", 0, 3, 0},
        {"external index", 0, 0, 4},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        SerializedFileWriterDesc desc;
        desc.hasTypeTrees = false;
        SerializedFileWriterType type;
        type.classID = kLoadTestClassID;
        type.scriptTypeIndex = c.scriptTypeIndex;
        desc.types.push_back(type);
        SerializedFileWriterObject object;
        object.pathID = 1;
        object.typeID = c.typeIndex;
        object.data = &data;
        object.size = 4;
        desc.objects.push_back(object);
        if (c.scriptTypeIndex == 0)
        {
            LocalSerializedObjectIdentifier script;
            script.localSerializedFileIndex = c.scriptFileIndex;
            script.localIdentifierInFile = 1;
            desc.scriptTypes.push_back(script);
        }
        ASSERT_TRUE(WriteSerializedFileToPath(desc, path.c_str()));
        const int32_t id = manager->GetInstanceIDFromPathAndLocalID(path.c_str(), 1);
        EXPECT_FALSE(manager->IsObjectAvailable(id));
        EXPECT_EQ(nullptr, static_cast<Object*>(PPtr<Object>(id)));
    }
}

TEST(PostLoadQueue, BucketOrder)
{
    ScopedPersistentManager manager;
    const TypeRecord* shaderLike = TypeOf<BucketTestObjectA>();
    const TypeRecord* materialLike = TypeOf<BucketTestObjectB>();
    const TypeRecord* component = TypeOf<BucketTestObjectC>();
    const TypeRecord* gameObjectLike = TypeOf<RenamedTestObject>();
    SetClassPostLoadOrder(shaderLike, 4, 0);
    SetClassPostLoadOrder(materialLike, 5, 0);
    SetClassPostLoadOrder(component, 16, 0);
    SetClassPostLoadOrder(gameObjectLike, PostLoadQueue::kGameObjectBucket, 0);
    auto make = [](const TypeRecord* type) { return ProduceObject(nullptr, type, 0, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main); };
    auto order = [] {
        std::vector<int32_t> ids;
        for (const PostLoadRecord& record : PostLoadLog())
            ids.push_back(record.instanceID);
        PostLoadLog().clear();
        return ids;
    };

    {
        PostLoadQueue empty(MemLabelIdentifier::TempAlloc);
        empty.AwakeAll(kPostLoadModeLoadedFromFile);
        EXPECT_TRUE(order().empty());
    }

    // Run-time IDs fall: objects made later have lower IDs.
    Object* material = make(materialLike);
    Object* shader = make(shaderLike);
    Object* first = make(component);
    Object* second = make(component);
    Object* destroyed = make(component);
    Object* gameObject = make(gameObjectLike);
    const int32_t firstID = first->GetInstanceID();
    const int32_t secondID = second->GetInstanceID();
    for (bool scriptOrder : {false, true})
    {
        PostLoadQueue queue(MemLabelIdentifier::TempAlloc);
        for (Object* object : {first, material, second, shader, gameObject})
            queue.Add(*object);
        if (!scriptOrder)
            queue.Add(*destroyed);
        if (!scriptOrder)
        {
            DestroySingleObject(destroyed);
            queue.AwakeAll(kPostLoadModeLoadedFromFile);
            EXPECT_EQ((std::vector<int32_t>{gameObject->GetInstanceID(), shader->GetInstanceID(), material->GetInstanceID(), secondID, firstID}), order());
        }
        else
        {
            queue.AwakeAllInScriptOrder(kPostLoadModeCreated);
            EXPECT_EQ((std::vector<int32_t>{gameObject->GetInstanceID(), shader->GetInstanceID(), material->GetInstanceID(), firstID, secondID}), order());
        }
    }

    // SendMessage is refused while the game-object bucket runs, and only then.
    {
        PostLoadQueue queue(MemLabelIdentifier::TempAlloc);
        queue.Add(*shader);
        queue.Add(*gameObject);
        queue.AwakeAll(kPostLoadModeLoadedFromFile);
        ASSERT_EQ(2u, PostLoadLog().size());
        EXPECT_TRUE(PostLoadLog()[0].sendMessageRefused);
        EXPECT_FALSE(PostLoadLog()[1].sendMessageRefused);
        EXPECT_EQ(kNoRestriction, GetExecutionRestrictions());
        PostLoadLog().clear();
    }

    // Script bucket: execution order ascending, equal orders higher ID first.
    SetClassPostLoadOrder(shaderLike, PostLoadQueue::kScriptBucket, 5);
    SetClassPostLoadOrder(component, PostLoadQueue::kScriptBucket, 0);
    {
        PostLoadQueue queue(MemLabelIdentifier::TempAlloc);
        for (Object* object : {shader, second, first})
            queue.Add(*object);
        queue.AwakeAllInScriptOrder(kPostLoadModeCreated);
        EXPECT_EQ((std::vector<int32_t>{firstID, secondID, shader->GetInstanceID()}), order());
    }
    for (const TypeRecord* type : {shaderLike, materialLike, component, gameObjectLike})
        SetClassPostLoadOrder(type, 21, 0);
}

// A queue of registered objects awakens them as added; one destroyed after it was added is
// skipped, as in a queue of any objects.
TEST(PostLoadQueue, RegisteredObjectsSkipThoseDestroyedMeanwhile)
{
    ScopedPersistentManager manager;
    const TypeRecord* component = TypeOf<BucketTestObjectC>();
    SetClassPostLoadOrder(component, 16, 0);
    auto make = [component] { return ProduceObject(nullptr, component, 0, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main); };
    Object* objects[3] = {make(), make(), make()};
    const int32_t ids[3] = {objects[0]->GetInstanceID(), objects[1]->GetInstanceID(), objects[2]->GetInstanceID()};
    PostLoadLog().clear();
    for (bool destroyOne : {false, true})
    {
        PostLoadQueue queue(MemLabelIdentifier::TempAlloc, PostLoadQueue::kRegisteredObjects);
        for (Object* object : objects)
            queue.Add(*object);
        if (destroyOne)
            DestroySingleObject(objects[1]);
        queue.AwakeAllInScriptOrder(kPostLoadModeCreated);
        std::vector<int32_t> awakened;
        for (const PostLoadRecord& record : PostLoadLog())
            awakened.push_back(record.instanceID);
        PostLoadLog().clear();
        EXPECT_EQ(destroyOne ? (std::vector<int32_t>{ids[0], ids[2]}) : (std::vector<int32_t>{ids[0], ids[1], ids[2]}), awakened);
    }
    DestroySingleObject(objects[0]);
    DestroySingleObject(objects[2]);
    SetClassPostLoadOrder(component, 21, 0);
}

// Queues of registered objects start their buckets at the sizes of the last one: whatever came
// before (larger, smaller, empty), each awakens exactly its own objects, in the order added.
TEST(PostLoadQueue, RegisteredObjectQueuesAwakenOnlyTheirOwnObjects)
{
    ScopedPersistentManager manager;
    const TypeRecord* component = TypeOf<BucketTestObjectC>();
    SetClassPostLoadOrder(component, 16, 0);
    std::vector<Object*> objects;
    for (int i = 0; i < 6; ++i)
        objects.push_back(ProduceObject(nullptr, component, 0, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main));
    PostLoadLog().clear();
    for (size_t count : {3u, 1u, 6u, 0u, 2u, 5u})
    {
        PostLoadQueue queue(MemLabelIdentifier::TempAlloc, PostLoadQueue::kRegisteredObjects);
        std::vector<int32_t> expected;
        for (size_t i = 0; i < count; ++i)
        {
            queue.Add(*objects[i]);
            expected.push_back(objects[i]->GetInstanceID());
        }
        EXPECT_EQ(count, queue.GetBucketSize(16));
        queue.AwakeAllInScriptOrder(kPostLoadModeCreated);
        std::vector<int32_t> awakened;
        for (const PostLoadRecord& record : PostLoadLog())
            awakened.push_back(record.instanceID);
        PostLoadLog().clear();
        EXPECT_EQ(expected, awakened) << count;
    }
    for (Object* object : objects)
        DestroySingleObject(object);
    SetClassPostLoadOrder(component, 21, 0);
}

// The class rules are found once per class, with its first object: a script host's class goes to
// the script bucket and a plain class to the catch-all bucket on every later object too, until
// the class is given a bucket of its own.
TEST(PostLoadQueue, ClassRulesFoundOncePerClass)
{
    ScopedPersistentManager manager;
    const TypeRecord* host = TypeOf<BucketTestHost>();
    const TypeRecord* plain = TypeOf<BucketTestObjectB>();
    auto make = [](const TypeRecord* type) { return ProduceObject(nullptr, type, 0, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main); };
    Object* objects[4] = {make(host), make(plain), make(host), make(plain)};
    for (Object* object : objects)
        EXPECT_EQ(object->GetType() == host ? PostLoadQueue::kScriptBucket : 7, PostLoadQueue::GetBucket(*object)) << object->GetType()->className;
    SetClassPostLoadOrder(host, 16, 0);
    EXPECT_EQ(16, PostLoadQueue::GetBucket(*objects[2]));
    SetClassPostLoadOrder(host, 21, 0);
    EXPECT_EQ(PostLoadQueue::kScriptBucket, PostLoadQueue::GetBucket(*objects[0]));
    for (Object* object : objects)
        DestroySingleObject(object);
}

// An object's order is its class's (or the class given); classes never registered have bucket 21
// and order 0; equal orders do not compare less.
TEST(PostLoadQueue, ExecutionOrderLookups)
{
    ScopedPersistentManager manager;
    const TypeRecord* ordered = TypeOf<BucketTestObjectA>();
    const TypeRecord* plain = TypeOf<BucketTestObjectB>();
    int bucket = 0;
    int32_t order = -1;
    GetClassPostLoadOrder(plain, bucket, order);
    EXPECT_EQ(21, bucket);
    EXPECT_EQ(0, order);
    SetClassPostLoadOrder(ordered, 20, 7);
    auto make = [](const TypeRecord* type) { return ProduceObject(nullptr, type, 0, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main); };
    Object* a = make(ordered);
    Object* b = make(plain);
    Object* c = make(plain);
    EXPECT_EQ(7, GetObjectExecutionOrder(a->GetInstanceID()));
    EXPECT_EQ(0, GetObjectExecutionOrder(b->GetInstanceID()));
    EXPECT_EQ(7, GetObjectExecutionOrder(b->GetInstanceID(), ordered));
    EXPECT_EQ(0, GetObjectExecutionOrder(0));
    EXPECT_TRUE(CompareExecutionOrder(b->GetInstanceID(), a->GetInstanceID()));
    EXPECT_FALSE(CompareExecutionOrder(a->GetInstanceID(), b->GetInstanceID()));
    EXPECT_FALSE(CompareExecutionOrder(b->GetInstanceID(), c->GetInstanceID()));
    EXPECT_FALSE(CompareExecutionOrder(c->GetInstanceID(), b->GetInstanceID()));
    SetClassPostLoadOrder(ordered, 21, 0);
    for (Object* object : {a, b, c})
        DestroySingleObject(object);
}

TEST(ReferenceCollection, StrongReferencesOnly)
{
    ScopedPersistentManager manager;
    LoadTestObject* a = ProduceObject<LoadTestObject>();
    LoadTestObject* b = ProduceObject<LoadTestObject>();
    LoadTestObject* c = ProduceObject<LoadTestObject>();
    LoadTestObject* self = ProduceObject<LoadTestObject>();
    a->m_Strong = b;
    b->m_Strong = a;
    b->m_Weak = c;
    self->m_Strong = self;
    self->m_Weak = a;
    c->m_Strong = PPtr<Object>(-999998); // no such object

    std::set<int32_t> fromA;
    CollectObjectReferences(*a, fromA);
    EXPECT_EQ((std::set<int32_t>{a->GetInstanceID(), b->GetInstanceID()}), fromA);
    std::set<int32_t> fromSelf;
    CollectObjectReferences(*self, fromSelf);
    EXPECT_EQ(std::set<int32_t>{self->GetInstanceID()}, fromSelf);
    std::set<int32_t> fromC;
    CollectObjectReferences(*c, fromC);
    EXPECT_EQ(std::set<int32_t>{c->GetInstanceID()}, fromC);

    // Only a remapping visit writes the answers back.
    struct AddOne : GenerateIDFunctor
    {
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override { return instanceID + 1; }
    } addOne;
    const int32_t before = a->m_Strong.GetInstanceID();
    VisitObjectReferences(*a, addOne, false);
    EXPECT_EQ(before, a->m_Strong.GetInstanceID());
    VisitObjectReferences(*a, addOne, true);
    EXPECT_EQ(before + 1, a->m_Strong.GetInstanceID());
}
