#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformChildAccess.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformPath.h"

using namespace TransformTest;

namespace
{
typedef std::vector<uint8_t> OpsBytes;

void PutInt32(OpsBytes& out, int32_t value)
{
    uint8_t raw[4];
    std::memcpy(raw, &value, 4);
    out.insert(out.end(), raw, raw + 4);
}

void PutFloat(OpsBytes& out, float value)
{
    int32_t raw;
    std::memcpy(&raw, &value, 4);
    PutInt32(out, raw);
}

// A reference of a transfer outside a file: the instance ID, then a 64-bit 0.
void PutReference(OpsBytes& out, int32_t instanceID)
{
    PutInt32(out, instanceID);
    PutInt32(out, 0);
    PutInt32(out, 0);
}

// The record laid out by hand: m_GameObject, rotation, position, scale, children, father.
OpsBytes LayTransformRecord(int32_t gameObject, const float (&values)[10], const std::vector<int32_t>& children, int32_t father)
{
    OpsBytes out;
    PutReference(out, gameObject);
    for (float value : values)
        PutFloat(out, value);
    PutInt32(out, int32_t(children.size()));
    for (int32_t child : children)
        PutReference(out, child);
    PutReference(out, father);
    return out;
}

OpsBytes WriteTransform(Transform& transform, uint32_t flags)
{
    BlockMemoryCacheWriter cache(MemLabelIdentifier::TempAlloc);
    LayoutBinaryWriter writer(flags);
    writer.BeginWriting(cache);
    writer.TransferObject(transform);
    writer.CompleteWriting();
    OpsBytes out(cache.GetFileLength());
    for (size_t at = 0; at < out.size(); at += BlockMemoryCacheWriter::kBlockSize)
        std::memcpy(out.data() + at, cache.GetBlocks()[at / BlockMemoryCacheWriter::kBlockSize], std::min<size_t>(BlockMemoryCacheWriter::kBlockSize, out.size() - at));
    return out;
}

// A transform without storage, read from the bytes; destroyed by the caller.
Transform* ReadTransform(OpsBytes bytes)
{
    Transform* transform = ProduceObject<Transform>();
    std::vector<uint8_t*> blocks(1, bytes.data());
    MemoryCacherReadBlocks cacher(blocks.data(), bytes.size(), bytes.size());
    LayoutBinaryReader reader;
    reader.BeginReading(cacher, 0, bytes.size());
    reader.TransferObject(*transform);
    EXPECT_EQ(bytes.size(), reader.EndReading());
    return transform;
}

const float kIdentityValues[10] = {0, 0, 0, 1, 0, 0, 0, 1, 1, 1};

// The largest world coordinate of a parent (0 for none): a point of the child is that position
// plus an offset, so floats cannot place it more finely than the position's own rounding step.
float ParentReach(const Transform* parent)
{
    if (parent == nullptr)
        return 0.0f;
    const Vector3f p = parent->GetPosition();
    return std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
}

// Within 1e-5 relative to the larger of the value and the parents' reach (absolute below 1).
void ExpectWorldPointKept(const Vector3f& actual, const Vector3f& expected, float reach)
{
    const float values[3][2] = {{actual.x, expected.x}, {actual.y, expected.y}, {actual.z, expected.z}};
    for (const auto& v : values)
        EXPECT_NEAR(v[0], v[1], 1e-5f * std::max({1.0f, std::fabs(v[1]), reach}));
}
}

TEST(TransformSetParent, RefusalsReportTheirTextsAndChangeNothing)
{
    GameObjectScope scope;
    Transform& a = TransformOf(scope.Make("A"));
    Transform& b = TransformOf(scope.Make("B"));
    Transform& child = scope.MakeTransform(&a);
    {
        // A cycle and the current parent: no message.
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(a.SetParent(&child));
        EXPECT_FALSE(a.SetParent(&a));
        EXPECT_TRUE(child.SetParent(&a));
        EXPECT_TRUE(b.SetParent(nullptr));
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_EQ(&a, child.GetParent());
        EXPECT_EQ(nullptr, a.GetParent());
        ExpectStorageMatchesTree(a);
    }

    b.GetGameObject().WillDestroyGameObject();
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(b.SetParent(&a));
        EXPECT_FALSE(a.SetParent(&b));
        EXPECT_EQ((std::vector<std::string>{"Cannot set the parent of the GameObject 'B' while it is being destroyed.",
                      "Cannot set the parent of the GameObject 'A' while its new parent 'B' is being destroyed"}),
            log.Messages());
        EXPECT_EQ((std::vector<int32_t>{0, 0}), log.InstanceIDs());
    }
    EXPECT_EQ(nullptr, a.GetParent());
    EXPECT_EQ(nullptr, b.GetParent());
    ExpectStorageMatchesTree(a);
    ExpectStorageMatchesTree(b);
}

TEST(TransformSetParent, RootListsAndStoragesFollowTheMove)
{
    GameObjectScope scope;
    // A scene of this test's own; the roots join it by hand.
    static Scene* scene = GetRuntimeSceneManager().CreateEmptyScene();
    Transform& root = scope.MakeTransform();
    Transform& other = scope.MakeTransform();
    scene->AddRootTransform(root);
    scene->AddRootTransform(other);
    Transform& moved = scope.MakeTransform(&root);
    scope.MakeTransform(&moved);
    auto isRoot = [](Transform& t) {
        for (Transform* r : scene->GetRoots())
            if (r == &t)
                return true;
        return false;
    };
    ASSERT_TRUE(isRoot(other));

    // A child set to no parent: slot 0 of a storage sized to its subtree, a root of the scene.
    ASSERT_TRUE(moved.SetParent(nullptr));
    EXPECT_EQ(0u, SlotOf(moved));
    EXPECT_EQ(2u, StorageOf(moved).capacity);
    EXPECT_TRUE(isRoot(moved));
    ExpectStorageMatchesTree(root);
    ExpectStorageMatchesTree(moved);

    // A root given a parent leaves the roots; its subtree joins the parent's storage.
    ASSERT_TRUE(moved.SetParent(&other));
    EXPECT_FALSE(isRoot(moved));
    EXPECT_EQ(&StorageOf(other), &StorageOf(moved));
    ExpectStorageMatchesTree(other);

    // Grandparent edge case: the father is the grandparent's last child.
    Transform& grand = scope.MakeTransform();
    Transform& father = scope.MakeTransform(&grand);
    Transform& kept = scope.MakeTransform(&father);
    Transform& lifted = scope.MakeTransform(&father);
    scope.MakeTransform(&lifted);
    ASSERT_TRUE(lifted.SetParent(&grand));
    EXPECT_EQ(static_cast<int32_t>(SlotOf(lifted)), StorageOf(grand).nextIndices[SlotOf(kept)]);
    ExpectStorageMatchesTree(grand);
}

TEST(TransformSetParent, WorldPoseOrLocalValuesStayOverRandomHierarchies)
{
    GameObjectScope scope;
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::uniform_real_distribution<float> scale(0.5f, 1.5f);
    std::vector<Transform*> all;
    for (int i = 0; i < 24; ++i)
    {
        Transform* parent = all.empty() || i % 5 == 0 ? nullptr : all[random() % all.size()];
        Transform& t = scope.MakeTransform(parent);
        t.SetLocalPosition(Vector3f(value(random), value(random), value(random)));
        Quaternionf q(value(random), value(random), value(random), value(random));
        t.SetLocalRotation(q);
        // Uniform scales, some of them mirrored, keep the world pose representable.
        const float s = scale(random) * (i % 4 == 0 ? -1.0f : 1.0f);
        t.SetLocalScale(Vector3f(s, s, s));
        all.push_back(&t);
    }
    for (int step = 0; step < 200; ++step)
    {
        Transform& t = *all[random() % all.size()];
        Transform* parent = random() % 6 == 0 ? nullptr : all[random() % all.size()];
        if (step % 2 == 0)
        {
            // The whole world pose: where the transform puts points on its three axes.
            const Vector3f probes[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
            Vector3f before[4];
            for (int i = 0; i < 4; ++i)
                before[i] = t.TransformPoint(probes[i]);
            Transform* oldParent = t.GetParent();
            if (!t.SetParent(parent, Transform::kWorldPositionStays))
                continue;
            const float reach = std::max(ParentReach(oldParent), ParentReach(parent));
            for (int i = 0; i < 4; ++i)
                ExpectWorldPointKept(t.TransformPoint(probes[i]), before[i], reach);
        }
        else
        {
            const Vector3f local = t.GetLocalPosition();
            const Vector3f localScale = t.GetLocalScale();
            if (!t.SetParent(parent, Transform::kLocalValuesStay))
                continue;
            EXPECT_EQ(local, t.GetLocalPosition());
            EXPECT_EQ(localScale, t.GetLocalScale());
        }
    }
    for (Transform* t : all)
        if (t->GetParent() == nullptr)
            ExpectStorageMatchesTree(*t);
}

TEST(TransformSiblingIndex, MovesWithinTheFatherAndItsStorage)
{
    struct Case
    {
        int moved;
        int position;
        std::vector<int> order;
    };
    const Case cases[] = {
        {2, 0, {2, 0, 1}},
        {0, 1, {1, 0, 2}},
        {0, 7, {1, 2, 0}},
        {0, -1, {1, 2, 0}},
        {1, 1, {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        GameObjectScope scope;
        Transform& father = scope.MakeTransform();
        Transform* children[3];
        for (Transform*& child : children)
        {
            child = &scope.MakeTransform(&father);
            scope.MakeTransform(child);
        }
        children[c.moved]->SetSiblingIndex(c.position);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(children[c.order[i]], &father.GetChild(i)) << c.moved << " to " << c.position;
        ExpectStorageMatchesTree(father);
    }
    GameObjectScope scope;
    Transform& root = scope.MakeTransform();
    root.SetSiblingIndex(0);
    EXPECT_EQ(0u, SlotOf(root));
}

TEST(TransformPath, LookupEdgeCases)
{
    GameObjectScope scope;
    auto make = [&](const char* name, Transform* parent, bool active = true) -> Transform& {
        GameObject& gameObject = scope.Make(name);
        Transform& t = TransformOf(gameObject);
        if (parent != nullptr)
        {
            EXPECT_TRUE(t.SetParent(parent));
        }
        if (active)
            gameObject.Activate();
        return t;
    };
    Transform& player = make("Player", nullptr);
    Transform& arm = make("Arm", &player);
    Transform& twin = make("Arm", &player);
    Transform& gun = make("Gun", &twin);
    Transform& hidden = make("Hidden", &player, false);
    Transform& inner = make("Inner", &hidden);
    make("PlayerX", nullptr);

    EXPECT_EQ(&player, player.FindDescendantByPath("", false));
    EXPECT_EQ(nullptr, player.FindDescendantByPath("..", false));
    EXPECT_EQ(nullptr, player.FindDescendantByPath("../", false));
    EXPECT_EQ(&player, arm.FindDescendantByPath("..", false));
    EXPECT_EQ(&gun, arm.FindDescendantByPath("../Arm/Gun", false));
    // The first "Arm" has no "Gun": the search goes on with its sibling of the same name.
    EXPECT_EQ(&gun, player.FindDescendantByPath("Arm/Gun", false));
    // Only the first level honours the active-only flag.
    EXPECT_EQ(nullptr, player.FindDescendantByPath("Hidden", true));
    EXPECT_EQ(&hidden, player.FindDescendantByPath("Hidden", false));
    EXPECT_EQ(&inner, player.FindDescendantByPath("Hidden/Inner", false));
    EXPECT_EQ(&player, player.FindDescendantByPath("/Player", false));

    EXPECT_EQ(&gun, FindGameObjectByPath("Player/Arm/Gun"));
    EXPECT_EQ(&player, FindGameObjectByPath("/Player"));
    EXPECT_EQ(nullptr, FindGameObjectByPath("/"));
    // A leading "/" never answers a transform with a father.
    EXPECT_EQ(nullptr, FindGameObjectByPath("/Arm"));
    EXPECT_EQ(&arm, FindGameObjectByPath("Arm"));
    // An inactive game object is not among the active ones.
    EXPECT_EQ(nullptr, FindGameObjectByPath("Hidden"));
    // A name matches only as a whole component: "PlayerX/Gun" does not search below "Player".
    EXPECT_EQ(nullptr, FindGameObjectByPath("PlayerX/Gun"));
    EXPECT_EQ(nullptr, FindGameObjectByPath("PlayerArm"));

    EXPECT_EQ("", std::string(BuildTransformPath(gun, &gun).c_str()));
    EXPECT_EQ("Player/Arm/Gun", std::string(BuildTransformPath(gun, nullptr).c_str()));
    EXPECT_EQ("Arm/Gun", std::string(BuildTransformPath(gun, &player).c_str()));
}

TEST(TransformSerialization, LayoutMatchesTheHandLaidRecord)
{
    GameObjectScope scope;
    Transform& father = scope.MakeTransform();
    Transform& t = scope.MakeTransform(&father);
    Transform& c1 = scope.MakeTransform(&t);
    Transform& c2 = scope.MakeTransform(&t);
    t.SetLocalRotation(Quaternionf(0, 0, 0, 1));
    t.SetLocalPosition(Vector3f(1, 2, 3));
    // The storage holds newer values than the serialized fields: writing pulls them.
    t.SetLocalScale(Vector3f(4, 5, 6));
    const float values[10] = {0, 0, 0, 1, 1, 2, 3, 4, 5, 6};
    const OpsBytes expected = LayTransformRecord(t.GetGameObject().GetInstanceID(), values, {c1.GetInstanceID(), c2.GetInstanceID()}, father.GetInstanceID());
    ASSERT_EQ(12u + 40u + 4u + 24u + 12u, expected.size());
    EXPECT_EQ(expected, WriteTransform(t, kNoTransferFlags));

    // Cloning leaves out the component part and both links: the ten floats only.
    const OpsBytes cloned = WriteTransform(t, 0x4000);
    ASSERT_EQ(40u, cloned.size());
    EXPECT_TRUE(std::equal(cloned.begin(), cloned.end(), expected.begin() + 12));

    // Reading resolves the references to the transforms themselves.
    Transform* read = ReadTransform(expected);
    EXPECT_EQ(&father, read->GetParent());
    ASSERT_EQ(2, read->GetChildrenCount());
    EXPECT_EQ(&c1, &read->GetChild(0));
    EXPECT_EQ(&c2, &read->GetChild(1));
    read->GetChildrenInternal().clear();
    read->SetParentInternal(nullptr);
    DestroySingleObject(read);
}

TEST(TransformSerialization, RemappingReplacesTheLinks)
{
    GameObjectScope scope;
    Transform& t = scope.MakeTransform();
    Transform& child = scope.MakeTransform(&t);
    Transform& other = scope.MakeTransform();
    struct Remap
    {
        int32_t from, to;
        static int32_t Visit(void* user, int32_t id, uint32_t)
        {
            const Remap& r = *static_cast<Remap*>(user);
            return id == r.from ? r.to : id;
        }
    } remap{child.GetInstanceID(), other.GetInstanceID()};
    std::vector<uint32_t> metaFlags;
    PPtrVisitTransfer visit(&Remap::Visit, &remap, true);
    t.VirtualRedirectTransfer(visit);
    EXPECT_EQ(&other, &t.GetChild(0));
    t.GetChildrenInternal()[0] = &child;
}

TEST(TransformSerialization, ConsistencyRepairsFreshlyReadRecords)
{
    GameObjectScope scope;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float values[10];
        Quaternionf rotation;
        Vector3f scale;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 1, 1, 1}, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)},
        {{0, 0, 0, 2, 0, 0, 0, 1, 1, 1}, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)},
        {{0, 0, 0, 1.000005f, 0, 0, 0, 1, 1, 1}, Quaternionf(0, 0, 0, 1.000005f), Vector3f(1, 1, 1)},
        {{0, 0, 0, 1, 0, 0, 0, 1, nan, 3}, Quaternionf(0, 0, 0, 1), Vector3f(1, 0, 3)},
        {{inf, 0, 0, 1, 0, 0, 0, 2, 2, 2}, Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2)},
    };
    for (const Case& c : cases)
    {
        Transform* read = ReadTransform(LayTransformRecord(0, c.values, {}, 0));
        read->CheckConsistency();
        // The serialized fields, as the clone layout writes them (no storage is built).
        const OpsBytes fields = WriteTransform(*read, 0x4000);
        ASSERT_EQ(40u, fields.size());
        float stored[10];
        std::memcpy(stored, fields.data(), 40);
        EXPECT_EQ(c.rotation.x, stored[0]);
        EXPECT_EQ(c.rotation.w, stored[3]);
        EXPECT_EQ(c.scale, Vector3f(stored[7], stored[8], stored[9]));
        DestroySingleObject(read);
    }

    Transform& father = scope.MakeTransform();
    Transform& stranger = scope.MakeTransform();
    Transform& foreign = scope.MakeTransform(&stranger);
    Transform& own = scope.MakeTransform();
    GameObject& notATransform = scope.Make("NotATransform");
    Transform* read = ReadTransform(LayTransformRecord(0, kIdentityValues,
        {own.GetInstanceID(), own.GetInstanceID(), notATransform.GetInstanceID(), own.GetInstanceID(), foreign.GetInstanceID()}, father.GetInstanceID()));
    EXPECT_EQ(nullptr, read->GetChildrenInternal()[2]);
    own.SetParentInternal(read);
    {
        LogCollector log(LogCollector::kQuietConsole);
        read->CheckConsistency();
        EXPECT_EQ((std::vector<std::string>{"CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent",
                      "CheckConsistency: Transform child can't be loaded", "CheckConsistency: Transform child has another parent"}),
            log.Messages());
        EXPECT_EQ((std::vector<int32_t>{own.GetInstanceID(), read->GetInstanceID(), foreign.GetInstanceID()}), log.InstanceIDs());
    }
    ASSERT_EQ(1, read->GetChildrenCount());
    EXPECT_EQ(&own, &read->GetChild(0));
    // The father that did not list it lists it now.
    EXPECT_EQ(father.GetChildrenCount(), int(father.FindChildSlot(*read)) + 1);
    own.SetParentInternal(nullptr);
    read->GetChildrenInternal().clear();
    DestroySingleObject(read);
}

TEST(TransformStorageInvariants, HoldOverTenThousandRandomOperations)
{
    std::mt19937 random(4711);
    GameObjectScope scope;
    ScopedChangeSystem watcher("invariants", 1u << TransformChangeDispatch::kInterestedInParent);
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    std::vector<Transform*> live;
    auto make = [&]() {
        Transform* parent = live.empty() || random() % 3 == 0 ? nullptr : live[random() % live.size()];
        Transform& t = scope.MakeTransform(parent);
        if (random() % 2 == 0)
            dispatch.SetSystemInterested(StorageOf(t), SlotOf(t), watcher.handle, true);
        live.push_back(&t);
    };
    for (int i = 0; i < 20; ++i)
        make();
    for (int step = 0; step < 10000; ++step)
    {
        Transform& t = *live[random() % live.size()];
        const int op = int(random() % 10);
        if (op < 5)
            t.SetParent(op == 0 ? nullptr : live[random() % live.size()], op % 2 == 0 ? Transform::kWorldPositionStays : Transform::kLocalValuesStay);
        else if (op < 7)
            t.SetSiblingIndex(int(random() % 5) - 1);
        else if (op == 7 && live.size() > 12)
            DestroySubtree(t, live);
        else if (live.size() < 60)
            make();
        if (step % 97 != 0 && step != 9999)
            continue;
        std::vector<Transform*> roots;
        for (Transform* x : live)
            if (x->GetParent() == nullptr)
                roots.push_back(x);
        for (Transform* root : roots)
        {
            ExpectStorageMatchesTree(*root);
            const TransformHierarchy& h = StorageOf(*root);
            uint64_t interest = 0;
            for (uint32_t slot = 0; slot < h.capacity; ++slot)
                if (h.transforms[slot] != nullptr)
                    interest |= h.systemInterested[slot];
            EXPECT_EQ(interest, interest & h.combinedSystemInterest);
        }
        if (HasFailure())
            FAIL() << "after step " << step;
    }
}

TEST(TransformDetachForDestroy, ChildRunsGoToTheFreeChainAndRootsFreeTheirStorage)
{
    GameObjectScope scope;
    Transform& root = scope.MakeTransform();
    Transform& keep = scope.MakeTransform(&root);
    Transform& doomed = scope.MakeTransform(&root);
    scope.MakeTransform(&doomed);
    scope.MakeTransform(&keep);
    const int32_t freeBefore = StorageOf(root).firstFree;
    const uint32_t doomedSlot = SlotOf(doomed);
    DestroyObjectHighLevel(&doomed.GetGameObject());
    EXPECT_EQ(3u, StorageOf(root).deepChildCounts[0]);
    EXPECT_EQ(1, root.GetChildrenCount());
    // The run is at the head of the free chain.
    EXPECT_EQ(int32_t(doomedSlot), StorageOf(root).firstFree);
    EXPECT_NE(freeBefore, StorageOf(root).firstFree);
    ExpectStorageMatchesTree(root);
    DestroyObjectHighLevel(&root.GetGameObject());
}

namespace
{
std::vector<Transform*> s_OpsHierarchyCalls[3];

template<int System>
void RecordOpsHierarchyCall(const TransformAccess* transforms, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        s_OpsHierarchyCalls[System].push_back(transforms[i].hierarchy->transforms[transforms[i].index]);
}
}

TEST(TransformStorageInvariants, HierarchyCallbacksSeeTheMovedSubtreeAndBothParentChains)
{
    GameObjectScope scope;
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    int32_t systems[3] = {
        dispatch.RegisterSystem("access", TransformHierarchyChangeDispatch::kInterestedInTransformAccess, &RecordOpsHierarchyCall<0>),
        dispatch.RegisterSystem("children", TransformHierarchyChangeDispatch::kInterestedInChildHierarchy, &RecordOpsHierarchyCall<1>),
        dispatch.RegisterSystem("parent", TransformHierarchyChangeDispatch::kInterestedInParent, &RecordOpsHierarchyCall<2>),
    };
    Transform& a = scope.MakeTransform();
    Transform& sibling = scope.MakeTransform(&a);
    Transform& moved = scope.MakeTransform(&a);
    Transform& below = scope.MakeTransform(&moved);
    Transform& b = scope.MakeTransform();
    for (Transform* t : {&a, &sibling, &moved, &below, &b})
        for (int32_t system : systems)
            dispatch.SetSystemInterested(StorageOf(*t), SlotOf(*t), system, true);
    auto reset = [] {
        for (std::vector<Transform*>& calls : s_OpsHierarchyCalls)
            calls.clear();
    };

    // Across storages: kind 5 on the subtree, kind 2 up both parent chains.
    reset();
    ASSERT_TRUE(moved.SetParent(&b));
    // B's one-slot storage grows first (its slot moves too), then the subtree arrives.
    EXPECT_EQ((std::vector<Transform*>{&b, &moved, &below}), s_OpsHierarchyCalls[0]);
    EXPECT_EQ((std::vector<Transform*>{&moved, &below}), s_OpsHierarchyCalls[2]);
    EXPECT_EQ((std::vector<Transform*>{&a, &b}), s_OpsHierarchyCalls[1]);

    // Within one storage: kind 4 only on the subtree.
    ASSERT_TRUE(sibling.SetParent(&b));
    reset();
    ASSERT_TRUE(moved.SetParent(&sibling));
    EXPECT_TRUE(s_OpsHierarchyCalls[0].empty());
    EXPECT_EQ((std::vector<Transform*>{&moved, &below}), s_OpsHierarchyCalls[2]);
    EXPECT_EQ((std::vector<Transform*>{&b, &sibling, &b}), s_OpsHierarchyCalls[1]);
    for (int32_t& system : systems)
        dispatch.UnregisterSystem(system);
}

namespace
{
TypeTreeIterator FindTransformTreeChild(const TypeTreeIterator& parent, const char* name)
{
    for (TypeTreeIterator child = parent.Children(); !child.IsNull(); child = child.Next())
        if (std::strcmp(child.Name(), name) == 0)
            return child;
    return TypeTreeIterator();
}

std::string TransformTreeChildren(const TypeTreeIterator& node)
{
    std::string out;
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        out += std::string(out.empty() ? "" : " ") + child.Name() + ":" + child.Type();
    return out;
}
}

TEST(TransformSerialization, TypeTreeDeclaresTheFieldsInOrder)
{
    GameObjectScope scope;
    Transform& t = scope.MakeTransform();
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(t, tree, kNoTransferFlags);
    EXPECT_STREQ("Base", tree.Root().Name());
    EXPECT_STREQ("Transform", tree.Root().Type());
    EXPECT_EQ("m_GameObject:PPtr<GameObject> m_LocalRotation:Quaternionf m_LocalPosition:Vector3f m_LocalScale:Vector3f "
              "m_Children:vector m_Father:PPtr<Transform>",
        TransformTreeChildren(tree.Root()));
    const TypeTreeIterator children = FindTransformTreeChild(tree.Root(), "m_Children");
    EXPECT_EQ(65u, children.GetNode().m_MetaFlag & 0xFFu);
    EXPECT_NE(0u, children.GetNode().m_MetaFlag & kTypeTreeMetaAlign);
    const TypeTreeIterator array = FindTransformTreeChild(children, "Array");
    EXPECT_EQ("size:int data:PPtr<Transform>", TransformTreeChildren(array));
    EXPECT_EQ("m_FileID:int m_PathID:SInt64", TransformTreeChildren(FindTransformTreeChild(tree.Root(), "m_Father")));
    EXPECT_EQ(1u, FindTransformTreeChild(tree.Root(), "m_Father").GetNode().m_MetaFlag & 0xFFu);

    // Cloning declares the ten floats only.
    TypeTree cloneTree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(t, cloneTree, 0x4000);
    EXPECT_EQ("m_LocalRotation:Quaternionf m_LocalPosition:Vector3f m_LocalScale:Vector3f", TransformTreeChildren(cloneTree.Root()));

    // The type-tree reader over the layout bytes gives the same record.
    t.SetLocalPosition(Vector3f(7, 8, 9));
    OpsBytes bytes = WriteTransform(t, kNoTransferFlags);
    Transform* read = ProduceObject<Transform>();
    std::vector<uint8_t*> blocks(1, bytes.data());
    MemoryCacherReadBlocks cacher(blocks.data(), bytes.size(), bytes.size());
    TypeTreeBinaryReader reader(tree.Root());
    reader.BeginReading(cacher, 0, bytes.size());
    reader.TransferObject(*read);
    const OpsBytes fields = WriteTransform(*read, 0x4000);
    float stored[10];
    std::memcpy(stored, fields.data(), 40);
    EXPECT_EQ(Vector3f(7, 8, 9), Vector3f(stored[4], stored[5], stored[6]));
    DestroySingleObject(read);
}

TEST(TransformSetParent, MessagesGoToTheSubtreeThenToBothFathers)
{
    GameObjectScope scope;
    Transform& oldFather = TransformOf(scope.Make("Old", nullptr, true));
    Transform& newFather = TransformOf(scope.Make("New", nullptr, true));
    Transform& moved = TransformOf(scope.Make("Moved", nullptr, true));
    Transform& inner = TransformOf(scope.Make("Inner", nullptr, true));
    ASSERT_TRUE(inner.SetParent(&moved));
    ASSERT_TRUE(moved.SetParent(&oldFather));
    Journal().clear();

    ASSERT_TRUE(moved.SetParent(&newFather, Transform::kWorldPositionStays));
    EXPECT_EQ((std::vector<std::string>{"OnBeforeTransformParentChanged Moved", "OnBeforeTransformParentChanged Inner",
                  "OnTransformParentChanged Moved", "OnTransformParentChanged Inner", "OnTransformChildrenChanged Old",
                  "OnTransformChildrenChanged New"}),
        Journal());

    // The same parent again, a cycle: nothing is sent.
    Journal().clear();
    EXPECT_TRUE(moved.SetParent(&newFather));
    EXPECT_FALSE(newFather.SetParent(&inner));
    EXPECT_TRUE(Journal().empty());
}

TEST(TransformSetParent, RootListsChangeAfterTheParentChangedMessages)
{
    GameObjectScope scope;
    static Scene* scene = GetRuntimeSceneManager().CreateEmptyScene();
    Transform& father = TransformOf(scope.Make("Father", nullptr, true));
    Transform& moved = TransformOf(scope.Make("Moved", nullptr, true));
    scene->AddRootTransform(father);
    scene->AddRootTransform(moved);
    RootListAtParentChanged().clear();
    // A root given a parent is still listed while it hears of the move; a child made a root is
    // listed only afterwards.
    ASSERT_TRUE(moved.SetParent(&father));
    EXPECT_EQ(nullptr, moved.GetRootScene());
    ASSERT_TRUE(moved.SetParent(nullptr));
    EXPECT_EQ(scene, moved.GetRootScene());
    EXPECT_EQ((std::vector<std::string>{"Moved root", "Moved"}), RootListAtParentChanged());
    Scene::RemoveRootTransform(moved);
    Scene::RemoveRootTransform(father);
}

TEST(TransformSetParent, TransformsWithoutStorageAreRefused)
{
    GameObjectScope scope;
    Transform& parent = scope.MakeTransform();
    // Read but never post-loaded: no storage.
    Transform* loose = ReadTransform(LayTransformRecord(0, kIdentityValues, {}, 0));
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(loose->SetParent(&parent));
        EXPECT_FALSE(parent.SetParent(loose));
    }
    EXPECT_EQ(nullptr, loose->GetParent());
    EXPECT_EQ(0, parent.GetChildrenCount());
    EXPECT_EQ(nullptr, loose->GetTransformAccessNoFence().hierarchy);
    ExpectStorageMatchesTree(parent);
    DestroySingleObject(loose);
}

TEST(TransformSerialization, TypeTreeReadSwapsBytesOfValuesAndReferences)
{
    GameObjectScope scope;
    Transform& father = scope.MakeTransform();
    Transform& child = scope.MakeTransform();
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(father, tree, kNoTransferFlags);

    // Big-endian bytes laid out by hand: m_GameObject {0, 0}; rotation (0, 0, 0.6, 0.8);
    // position (1, -2, 3); scale (4, 5, 6); one child; father. Path identifiers hold a pattern
    // whose halves differ, which a read outside a file ignores.
    const uint8_t bytes[] = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x19, 0x99, 0x9A, 0x3F, 0x4C, 0xCC, 0xCD,
        0x3F, 0x80, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00,
        0x40, 0x80, 0x00, 0x00, 0x40, 0xA0, 0x00, 0x00, 0x40, 0xC0, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
        0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
    };
    OpsBytes data(bytes, bytes + sizeof(bytes));
    // The two references name live transforms by instance ID, written big-endian.
    const int32_t ids[2] = {child.GetInstanceID(), father.GetInstanceID()};
    const size_t at[2] = {56, 68};
    for (int k = 0; k < 2; ++k)
        for (int b = 0; b < 4; ++b)
            data[at[k] + b] = static_cast<uint8_t>(uint32_t(ids[k]) >> (24 - 8 * b));

    Transform* read = ProduceObject<Transform>();
    std::vector<uint8_t*> blocks(1, data.data());
    MemoryCacherReadBlocks cacher(blocks.data(), data.size(), data.size());
    TypeTreeBinaryReader reader(tree.Root(), kTransferSwapEndianess);
    reader.BeginReading(cacher, 0, data.size());
    reader.TransferObject(*read);
    const OpsBytes fields = WriteTransform(*read, 0x4000);
    float stored[10];
    std::memcpy(stored, fields.data(), 40);
    const float expected[10] = {0, 0, 0.6f, 0.8f, 1, -2, 3, 4, 5, 6};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(expected[i], stored[i]) << i;
    ASSERT_EQ(1, read->GetChildrenCount());
    EXPECT_EQ(&child, &read->GetChild(0));
    EXPECT_EQ(&father, read->GetParent());
    read->GetChildrenInternal().clear();
    read->SetParentInternal(nullptr);
    DestroySingleObject(read);
}
