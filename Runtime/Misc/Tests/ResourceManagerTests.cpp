#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Misc/AssetReferenceStorage.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

using namespace startuptest;

namespace
{
struct StoredDependency
{
    int32_t object;
    std::vector<int32_t> dependencies;
};

// The layout form: container entries in the order given, then the dependency lists. References
// are stored as (instance ID, 0) by readers and writers that do not remap.
std::vector<uint8_t> LayoutBytes(const std::vector<std::pair<std::string, int32_t>>& container, const std::vector<StoredDependency>& dependencies)
{
    Bytes bytes;
    bytes.Int(int32_t(container.size()));
    for (const auto& entry : container)
        bytes.String(entry.first).Int(entry.second).Int64(0);
    bytes.Int(int32_t(dependencies.size()));
    for (const StoredDependency& dependency : dependencies)
    {
        bytes.Int(dependency.object).Int64(0).Int(int32_t(dependency.dependencies.size()));
        for (int32_t id : dependency.dependencies)
            bytes.Int(id).Int64(0);
        bytes.Align();
    }
    return bytes.Align().data;
}

class ResourceManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterStartupTestClasses();
        manager = ProduceObject<ResourceManager>();
        ASSERT_NE(nullptr, manager);
    }
    void TearDown() override { DestroySingleObject(manager); }

    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        for (const ResourceManager::ContainerEntry& entry : manager->GetContainer())
            paths.emplace_back(entry.first.c_str(), entry.first.size());
        return paths;
    }

    ResourceManager* manager = nullptr;
};
}

TEST_F(ResourceManagerTest, ContainerIsInPathOrderWithEqualPathsInFileOrder)
{
    const std::vector<std::pair<std::string, int32_t>> stored = {
        {"ui/b", 10}, {"ui", 12}, {"ui/a", 14}, {"ui/b", 16}, {"UI", 18}, {"ui/b", 20}, {"ui/", 22}};
    ASSERT_TRUE(ReadLayout(LayoutBytes(stored, {}), *manager));
    // Byte order: upper case before lower case, a prefix before the longer path.
    EXPECT_EQ((std::vector<std::string>{"UI", "ui", "ui/", "ui/a", "ui/b", "ui/b", "ui/b"}), Paths());
    const ResourceManager::Container& container = manager->GetContainer();
    EXPECT_EQ(10, container[4].second.GetInstanceID());
    EXPECT_EQ(16, container[5].second.GetInstanceID());
    EXPECT_EQ(20, container[6].second.GetInstanceID());
}

TEST_F(ResourceManagerTest, DependenciesAreSortedByObjectAfterEveryRead)
{
    const std::vector<StoredDependency> stored = {{40, {2, 4}}, {-6, {}}, {8, {6}}, {12, {8, 10, 12}}};
    const std::vector<uint8_t> bytes = LayoutBytes({{"b", 2}, {"a", 4}}, stored);
    ASSERT_TRUE(ReadLayout(bytes, *manager));
    const ResourceManager::DependencyList& dependencies = manager->GetDependentAssets();
    ASSERT_EQ(4u, dependencies.size());
    const int32_t expected[] = {-6, 8, 12, 40};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], dependencies[i].m_Object.GetInstanceID());
    ASSERT_EQ(3u, dependencies[2].m_Dependencies.size());
    EXPECT_EQ(10, dependencies[2].m_Dependencies[1].GetInstanceID());
    EXPECT_EQ(manager->GetMemoryLabel(), dependencies.get_label());

    // Written in memory order; the tolerant reader over the running tree sorts too.
    const std::vector<uint8_t> sorted = LayoutBytes({{"a", 4}, {"b", 2}}, {{-6, {}}, {8, {6}}, {12, {8, 10, 12}}, {40, {2, 4}}});
    EXPECT_EQ(sorted, WriteLayout(*manager));
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(*manager, tree);
    ResourceManager* again = ProduceObject<ResourceManager>();
    ReadWithTypeTree(tree, bytes, *again);
    EXPECT_EQ(sorted, WriteLayout(*again));
    DestroySingleObject(again);
}

TEST_F(ResourceManagerTest, TypeTreeNamesTheStoredTypes)
{
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(*manager, tree);
    const TypeTreeIterator container = tree.Root().Children();
    EXPECT_STREQ("m_Container", container.Name());
    EXPECT_STREQ("map", container.Type());
    const TypeTreeIterator pair = container.Children().Children().Next();
    EXPECT_STREQ("pair", pair.Type());
    EXPECT_STREQ("string", pair.Children().Type());
    EXPECT_STREQ("second", pair.Children().Next().Name());
    EXPECT_STREQ("PPtr<Object>", pair.Children().Next().Type());
    const TypeTreeIterator dependencies = container.Next();
    EXPECT_STREQ("m_DependentAssets", dependencies.Name());
    EXPECT_STREQ("vector", dependencies.Type());
    EXPECT_NE(0u, dependencies.GetNode().m_MetaFlag & kTypeTreeMetaAlign);
    const TypeTreeIterator dependency = dependencies.Children().Children().Next();
    EXPECT_STREQ("ResourceManager_Dependency", dependency.Type());
    EXPECT_STREQ("m_Object", dependency.Children().Name());
    EXPECT_STREQ("m_Dependencies", dependency.Children().Next().Name());
    EXPECT_NE(0u, dependency.Children().Next().GetNode().m_MetaFlag & kTypeTreeMetaAlign);
}

TEST_F(ResourceManagerTest, CorruptCountsReadAsEmpty)
{
    std::vector<uint8_t> bytes = LayoutBytes({{"a", 2}}, {{4, {6}}});
    bytes[0] = 0xF0;
    bytes[3] = 0x7F;
    LogCapture log;
    EXPECT_FALSE(ReadLayout(bytes, *manager));
    EXPECT_TRUE(manager->GetContainer().empty());
    EXPECT_FALSE(log.Errors().empty());
}

namespace
{
class BuiltinResources : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterStartupTestClasses();
        for (const auto& row : kStored)
            files.Store(kBuiltinResourceFile, row.first, StandInType(row.second));
    }
    void TearDown() override { builtins.DestroyAllResources(); }

    static const TypeRecord* Class(int32_t classID) { return FindTypeByClassID(classID); }

    // The objects the built-in file holds in these tests: (local identifier, class).
    static constexpr std::pair<int64_t, int32_t> kStored[] = {{10001, 28}, {10100, 21}, {10102, 128}, {10103, 28}, {10403, 28}, {10404, 213}};

    TestPersistentManager files;
    BuiltinResourceManager builtins;
};
}

TEST_F(BuiltinResources, RegistrationMapsTheWholeTableInLookupOrder)
{
    builtins.RegisterBuiltinResources();
    EXPECT_TRUE(builtins.AreAllNamesAllowed());
    EXPECT_STREQ("Library/kestu default resources", builtins.GetResourceFile().c_str());
    const dynamic_array<BuiltinResource>& resources = builtins.GetResources();
    ASSERT_EQ(62u, resources.size());
    std::set<int32_t> ids;
    for (size_t i = 0; i < resources.size(); ++i)
    {
        ids.insert(resources[i].instanceID);
        EXPECT_NE(nullptr, resources[i].type) << resources[i].name;
        if (i > 0)
        {
            const int order = std::strcmp(resources[i - 1].name, resources[i].name);
            EXPECT_TRUE(order < 0 || (order == 0 && resources[i - 1].type->classID < resources[i].type->classID)) << resources[i].name;
        }
    }
    EXPECT_EQ(62u, ids.size());
    EXPECT_EQ(0u, ids.count(0));

    struct Row
    {
        const char* name;
        int32_t classID;
        int64_t localIdentifier;
    };
    const Row rows[] = {{"Internal-ErrorShader.shader", 48, 17}, {"Internal-BlendShape.compute", 72, 301}, {"Arial.ttf", 21, 10100},
        {"Arial.ttf", 128, 10102}, {"Arial.ttf", 28, 10103}, {"KestuSplash-cube.png", 213, 10404}, {"pyramid.fbx", 43, 10213},
        {"GameSkin/GameSkin.guiskin", 114, 11000}, {"GameSkin/slidert humb hover.png", 28, 11012}, {"GameSkin/textfield hover.png", 28, 11026},
        {"TemplateAsset", 115, 11994}, {"TileBase", 115, 13313}, {"VR/KestuSplash-HolographicTrackingLoss.png", 28, 15000}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const BuiltinResource* found = builtins.FindResource(row.name, Class(row.classID));
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(row.localIdentifier, found->localIdentifier);
        EXPECT_EQ(files.GetInstanceIDFromPathAndLocalID(kBuiltinResourceFile, row.localIdentifier), found->instanceID);
    }
    // Exact class only: no base class, no other name.
    EXPECT_EQ(nullptr, builtins.FindResource("Cube.fbx", Class(130)));
    EXPECT_EQ(nullptr, builtins.FindResource("Cube.fbx", nullptr));
    EXPECT_EQ(nullptr, builtins.FindResource("Cube.fb", Class(43)));
    EXPECT_EQ(nullptr, builtins.FindResource("zzz", Class(43)));
}

TEST_F(BuiltinResources, ObjectsComeByExactNameAndClass)
{
    builtins.RegisterBuiltinResources();
    LogCapture log;
    Object* material = builtins.GetResource(Class(21), basic_string("Arial.ttf"));
    Object* font = builtins.GetResource(Class(128), basic_string("Arial.ttf"));
    Object* texture = builtins.GetResource(Class(28), basic_string("Arial.ttf"));
    ASSERT_NE(nullptr, material);
    ASSERT_NE(nullptr, font);
    ASSERT_NE(nullptr, texture);
    EXPECT_TRUE(material->IsDerivedFrom(Class(21)));
    EXPECT_TRUE(font->IsDerivedFrom(Class(128)));
    EXPECT_TRUE(texture->IsDerivedFrom(Class(28)));
    const std::set<int32_t> ids = {material->GetInstanceID(), font->GetInstanceID(), texture->GetInstanceID()};
    EXPECT_EQ(3u, ids.size());
    EXPECT_EQ(font, builtins.GetResource(Class(128), basic_string("Arial.ttf")));
    EXPECT_TRUE(log.Errors().empty());

    // A base class, an unregistered name, a registered entry whose file has no object, and an
    // object of another class than registered all fail alike.
    const struct
    {
        int32_t classID;
        const char* name;
    } failures[] = {{0, "Arial.ttf"}, {28, "Missing.png"}, {43, "Cube.fbx"}};
    for (const auto& failure : failures)
    {
        SCOPED_TRACE(failure.name);
        LogCapture failed;
        EXPECT_EQ(nullptr, builtins.GetResource(Class(failure.classID), basic_string(failure.name)));
        EXPECT_EQ(std::vector<std::string>{std::string("The resource ") + failure.name + " could not be loaded from the resource file!"}, failed.Errors());
    }
    files.Store(kBuiltinResourceFile, 10001, StandInType(128));
    LogCapture wrongClass;
    EXPECT_EQ(nullptr, builtins.GetResource(Class(28), basic_string("Soft.psd")));
    EXPECT_EQ(std::vector<std::string>{"The resource Soft.psd could not be loaded from the resource file!"}, wrongClass.Errors());
}

TEST_F(BuiltinResources, BeforeRegistrationOnlyTwoNamesReachTheLookup)
{
    LogCapture log;
    EXPECT_FALSE(builtins.AreAllNamesAllowed());
    EXPECT_EQ(nullptr, builtins.GetResource(Class(28), basic_string("Arial.ttf")));
    EXPECT_EQ(nullptr, builtins.GetResource(Class(43), basic_string("Cube.fbx")));
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(nullptr, builtins.GetResource(Class(28), basic_string("Soft.psd")));
    EXPECT_EQ(nullptr, builtins.GetResource(Class(21), basic_string("Default-Material.mat")));
    EXPECT_EQ((std::vector<std::string>{"The resource Soft.psd could not be loaded from the resource file!",
                  "The resource Default-Material.mat could not be loaded from the resource file!"}),
        log.Errors());
}

TEST_F(BuiltinResources, UnloadedResourceLoadsAgainUnderTheSameInstanceID)
{
    builtins.RegisterBuiltinResources();
    Object* texture = builtins.GetResource(Class(28), basic_string("KestuSplash-cube.png"));
    Object* sprite = builtins.GetResource(Class(213), basic_string("KestuSplash-cube.png"));
    ASSERT_NE(nullptr, texture);
    ASSERT_NE(nullptr, sprite);
    const int32_t textureID = texture->GetInstanceID();
    const int loads = files.loads;

    builtins.UnloadResource(Class(28), basic_string("KestuSplash-cube.png"));
    EXPECT_EQ(nullptr, InstanceIDMapFind(textureID));
    EXPECT_EQ(sprite, InstanceIDMapFind(sprite->GetInstanceID()));
    EXPECT_EQ(0, files.unpersists);
    // Unloading what is not loaded or not registered does nothing.
    builtins.UnloadResource(Class(28), basic_string("KestuSplash-cube.png"));
    builtins.UnloadResource(Class(28), basic_string("Nothing.png"));

    Object* again = builtins.GetResource(Class(28), basic_string("KestuSplash-cube.png"));
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(textureID, again->GetInstanceID());
    EXPECT_EQ(loads + 1, files.loads);
}

TEST_F(BuiltinResources, DestroyAllResourcesDestroysTheLoadedObjectsAndEmptiesTheList)
{
    builtins.RegisterBuiltinResources();
    Object* font = builtins.GetResource(Class(128), basic_string("Arial.ttf"));
    ASSERT_NE(nullptr, font);
    const int32_t fontID = font->GetInstanceID();
    builtins.DestroyAllResources();
    EXPECT_EQ(nullptr, InstanceIDMapFind(fontID));
    EXPECT_TRUE(builtins.GetResources().empty());
}

TEST_F(BuiltinResources, GraphicsStartRegistersTheGlobalInstance)
{
    BuiltinResourceManager& global = GetBuiltinResourceManager();
    EXPECT_EQ(&global, &GetBuiltinResourceManager());
    InitializeBuiltinResources();
    EXPECT_TRUE(AreBuiltinResourcesInitialized());
    EXPECT_TRUE(global.AreAllNamesAllowed());
    EXPECT_EQ(62u, global.GetResources().size());
    Object* texture = global.GetResource(Class(28), basic_string("Arial.ttf"));
    ASSERT_NE(nullptr, texture);
    const int32_t textureID = texture->GetInstanceID();
    global.DestroyAllResources();
    EXPECT_EQ(nullptr, InstanceIDMapFind(textureID));
}

TEST(AssetReferenceStorage, HeldAssetsAreMarkedUntilReleased)
{
    AssetReferenceStorage& storage = GetAssetReferenceStorage();
    storage.GetReferenceCounts().Insert(20, 2);
    storage.GetReferenceCounts().Insert(22, 1);
    const int32_t collected[] = {20, 22, 24};

    {
        GenericSlowGarbageCollector collector(collected, 3);
        GlobalCallbacks::Get().whileUnloadingUnusedAssets.Invoke(&collector);
        EXPECT_TRUE(collector.IsMarked(20));
        EXPECT_TRUE(collector.IsMarked(22));
        EXPECT_FALSE(collector.IsMarked(24));
    }

    storage.Release(20);
    storage.Release(22);
    storage.Release(99); // not held: ignored
    {
        GenericSlowGarbageCollector collector(collected, 3);
        GlobalCallbacks::Get().whileUnloadingUnusedAssets.Invoke(&collector);
        EXPECT_TRUE(collector.IsMarked(20));
        EXPECT_FALSE(collector.IsMarked(22));
        // Marking twice queues once.
        collector.MarkInstanceID(20);
        collector.MarkInstanceID(0);
        EXPECT_EQ(1u, collector.GetMarkStack().size());
    }
    storage.Release(20);
    EXPECT_EQ(0u, storage.GetReferenceCounts().size());
}
