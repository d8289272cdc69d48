// Hierarchies of game objects and hand-laid animation sets for the binding and write-back tests.
#pragma once
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/CurveBindings.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

namespace bindingtest
{
// A root game object with a transform; destroyed with its children at the end.
struct TestHierarchy
{
    TestHierarchy()
    {
        static const char* const kTransform[] = {"Transform", nullptr};
        root = CreateGameObjectWithComponents("Root", kTransform);
    }
    ~TestHierarchy()
    {
        if (root != nullptr)
            DestroyObjectHighLevel(root);
    }
    Transform& Add(const char* name, Transform& parent)
    {
        static const char* const kTransform[] = {"Transform", nullptr};
        GameObject* go = CreateGameObjectWithComponents(name, kTransform);
        Transform& transform = *go->QueryComponent<Transform>();
        transform.SetParent(&parent);
        return transform;
    }
    Transform& Root() { return *root->QueryComponent<Transform>(); }
    GameObject* root;
};

// An animation set laid out as the engine lays one out: floats, ints, object references, then
// the transforms, each transform value at the ordinal of its kind.
struct TestSet
{
    explicit TestSet(RuntimeBaseAllocator& a) : allocator(a) {}
    ~TestSet() { sorvel::DestroyValueArrayConstant(table.m_ValuesConstant, allocator); }

    void AddTransform(const char* path, uint32_t attribute) { transforms.push_back(TransformBinding{CRC32OfText(path), attribute}); }
    void AddFloat(const GenericBinding& binding) { floats.push_back(binding); }

    const AnimationSetBindings& Finish(uint32_t animatedTransforms)
    {
        const size_t count = floats.size() + ints.size() + references.size() + transforms.size();
        table.m_ValuesConstant = sorvel::CreateValueArrayConstant(sorvel::kUnsetValueType, uint32_t(count), allocator);
        sorvel::ValueConstant* values = table.m_ValuesConstant->m_ValueArray.Get();
        uint32_t at = 0;
        for (size_t i = 0; i < floats.size(); ++i)
            values[at++] = sorvel::ValueConstant{floats[i].attribute, sorvel::kFloatValueType, uint32_t(i)};
        for (size_t i = 0; i < ints.size(); ++i)
            values[at++] = sorvel::ValueConstant{ints[i].attribute, sorvel::kIntValueType, uint32_t(i)};
        for (size_t i = 0; i < references.size(); ++i)
            values[at++] = sorvel::ValueConstant{references[i].attribute, sorvel::kIntValueType, uint32_t(ints.size() + i)};
        uint32_t ordinals[3] = {};
        for (const TransformBinding& t : transforms)
        {
            const int section = t.attribute == kBindTransformPosition ? 0 : t.attribute == kBindTransformScale ? 2 : 1;
            const uint32_t kinds[3] = {sorvel::kPositionValueType, sorvel::kQuaternionValueType, sorvel::kScaleValueType};
            values[at++] = sorvel::ValueConstant{t.path, kinds[section], ordinals[section]++};
        }
        set = AnimationSetBindings{};
        set.floatBindingCount = floats.size();
        set.floatBindings = floats.data();
        set.intBindingCount = ints.size();
        set.intBindings = ints.data();
        set.objectReferenceBindingCount = references.size();
        set.objectReferenceBindings = references.data();
        set.animatedTransformCount = animatedTransforms;
        set.transformBindingCount = transforms.size();
        set.transformBindings = transforms.data();
        set.constantValueCount = constants.size();
        set.constantValues = constants.data();
        set.motionSet = &table;
        return set;
    }

    RuntimeBaseAllocator& allocator;
    std::vector<TransformBinding> transforms;
    std::vector<GenericBinding> floats, ints, references;
    std::vector<float> constants;
    sorvel::MotionSetTable table{};
    AnimationSetBindings set{};
};

// Bindings from a build, destroyed at the end.
struct BuiltBindings
{
    BuiltBindings(RuntimeBaseAllocator& a, AnimatorGenericBindings* b) : allocator(a), bindings(b) {}
    ~BuiltBindings() { DestroyGenericBindings(bindings, allocator); }
    AnimatorGenericBindings* operator->() const { return bindings; }
    RuntimeBaseAllocator& allocator;
    AnimatorGenericBindings* bindings;
};
} // namespace bindingtest
