#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace clonetest
{
// A component with a value, a reference and a list of references; it records its wake-ups and
// may destroy its own game object while it wakes.
class Holder : public Kestu::Component
{
    REGISTER_CLASS(Holder, Kestu::Component);
    DECLARE_OBJECT_SERIALIZE()

public:
    Holder(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode), m_Targets(label) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Kestu::Component::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_Targets, "m_Targets");
        transfer.Transfer(m_DestroyOnAwake, "m_DestroyOnAwake");
    }

    void PostLoad(int32_t mode) override;

    int32_t m_Value = 0;
    PPtr<Object> m_Target;
    dynamic_array<PPtr<Object>> m_Targets;
    bool m_DestroyOnAwake = false;
    std::vector<int32_t> wakeModes;
    int childrenChanged = 0;
};

// An asset with a value and a reference.
class Asset : public NamedObject
{
    REGISTER_CLASS(Asset, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    Asset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Other, "m_Other");
    }

    void PostLoad(int32_t mode) override { wakeModes.push_back(mode); }

    float m_Value = 0.0f;
    PPtr<Object> m_Other;
    std::vector<int32_t> wakeModes;
};

void Holder::PostLoad(int32_t mode)
{
    Kestu::Component::PostLoad(mode);
    wakeModes.push_back(mode);
    if (m_DestroyOnAwake && GetGameObjectPtr() != nullptr)
        DestroyObjectHighLevel(GetGameObjectPtr());
}
} // namespace clonetest

IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(clonetest, Holder, 990601)
IMPLEMENT_OBJECT_SERIALIZE(clonetest::Holder)
IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(clonetest, Asset, 990602)
IMPLEMENT_OBJECT_SERIALIZE(clonetest::Asset)

using namespace clonetest;

namespace
{
void OnChildrenChanged(Object* receiver, int32_t, MessageData*)
{
    ++static_cast<Holder*>(receiver)->childrenChanged;
}

void RegisterCloneTestHandlers(MessageHandler& handler)
{
    handler.RegisterMessageCallback(TypeOf<Holder>(), kOnTransformChildrenChanged, &OnChildrenChanged, nullptr);
}

const TestModules kCloneTestModules = {
    .modules = {"Transform"},
    .classes = {DeclareClass<Holder>("Holder"), DeclareClass<Asset>("Asset")},
    .gameObjects = true,
    .messageHandlers = &RegisterCloneTestHandlers,
    .activeScene = true,
};

// Objects made for one test and destroyed at its end (copies included, through Track).
class Objects
{
public:
    Objects() { SetUpTestModules(kCloneTestModules); }
    ~Objects()
    {
        for (size_t i = m_Made.size(); i-- > 0;)
            if (Object* object = InstanceIDMapFind(m_Made[i]))
                DestroyObjectHighLevel(object);
    }
    Objects(const Objects&) = delete;
    Objects& operator=(const Objects&) = delete;

    // A game object with a Transform (under parent) and a Holder, awake.
    GameObject& Make(const char* name, Transform* parent = nullptr, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject* gameObject = ProduceObject<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        AddComponent(*gameObject, TypeOf<Transform>());
        AddComponent(*gameObject, TypeOf<Holder>());
        Transform& transform = *gameObject->QueryTransform();
        if (parent != nullptr)
        {
            EXPECT_TRUE(transform.SetParent(parent));
        }
        transform.SetLocalPosition(position);
        gameObject->Activate();
        return Track(*gameObject);
    }

    template<class T>
    T& Track(T& object)
    {
        m_Made.push_back(object.GetInstanceID());
        return object;
    }

private:
    std::vector<int32_t> m_Made;
};

Transform& TransformOf(GameObject& gameObject)
{
    return *gameObject.QueryTransform();
}

Holder& HolderOf(GameObject& gameObject)
{
    return *gameObject.QueryComponent<Holder>();
}

GameObject& GameObjectOf(Object* object)
{
    return object->Is<GameObject>() ? *static_cast<GameObject*>(object) : static_cast<Kestu::Component*>(object)->GetGameObject();
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
}

// The used chain of the root's storage visits the tree in depth-first order, with the parent
// slots and deep counts of the tree.
void ExpectStorageFollowsTree(Transform& root)
{
    const TransformAccess access = root.GetTransformAccess();
    const TransformHierarchy& h = *access.hierarchy;
    std::vector<Transform*> order;
    std::vector<Transform*> pending{&root};
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        order.push_back(transform);
        for (int i = transform->GetChildrenCount(); i-- > 0;)
            pending.push_back(&transform->GetChild(i));
    }
    ASSERT_EQ(order.size(), h.deepChildCounts[access.index]);
    int32_t slot = static_cast<int32_t>(access.index);
    for (Transform* transform : order)
    {
        ASSERT_GE(slot, 0);
        EXPECT_EQ(transform, h.transforms[slot]);
        EXPECT_EQ(&h, transform->GetTransformAccessNoFence().hierarchy);
        EXPECT_EQ(static_cast<uint32_t>(slot), transform->GetTransformAccessNoFence().index);
        const Transform* parent = transform->GetParent();
        EXPECT_EQ(parent != nullptr ? static_cast<int32_t>(parent->GetTransformAccessNoFence().index) : -1,
            slot == 0 ? -1 : h.parentIndices[slot]);
        slot = h.nextIndices[slot];
    }
}
} // namespace

// Enemy ( Arm ( Hand ) Leg ): Enemy's holder points at Hand's holder (inside), at an asset and at a
// game object outside; Hand's holder points back at Enemy.
TEST(CloneObject, CopiesTheHierarchyAndRemapsReferencesInsideIt)
{
    Objects objects;
    Asset& asset = objects.Track(*ProduceObject<Asset>());
    GameObject& outside = objects.Make("Outside");
    GameObject& enemy = objects.Make("Enemy", nullptr, Vector3f(1, 2, 3));
    GameObject& arm = objects.Make("Arm", &TransformOf(enemy), Vector3f(0, 1, 0));
    GameObject& hand = objects.Make("Hand", &TransformOf(arm), Vector3f(0, 0, 1));
    objects.Make("Leg", &TransformOf(enemy), Vector3f(0, -1, 0));
    Holder& enemyHolder = HolderOf(enemy);
    enemyHolder.m_Value = 7;
    enemyHolder.m_Target = PPtr<Object>(HolderOf(hand).GetInstanceID());
    enemyHolder.m_Targets.push_back(PPtr<Object>(asset.GetInstanceID()));
    enemyHolder.m_Targets.push_back(PPtr<Object>(outside.GetInstanceID()));
    enemyHolder.m_Targets.push_back(PPtr<Object>(arm.GetInstanceID()));
    HolderOf(hand).m_Target = PPtr<Object>(enemy.GetInstanceID());
    enemy.SetHideFlags(1);

    Object* result = CloneObject(enemy);
    ASSERT_NE(nullptr, result);
    GameObject& copy = objects.Track(*static_cast<GameObject*>(result));
    EXPECT_STREQ("Enemy(Clone)", copy.GetName());
    EXPECT_EQ(0u, copy.GetHideFlags());
    EXPECT_TRUE(copy.IsActive());

    Transform& root = TransformOf(copy);
    EXPECT_EQ(nullptr, root.GetParent());
    EXPECT_EQ(GetRuntimeSceneManager().GetActiveScene(), root.GetRootScene()) << "the source's scene";
    ASSERT_EQ(2, root.GetChildrenCount());
    GameObject& armCopy = root.GetChild(0).GetGameObject();
    GameObject& legCopy = root.GetChild(1).GetGameObject();
    ASSERT_EQ(1, armCopy.QueryTransform()->GetChildrenCount());
    GameObject& handCopy = armCopy.QueryTransform()->GetChild(0).GetGameObject();
    EXPECT_STREQ("Arm", armCopy.GetName());
    EXPECT_STREQ("Leg", legCopy.GetName());
    EXPECT_STREQ("Hand", handCopy.GetName());
    EXPECT_NE(&arm, &armCopy);
    ExpectStorageFollowsTree(root);
    EXPECT_NE(TransformOf(enemy).GetTransformAccessNoFence().hierarchy, root.GetTransformAccessNoFence().hierarchy);
    ExpectNear(Vector3f(1, 3, 4), TransformOf(handCopy).GetPosition(), "hand");
    ExpectNear(Vector3f(1, 1, 3), TransformOf(legCopy).GetPosition(), "leg");

    // Components: one copy each, attached, with the values and references remapped inside.
    ASSERT_EQ(enemy.GetComponentCount(), copy.GetComponentCount());
    Holder& holderCopy = HolderOf(copy);
    EXPECT_EQ(&copy, holderCopy.GetGameObjectPtr());
    EXPECT_EQ(7, holderCopy.m_Value);
    EXPECT_EQ(HolderOf(handCopy).GetInstanceID(), holderCopy.m_Target.GetInstanceID());
    ASSERT_EQ(3u, holderCopy.m_Targets.size());
    EXPECT_EQ(asset.GetInstanceID(), holderCopy.m_Targets[0].GetInstanceID());
    EXPECT_EQ(outside.GetInstanceID(), holderCopy.m_Targets[1].GetInstanceID());
    EXPECT_EQ(armCopy.GetInstanceID(), holderCopy.m_Targets[2].GetInstanceID());
    EXPECT_EQ(copy.GetInstanceID(), HolderOf(handCopy).m_Target.GetInstanceID());
    EXPECT_EQ(HolderOf(hand).GetInstanceID(), enemyHolder.m_Target.GetInstanceID()) << "the source is untouched";
    EXPECT_EQ(std::vector<int32_t>{4}, holderCopy.wakeModes);
    EXPECT_EQ(std::vector<int32_t>{4}, HolderOf(handCopy).wakeModes);

    // A copy of the copy appends the suffix again.
    Object* second = CloneObject(copy);
    ASSERT_NE(nullptr, second);
    objects.Track(*second);
    EXPECT_STREQ("Enemy(Clone)(Clone)", second->GetName());
}

TEST(CloneObject, ACopiedComponentCopiesItsWholeGameObject)
{
    Objects objects;
    GameObject& enemy = objects.Make("Enemy");
    GameObject& arm = objects.Make("Arm", &TransformOf(enemy), Vector3f(0, 1, 0));
    objects.Make("Hand", &TransformOf(arm));

    for (Object* source : {static_cast<Object*>(&HolderOf(arm)), static_cast<Object*>(&TransformOf(arm))})
    {
        Object* result = CloneObject(*source);
        ASSERT_NE(nullptr, result);
        EXPECT_EQ(source->GetType(), result->GetType());
        GameObject& copy = objects.Track(GameObjectOf(result));
        EXPECT_NE(&arm, &copy);
        EXPECT_STREQ("Arm(Clone)", copy.GetName());
        EXPECT_EQ(nullptr, TransformOf(copy).GetParent()) << "only the game object of the component and below";
        EXPECT_EQ(1, TransformOf(copy).GetChildrenCount());
        EXPECT_EQ(result, copy.QueryComponentByType(source->GetType()));
    }
}

TEST(CloneObject, AnAssetIsCopiedAlone)
{
    Objects objects;
    Asset& other = objects.Track(*ProduceObject<Asset>());
    Asset& asset = objects.Track(*ProduceObject<Asset>());
    asset.SetName("Shape");
    asset.m_Value = 2.5f;
    asset.m_Other = PPtr<Object>(other.GetInstanceID());
    Object* result = CloneObject(asset);
    ASSERT_NE(nullptr, result);
    ASSERT_TRUE(result->Is<Asset>());
    Asset& copy = objects.Track(*static_cast<Asset*>(result));
    EXPECT_NE(&asset, &copy);
    EXPECT_STREQ("Shape(Clone)", copy.GetName());
    EXPECT_EQ(2.5f, copy.m_Value);
    EXPECT_EQ(other.GetInstanceID(), copy.m_Other.GetInstanceID());
    EXPECT_EQ(std::vector<int32_t>{4}, copy.wakeModes);
}

TEST(CloneObject, UnderAParent)
{
    Objects objects;
    GameObject& parent = objects.Make("Parent", nullptr, Vector3f(10, 0, 0));
    TransformOf(parent).SetLocalScale(Vector3f(2, 2, 2));
    objects.Make("Sibling", &TransformOf(parent));
    GameObject& enemy = objects.Make("Enemy", nullptr, Vector3f(1, 2, 3));
    objects.Make("Arm", &TransformOf(enemy), Vector3f(0, 1, 0));

    for (bool worldPositionStays : {true, false})
    {
        SCOPED_TRACE(worldPositionStays ? "world position stays" : "local values stay");
        const int changedBefore = HolderOf(parent).childrenChanged;
        Object* result = CloneObject(enemy, TransformOf(parent), worldPositionStays);
        ASSERT_NE(nullptr, result);
        GameObject& copy = objects.Track(*static_cast<GameObject*>(result));
        Transform& root = TransformOf(copy);
        EXPECT_EQ(&TransformOf(parent), root.GetParent());
        EXPECT_EQ(&root, &TransformOf(parent).GetChild(TransformOf(parent).GetChildrenCount() - 1));
        EXPECT_EQ(TransformOf(parent).GetTransformAccessNoFence().hierarchy, root.GetTransformAccessNoFence().hierarchy);
        ExpectStorageFollowsTree(TransformOf(parent));
        if (worldPositionStays)
        {
            ExpectNear(Vector3f(1, 2, 3), root.GetPosition(), "world position");
            ExpectNear(Vector3f(1, 1, 1), root.GetWorldScaleLossy(), "world scale");
        }
        else
        {
            ExpectNear(Vector3f(1, 2, 3), root.GetLocalPosition(), "local position");
            ExpectNear(Vector3f(12, 4, 6), root.GetPosition(), "world position");
        }
        EXPECT_EQ(changedBefore + 1, HolderOf(parent).childrenChanged);
    }
}

TEST(CloneObject, ARectTransformKeepsItsRectangleUnderANewParent)
{
    Objects objects;
    auto makeRect = [&objects](const char* name, Transform* parent, const Vector2f& sizeDelta) -> UI::RectTransform& {
        GameObject& gameObject = objects.Make(name, parent);
        AddComponent(gameObject, TypeOf<UI::RectTransform>());
        UI::RectTransform& rect = *static_cast<UI::RectTransform*>(gameObject.QueryTransform());
        rect.SetSizeDelta(sizeDelta);
        return rect;
    };
    UI::RectTransform& small = makeRect("Small", nullptr, Vector2f(200, 100));
    UI::RectTransform& large = makeRect("Large", nullptr, Vector2f(400, 300));
    large.SetLocalPosition(Vector3f(25, -5, 0));
    UI::RectTransform& panel = makeRect("Panel", &small, Vector2f(-20, -10));
    panel.SetAnchorMin(Vector2f(0, 0));
    panel.SetAnchorMax(Vector2f(1, 1));
    panel.SetAnchoredPosition(Vector2f(7, 3));
    const Rectf rect = panel.GetRect();

    Object* result = CloneObject(panel.GetGameObject(), large, true);
    ASSERT_NE(nullptr, result);
    UI::RectTransform& copy = *static_cast<UI::RectTransform*>(objects.Track(*static_cast<GameObject*>(result)).QueryTransform());
    EXPECT_FLOAT_EQ(rect.width, copy.GetRect().width);
    EXPECT_FLOAT_EQ(rect.height, copy.GetRect().height);
    ExpectNear(panel.GetPosition(), copy.GetPosition(), "world position");

    // Placed by position: the anchored position follows the placement at once.
    Object* placed = InstantiateObject(panel.GetGameObject(), large, Vector3f(40, 30, 0), Quaternionf());
    ASSERT_NE(nullptr, placed);
    UI::RectTransform& placedRect = *static_cast<UI::RectTransform*>(objects.Track(*static_cast<GameObject*>(placed)).QueryTransform());
    ExpectNear(Vector3f(40, 30, 0), placedRect.GetPosition(), "placed");
    const Vector2f anchored = placedRect.GetAnchoredPosition();
    placedRect.SetAnchoredPosition(anchored);
    ExpectNear(Vector3f(40, 30, 0), placedRect.GetPosition(), "placed after re-applying the anchored position");
}

// A copy without a parent, and the children of every copy, keep their own layout values.
TEST(CloneObject, RectTransformsKeepTheirLayout)
{
    Objects objects;
    auto makeRect = [&objects](const char* name, Transform* parent) -> UI::RectTransform& {
        GameObject& gameObject = objects.Make(name, parent);
        AddComponent(gameObject, TypeOf<UI::RectTransform>());
        return *static_cast<UI::RectTransform*>(gameObject.QueryTransform());
    };
    UI::RectTransform& list = makeRect("List", nullptr);
    list.SetSizeDelta(Vector2f(160, 30));
    UI::RectTransform& item = makeRect("Item", &list);
    item.SetAnchorMin(Vector2f(0, 1));
    item.SetAnchorMax(Vector2f(1, 1));
    item.SetPivot(Vector2f(0.5f, 1));
    item.SetAnchoredPosition(Vector2f(0, 2));
    item.SetSizeDelta(Vector2f(0, 150));

    Object* result = CloneObject(item.GetGameObject());
    ASSERT_NE(nullptr, result);
    UI::RectTransform& copy = *static_cast<UI::RectTransform*>(objects.Track(*static_cast<GameObject*>(result)).QueryTransform());
    EXPECT_EQ(nullptr, copy.GetParent());
    EXPECT_EQ(Vector2f(0, 1), copy.GetAnchorMin());
    EXPECT_EQ(Vector2f(1, 1), copy.GetAnchorMax());
    EXPECT_EQ(Vector2f(0.5f, 1), copy.GetPivot());
    EXPECT_EQ(Vector2f(0, 2), copy.GetAnchoredPosition());
    EXPECT_EQ(Vector2f(0, 150), copy.GetSizeDelta());

    Object* whole = CloneObject(list.GetGameObject());
    ASSERT_NE(nullptr, whole);
    UI::RectTransform& listCopy = *static_cast<UI::RectTransform*>(objects.Track(*static_cast<GameObject*>(whole)).QueryTransform());
    ASSERT_EQ(1, listCopy.GetChildrenCount());
    UI::RectTransform& itemCopy = static_cast<UI::RectTransform&>(listCopy.GetChild(0));
    EXPECT_EQ(Vector2f(160, 30), listCopy.GetSizeDelta());
    EXPECT_EQ(Vector2f(0.5f, 1), itemCopy.GetPivot());
    EXPECT_FLOAT_EQ(150, itemCopy.GetRect().height);
    EXPECT_FLOAT_EQ(160, itemCopy.GetRect().width);
}

TEST(CloneObject, APersistentParentIsRefused)
{
    Objects objects;
    GameObject& parent = objects.Make("Parent");
    GameObject& enemy = objects.Make("Enemy");
    TransformOf(parent).SetIsPersistent(true);
    LogCollector log;
    Object* result = CloneObject(enemy, TransformOf(parent), true);
    TransformOf(parent).SetIsPersistent(false);
    ASSERT_NE(nullptr, result);
    objects.Track(*result);
    EXPECT_EQ(nullptr, TransformOf(GameObjectOf(result)).GetParent());
    EXPECT_EQ(0, TransformOf(parent).GetChildrenCount());
    EXPECT_EQ(std::vector<std::string>{"Cannot instantiate objects with a parent which is persistent. New object will be created without a parent."},
        log.Messages());
}

TEST(CloneObject, ACopyThatDestroysItselfWhileWakingGivesNull)
{
    Objects objects;
    GameObject& enemy = objects.Make("Enemy");
    objects.Make("Arm", &TransformOf(enemy));
    HolderOf(enemy).m_DestroyOnAwake = true;
    EXPECT_EQ(nullptr, CloneObject(enemy));
    HolderOf(enemy).m_DestroyOnAwake = false;
}

// Above the stack limit of the scratch arrays they come from the temporary allocator.
TEST(CloneObject, LargeHierarchies)
{
    Objects objects;
    GameObject& root = objects.Make("Root");
    for (int i = 0; i < 300; ++i)
        objects.Make("Child", &TransformOf(root), Vector3f(float(i), 0, 0));
    Object* result = CloneObject(root);
    ASSERT_NE(nullptr, result);
    Transform& copy = TransformOf(objects.Track(*static_cast<GameObject*>(result)));
    ASSERT_EQ(300, copy.GetChildrenCount());
    ExpectStorageFollowsTree(copy);
    ExpectNear(Vector3f(299, 0, 0), copy.GetChild(299).GetLocalPosition(), "last child");
}

TEST(InstantiateObject, PlacesTheCopy)
{
    Objects objects;
    GameObject& enemy = objects.Make("Enemy", nullptr, Vector3f(1, 2, 3));
    objects.Make("Arm", &TransformOf(enemy), Vector3f(0, 1, 0));
    const Quaternionf quarterTurn(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    Object* result = InstantiateObject(enemy, Vector3f(5, 0, 0), quarterTurn);
    ASSERT_NE(nullptr, result);
    GameObject& copy = objects.Track(*static_cast<GameObject*>(result));
    EXPECT_STREQ("Enemy(Clone)", copy.GetName());
    ExpectNear(Vector3f(5, 0, 0), TransformOf(copy).GetPosition(), "root");
    ExpectNear(Vector3f(5, 1, 0), TransformOf(copy).GetChild(0).GetPosition(), "child");
    const Quaternionf rotation = TransformOf(copy).GetRotation();
    EXPECT_NEAR(0.70710677f, rotation.y, 1e-5f);
    EXPECT_NEAR(0.70710677f, rotation.w, 1e-5f);

    GameObject& parent = objects.Make("Parent", nullptr, Vector3f(0, 10, 0));
    result = InstantiateObject(enemy, TransformOf(parent), Vector3f(5, 0, 0), Quaternionf());
    ASSERT_NE(nullptr, result);
    Transform& placed = TransformOf(objects.Track(*static_cast<GameObject*>(result)));
    EXPECT_EQ(&TransformOf(parent), placed.GetParent());
    ExpectNear(Vector3f(5, 0, 0), placed.GetPosition(), "world position under the parent");
    ExpectNear(Vector3f(5, -10, 0), placed.GetLocalPosition(), "local position under the parent");
    EXPECT_EQ(1, HolderOf(parent).childrenChanged);
}

TEST(InstantiateObject, AParentBeingDestroyedIsRefused)
{
    Objects objects;
    GameObject& parent = objects.Make("Parent");
    GameObject& enemy = objects.Make("Enemy");
    parent.WillDestroyGameObject();
    LogCollector log;
    Object* result = InstantiateObject(enemy, TransformOf(parent), Vector3f(1, 0, 0), Quaternionf());
    ASSERT_NE(nullptr, result);
    objects.Track(*result);
    EXPECT_EQ(nullptr, TransformOf(GameObjectOf(result)).GetParent());
    EXPECT_EQ(std::vector<std::string>{"Cannot instantiate objects with a parent which is being destroyed. New object will be created without a parent."},
        log.Messages());
    EXPECT_EQ(std::vector<int32_t>{parent.GetInstanceID()}, log.InstanceIDs());
}
