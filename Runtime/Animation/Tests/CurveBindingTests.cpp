// Curve bindings against live hierarchies, native property tables from type trees, script field
// tables of mcs-built behaviours, and values written into and read from bound targets.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/CurveBindings.h"
#include "Runtime/Animation/Sorvel/Skeleton.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/Tests/AnimatorBindingsTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Tests/Scripting/ScriptComponentTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
// A hand-made type tree: each row a field below the root (level 1) or below the previous
// level-1 row (level 2).
struct Field
{
    int level;
    const char* type;
    const char* name;
    int32_t offset;
    uint32_t metaFlags;
};

ClassPropertyTable* TableOf(std::initializer_list<Field> fields)
{
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    TypeTreeIterator parent;
    for (const Field& f : fields)
    {
        TypeTreeIterator node = tree.AddChildNode(f.level == 1 ? tree.Root() : parent);
        tree.SetType(node, f.type);
        tree.SetName(node, f.name);
        tree.GetNode(node.GetIndex()).m_MetaFlag = f.metaFlags;
        tree.GetNode(node.GetIndex()).m_Index = int32_t(node.GetIndex());
        if (f.offset >= 0)
            tree.SetByteOffset(node, f.offset);
        if (f.level == 1)
            parent = node;
    }
    return CreateClassPropertyTable(tree, nullptr, nullptr, nullptr);
}

using Hierarchy = bindingtest::TestHierarchy;

// A binding of the test's custom type that serves one attribute text.
class TestBinding : public IAnimationBinding
{
public:
    explicit TestBinding(const char* attribute) : m_Attribute(attribute) {}
    float ReadFloat(const CurveTarget&) const override { return value; }
    void WriteFloat(const CurveTarget&, float v) const override { value = v; }
    void WriteObjectReference(const CurveTarget&, int32_t) const override {}
    int32_t ReadObjectReference(const CurveTarget&) const override { return 0; }
    bool MatchAttribute(const char* attribute, bool, GenericBinding& binding) const override
    {
        if (std::strcmp(attribute, m_Attribute) != 0)
            return false;
        binding.attribute = 77;
        return true;
    }
    const TypeRecord* BindTarget(Object&, const GenericBinding&, CurveTarget&) const override { return &NonObjectTypes::Float; }
    mutable float value = 0.0f;

private:
    const char* m_Attribute;
};

// A script component of the fixture class "Animated" on a hierarchy's root, with the MonoScripts
// of the fixture classes.
struct ScriptWorld
{
    ScriptWorld()
    {
        if (kOnDidModifyMotion.messageIndex < 0)
            GetMessageHandler().Initialize(TypeOf<Object>());
        startuptest::PrepareScriptComponentWorld();
        registry = GetAnimationBindingRegistry();
        for (const char* name : {"Animated", "AnimatedShifted"})
            if (FindMonoScriptForClass(GetScriptingManager().GetScripts(), FixtureClass(name)) == nullptr)
                CreateMonoScriptForClass(FixtureClass(name))->SetName(name);
        animated = AddComponent(*hierarchy.root, TypeOf<MonoBehaviour>(), FixtureClass("Animated"));
    }
    bool Ready() const { return registry != nullptr && animated != nullptr; }
    int32_t ScriptID(const char* name)
    {
        return FindMonoScriptForClass(GetScriptingManager().GetScripts(), FixtureClass(name))->GetInstanceID();
    }
    const TypeRecord* Bind(const char* scriptName, const char* attribute, CurveTarget& target, bool reference = false)
    {
        GenericBinding binding;
        CreateGenericBinding(registry, "", TypeOf<MonoBehaviour>(), ScriptID(scriptName), attribute, reference, binding);
        return reference ? BindObjectReferenceCurve(*registry, binding, hierarchy.Root(), target)
                         : BindValueCurve(*registry, binding, hierarchy.Root(), target);
    }
    float ManagedFloat(Kestu::Component* component, const char* field)
    {
        ScriptingObjectPtr instance = component->GetScriptingHandle().Resolve();
        float value;
        std::memcpy(&value, reinterpret_cast<uint8_t*>(instance) +
            ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(ScriptingObjectGetClass(instance), field)), sizeof(value));
        return value;
    }

    LoadedAnimationModule module;
    Hierarchy hierarchy;
    AnimationBindingRegistry* registry = nullptr;
    Kestu::Component* animated = nullptr;
};
} // namespace

TEST(CurveBinding, PathHashesAndActiveState)
{
    LoadedAnimationModule module;
    AnimationBindingRegistry& registry = *GetAnimationBindingRegistry();
    EXPECT_EQ(0u, CRC32OfText(""));
    EXPECT_EQ(ZlibCRC("Body/Arm/Hand"), CRC32End(AppendPathHash(AppendPathHash(AppendPathHash(CRC32Begin(), "Body"), "Arm"), "Hand")));

    Hierarchy hierarchy;
    Transform& child = hierarchy.Add("Child", hierarchy.Root());
    GenericBinding active;
    CreateGenericBinding(&registry, "", TypeOf<GameObject>(), 0, "m_IsActive", false, active);
    CurveTarget target;
    EXPECT_EQ(nullptr, BindValueCurve(registry, active, hierarchy.Root(), target)) << "the root's activity is never animated";
    CreateGenericBinding(&registry, "Child", TypeOf<GameObject>(), 0, "m_IsActive", false, active);
    ASSERT_EQ(&NonObjectTypes::Bool, BindValueCurve(registry, active, child, target));
    EXPECT_EQ(kBindGameObjectActive, target.bindType);
    EXPECT_EQ(&child.GetGameObject(), target.targetObject);
    EXPECT_FALSE(target.WriteFloat(0.0f)) << "activity writes report no change";
    EXPECT_FALSE(child.GetGameObject().IsSelfActive());
    EXPECT_EQ(0.0f, target.ReadFloat());
    target.WriteFloat(-1.0f);
    EXPECT_TRUE(child.GetGameObject().IsSelfActive());
}

TEST(CurveBinding, NativeFieldKinds)
{
    ClassPropertyTable* table = TableOf({
        {1, "UInt8", "m_Plain", 8, 0},
        {1, "UInt8", "m_Flag", 9, MetaBooleanByte},
        {1, "int", "m_Count", 12, 0},
        {1, "Vector2f", "m_AnchoredPosition", 16, 0},
        {2, "float", "x", 16, 0},
        {2, "float", "y", 20, 0},
        {1, "PPtr<Object>", "m_Ref", 24, 0},
        {2, "int", "m_FileID", 24, MetaReferenceIdentifier},
        {1, "float", "m_Unplaced", -1, 0},
        {1, "float", "m_Managed", int32_t(0x80000010u), 0},
    });
    ASSERT_NE(nullptr, table);
    struct Case
    {
        const char* attribute;
        int32_t bindType; // 0: no entry
        uint32_t offset;
    } const cases[] = {
        {"m_Plain", 0, 0}, {"m_Flag", kBindBool, 9}, {"m_Count", kBindInt, 12}, {"m_AnchoredPosition.x", kBindFloat, 16},
        {"m_AnchoredPosition.y", kBindFloat, 20}, {"m_Ref.m_FileID", 0, 0}, {"m_Unplaced", 0, 0}, {"m_Managed", 0, 0},
    };
    for (const Case& c : cases)
    {
        const AnimatableProperty* entry = FindAnimatableProperty(*table, ZlibCRC(c.attribute));
        if (c.bindType == 0)
        {
            EXPECT_EQ(nullptr, entry) << c.attribute;
            continue;
        }
        ASSERT_NE(nullptr, entry) << c.attribute;
        EXPECT_EQ(c.bindType, entry->bindType) << c.attribute;
        EXPECT_EQ(c.offset, entry->offset) << c.attribute;
    }
    EXPECT_EQ(4u, table->count);
    DestroyClassPropertyTable(table);
}

TEST(CurveBinding, HashesSortUnsigned)
{
    // Field names whose hashes fall on both sides of bit 31.
    std::vector<std::string> names;
    bool high = false, low = false;
    for (int i = 0; names.size() < 12 || !high || !low; ++i)
    {
        names.push_back("m_Field" + std::to_string(i));
        (ZlibCRC(names.back().c_str()) & 0x80000000u ? high : low) = true;
    }
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    for (size_t i = 0; i < names.size(); ++i)
    {
        TypeTreeIterator node = tree.AddChildNode(tree.Root());
        tree.SetType(node, "float");
        tree.SetName(node, names[i].c_str());
        tree.GetNode(node.GetIndex()).m_Index = int32_t(node.GetIndex());
        tree.SetByteOffset(node, int32_t(4 * i));
    }
    ClassPropertyTable* table = CreateClassPropertyTable(tree, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, table);
    for (uint32_t i = 1; i < table->count; ++i)
        EXPECT_LT(table->entries[i - 1].attributeHash, table->entries[i].attributeHash);
    for (size_t i = 0; i < names.size(); ++i)
    {
        const AnimatableProperty* entry = FindAnimatableProperty(*table, ZlibCRC(names[i].c_str()));
        ASSERT_NE(nullptr, entry) << names[i];
        EXPECT_EQ(4 * i, entry->offset);
    }
    DestroyClassPropertyTable(table);
}

TEST(CurveBinding, NativeComponentField)
{
    LoadedAnimationModule module;
    AnimationBindingRegistry& registry = *GetAnimationBindingRegistry();
    Hierarchy hierarchy;
    hierarchy.Root().SetLocalPosition(Vector3f(1, 2, 3));
    GenericBinding binding;
    CreateGenericBinding(&registry, "", TypeOf<Transform>(), 0, "m_LocalPosition.y", false, binding);
    CurveTarget target;
    ASSERT_EQ(&NonObjectTypes::Float, BindValueCurve(registry, binding, hierarchy.Root(), target));
    EXPECT_EQ(kBindFloat, target.bindType);
    EXPECT_EQ(2.0f, target.ReadFloat());
    CreateGenericBinding(&registry, "", TypeOf<Transform>(), 0, "m_LocalPosition.w", false, binding);
    EXPECT_EQ(nullptr, BindValueCurve(registry, binding, hierarchy.Root(), target)) << "no such field";
    EXPECT_EQ(kUnboundType, target.bindType);
    CreateGenericBinding(&registry, "", TypeOf<GameObject>(), 0, "m_LocalPosition.y", true, binding);
    EXPECT_EQ(nullptr, BindObjectReferenceCurve(registry, binding, hierarchy.Root(), target));
}

TEST(CurveBinding, FirstMatchingRegistrationSetsTheCustomType)
{
    LoadedAnimationModule module;
    AnimationBindingRegistry& registry = *GetAnimationBindingRegistry();
    TestBinding first("m_Glow");
    TestBinding second("m_Glow");
    RegisterCustomBinding(registry, TypeOf<Kestu::Component>(), 38, &first);
    // Modules register through the animation interface.
    GetIAnimation()->RegisterCustomBinding(TypeOf<Transform>(), 39, &second);
    GenericBinding binding;
    CreateGenericBinding(&registry, "", TypeOf<Transform>(), 0, "m_Glow", false, binding);
    EXPECT_EQ(38, binding.customType) << "registered first, on a base class";
    EXPECT_EQ(77u, binding.attribute);
    CreateGenericBinding(&registry, "", TypeOf<GameObject>(), 0, "m_Glow", false, binding);
    EXPECT_EQ(0, binding.customType) << "GameObject is no component";
    CreateGenericBinding(&registry, "", TypeOf<Transform>(), 0, "m_Glow", true, binding);
    EXPECT_EQ(38, binding.customType) << "the test binding also serves object-reference curves";

    Hierarchy hierarchy;
    CreateGenericBinding(&registry, "", TypeOf<Transform>(), 0, "m_Glow", false, binding);
    CurveTarget target;
    ASSERT_EQ(&NonObjectTypes::Float, BindValueCurve(registry, binding, hierarchy.Root(), target));
    EXPECT_EQ(38, target.bindType);
    EXPECT_EQ(&first, target.customBinding);
    EXPECT_FALSE(target.WriteFloat(4.0f)) << "custom writes report no change";
    EXPECT_EQ(4.0f, first.value);
    EXPECT_EQ(4.0f, target.ReadFloat());
    RegisterCustomBinding(registry, TypeOf<Kestu::Component>(), 38, nullptr);
    RegisterCustomBinding(registry, TypeOf<Transform>(), 39, nullptr);
    CurveTarget unbound;
    EXPECT_EQ(nullptr, BindValueCurve(registry, binding, hierarchy.Root(), unbound)) << "a cleared slot binds nothing";
}

TEST(CurveBinding, SkeletonRootIsTheFirstBestInPreOrder)
{
    Hierarchy hierarchy;
    Transform& a = hierarchy.Add("A", hierarchy.Root());
    Transform& b = hierarchy.Add("B", hierarchy.Root());
    hierarchy.Add("Hips", a);
    hierarchy.Add("Hips", b);
    // Node 0 the root, node 1 "Hips" below it.
    struct
    {
        sorvel::Skeleton skeleton;
        sorvel::SkeletonNode nodes[2];
        uint32_t ids[2];
    } data{};
    data.nodes[0] = sorvel::SkeletonNode{-1, -1};
    data.nodes[1] = sorvel::SkeletonNode{0, -1};
    data.ids[0] = 0;
    data.ids[1] = ZlibCRC("Hips");
    data.skeleton.m_NodeCount = 2;
    data.skeleton.m_Node.Set(data.nodes);
    data.skeleton.m_IDCount = 2;
    data.skeleton.m_ID.Set(data.ids);
    EXPECT_EQ(&a, FindSkeletonRootTransform(data.skeleton, nullptr, hierarchy.Root(), 1));
    EXPECT_EQ(&a, FindSkeletonRootTransform(data.skeleton, data.ids, hierarchy.Root(), 0));
    data.ids[1] = ZlibCRC("Spine");
    EXPECT_EQ(nullptr, FindSkeletonRootTransform(data.skeleton, data.ids, hierarchy.Root(), 0));
}

TEST(CurveBinding, ScriptFieldKinds)
{
    ScriptWorld w;
    ASSERT_TRUE(w.Ready());
    struct Case
    {
        const char* attribute;
        int32_t bindType;
        const TypeRecord* type;
        uint8_t isIntCurve;
    } const cases[] = {
        {"speed", kBindFloat, &NonObjectTypes::Float, 0},
        {"visible", kBindBool, &NonObjectTypes::Bool, 0},
        {"count", kBindInt, &NonObjectTypes::Int, 0},
        {"mood", kBindEnum, &NonObjectTypes::Int, 1},
        {"gains.high", kBindFloat, &NonObjectTypes::Float, 0},
        {"label", kUnboundType, nullptr, 0},
        {"missing", kUnboundType, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        GenericBinding binding;
        CreateGenericBinding(w.registry, "", TypeOf<MonoBehaviour>(), w.ScriptID("Animated"), c.attribute, false, binding);
        EXPECT_EQ(c.isIntCurve, binding.isIntCurve) << c.attribute;
        CurveTarget target;
        EXPECT_EQ(c.type, w.Bind("Animated", c.attribute, target)) << c.attribute;
        EXPECT_EQ(c.bindType, target.bindType) << c.attribute;
    }
    // A value write lands in the managed field, found again from the component.
    CurveTarget speed;
    ASSERT_NE(nullptr, w.Bind("Animated", "speed", speed));
    EXPECT_TRUE(speed.WriteFloat(2.5f));
    EXPECT_EQ(2.5f, w.ManagedFloat(w.animated, "speed"));
    CurveTarget gains;
    ASSERT_NE(nullptr, w.Bind("Animated", "gains.high", gains));
    gains.WriteFloat(0.75f);
    EXPECT_EQ(0.75f, gains.ReadFloat());

    // An object-reference field binds only as an object-reference curve.
    CurveTarget reference;
    EXPECT_EQ(nullptr, w.Bind("Animated", "target", reference));
    EXPECT_EQ(TypeOf<Transform>(), w.Bind("Animated", "target", reference, true));
    EXPECT_EQ(kBindScriptObjectReference, reference.bindType);
}

TEST(CurveTarget, Conversions)
{
    struct Case
    {
        int32_t bindType;
        float sample;
        int32_t stored;
    } const cases[] = {
        {kBindBool, 0.0005f, 0}, {kBindBool, -0.002f, 1}, {kBindBool, 0.002f, 1},
        {kBindInt, 2.5f, 3}, {kBindInt, -2.5f, -2}, {kBindInt, -2.0f, -2}, {kBindInt, -0.4f, 0}, {kBindEnum, 1.49f, 1},
    };
    for (const Case& c : cases)
    {
        int32_t storage = 99;
        CurveTarget target;
        target.bindType = c.bindType;
        target.valueAddress = &storage;
        target.WriteFloat(c.sample);
        const int32_t stored = c.bindType == kBindBool ? int32_t(*reinterpret_cast<uint8_t*>(&storage)) : storage;
        EXPECT_EQ(c.stored, stored) << c.bindType << " " << c.sample;
        EXPECT_EQ(float(c.stored), target.ReadFloat());
    }
}

TEST(CurveTarget, ChangeReports)
{
    float value = 0.0f;
    CurveTarget target;
    target.bindType = kBindFloat;
    target.valueAddress = &value;
    EXPECT_TRUE(target.WriteFloat(1.5f));
    EXPECT_FALSE(target.WriteFloat(1.5f)) << "the same value again";
    EXPECT_EQ(1.5f, value);
    uint8_t flag = 0;
    target.bindType = kBindBool;
    target.valueAddress = &flag;
    EXPECT_TRUE(target.WriteFloat(1.0f));
    EXPECT_FALSE(target.WriteFloat(2.0f)) << "still true";
}

TEST(CurveTarget, ObjectReferencesNotifyOncePerObject)
{
    ScriptWorld w;
    ASSERT_TRUE(w.Ready());
    CurveTarget targets[2];
    ASSERT_NE(nullptr, w.Bind("Animated", "target", targets[0], true));
    ASSERT_NE(nullptr, w.Bind("Animated", "other", targets[1], true));
    Transform& child = w.hierarchy.Add("Child", w.hierarchy.Root());
    static std::vector<Object*> s_Notified;
    s_Notified.clear();
    auto record = [](Object& object) { s_Notified.push_back(&object); };
    const int32_t ids[2] = {child.GetInstanceID(), w.hierarchy.Root().GetInstanceID()};
    WriteObjectReferenceTargets(targets, ids, 2, record);
    EXPECT_EQ(std::vector<Object*>{w.animated}, s_Notified) << "two changes on one object, one notification";
    EXPECT_EQ(child.GetInstanceID(), targets[0].ReadObjectReference());
    s_Notified.clear();
    WriteObjectReferenceTargets(targets, ids, 2, record);
    EXPECT_TRUE(s_Notified.empty()) << "nothing changed";

    // An ID that names nothing writes null.
    EXPECT_TRUE(targets[0].WriteObjectReference(0x7FFFFF00));
    EXPECT_EQ(0, targets[0].ReadObjectReference());
    // A destroyed object reads as 0.
    EXPECT_TRUE(targets[0].WriteObjectReference(child.GetInstanceID()));
    DestroyObjectHighLevel(&child.GetGameObject());
    EXPECT_EQ(0, targets[0].ReadObjectReference());
}

TEST(CurveTarget, EvaluatorDrivesManagedFields)
{
    ScriptWorld w;
    ASSERT_TRUE(w.Ready());
    AnimationClip* clip = ProduceObject<AnimationClip>();
    AnimationCurve constant;
    constant.AddKey(Keyframe(0.5f, 3.5f));
    AnimationCurve ramp;
    ramp.AddKey(Keyframe(0.0f, 0.0f));
    ramp.AddKey(Keyframe(1.0f, 1.0f));
    clip->AddFloatCurve(constant, "", TypeOf<MonoBehaviour>(), "speed");
    clip->AddFloatCurve(ramp, "", TypeOf<MonoBehaviour>(), "visible");
    clip->AddFloatCurve(ramp, "", TypeOf<MonoBehaviour>(), "gains.low");
    clip->AddFloatCurve(ramp, "", TypeOf<MonoBehaviour>(), "count");
    clip->AddFloatCurve(ramp, "", TypeOf<MonoBehaviour>(), "nothing.here");
    IAnimation& animation = *GetIAnimation();
    ScriptingObjectPtr instance = w.animated->GetScriptingHandle().Resolve();
    AnimatedPropertyEvaluator* evaluator = animation.CreateAnimatedPropertyEvaluator(clip, instance);
    ASSERT_NE(nullptr, evaluator);
    EXPECT_EQ(3u, evaluator->GetEntryCount()) << "the int field and the unknown path are left out";
    for (double time : {-4.0, 0.0, 0.25, 9.0})
    {
        evaluator->Evaluate(w.animated->GetScriptingHandle().Resolve(), time);
        EXPECT_EQ(3.5f, w.ManagedFloat(w.animated, "speed")) << "a single key holds at " << time;
    }
    evaluator->Evaluate(w.animated->GetScriptingHandle().Resolve(), 0.5);
    CurveTarget low;
    ASSERT_NE(nullptr, w.Bind("Animated", "gains.low", low));
    EXPECT_NEAR(0.5f, low.ReadFloat(), 1e-5f);
    CurveTarget visible;
    ASSERT_NE(nullptr, w.Bind("Animated", "visible", visible));
    EXPECT_EQ(1.0f, visible.ReadFloat());
    animation.DestroyAnimatedPropertyEvaluator(evaluator);
    EXPECT_EQ(nullptr, animation.CreateAnimatedPropertyEvaluator(nullptr, instance));
    DestroySingleObject(clip);
}

TEST(ScriptPropertyTables, TablesAreBuiltOnceAndFlushedOnReload)
{
    ScriptWorld w;
    ASSERT_TRUE(w.Ready());
    GlobalCallbacks::Get().scriptClassesChanged.Invoke();
    EXPECT_TRUE(w.registry->scriptTables.empty());
    CurveTarget first, second;
    ASSERT_NE(nullptr, w.Bind("Animated", "speed", first));
    ASSERT_NE(nullptr, w.Bind("Animated", "count", second));
    EXPECT_EQ(1u, w.registry->scriptTables.size()) << "one table per script class";

    // Script classes change: the tables go, and the next binding reads the new class's layout.
    GlobalCallbacks::Get().scriptClassesChanged.Invoke();
    EXPECT_TRUE(w.registry->scriptTables.empty());
    Kestu::Component* shifted = AddComponent(*w.hierarchy.root, TypeOf<MonoBehaviour>(), FixtureClass("AnimatedShifted"));
    ASSERT_NE(nullptr, shifted);
    CurveTarget moved;
    ASSERT_NE(nullptr, w.Bind("AnimatedShifted", "speed", moved));
    EXPECT_EQ(1u, w.registry->scriptTables.size());
    EXPECT_EQ(first.managedOffset + 4, moved.managedOffset) << "a float added in front";
    moved.WriteFloat(6.0f);
    EXPECT_EQ(6.0f, w.ManagedFloat(shifted, "speed"));
    EXPECT_EQ(0.0f, w.ManagedFloat(shifted, "inserted"));
}
