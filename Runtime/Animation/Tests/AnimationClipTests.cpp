// The clip asset: building its run-time form from curves, its range, notifications, the curve
// errors, and the clip muscle constant's defaults, deltas and reference pose.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/CurveBindings.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Math/CurveUtilities.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
Keyframe Key(float time, float value, float slope = 0.0f)
{
    Keyframe key(time, value);
    key.inSlope = key.outSlope = slope;
    return key;
}

AnimationCurve Curve(std::vector<Keyframe> keys)
{
    AnimationCurve curve;
    curve.SetKeys(keys.data(), keys.size());
    return curve;
}

AnimationCurveTpl<Vector3f> Vector3Line(Vector3f from, Vector3f to)
{
    AnimationCurveTpl<Vector3f> curve;
    curve.AddKey(KeyframeTpl<Vector3f>(0.0f, from));
    curve.AddKey(KeyframeTpl<Vector3f>(1.0f, to));
    return curve;
}

const TypeRecord* Animator()
{
    return FindOrCreateUnregisteredType(kAnimatorClassID);
}

const TypeRecord* SomeComponentClass()
{
    return FindTypeByName("GameObject");
}

struct ClipScope
{
    ClipScope() { clip = ProduceObject<AnimationClip>(); clip->SetName("C"); }
    ~ClipScope() { DestroySingleObject(clip); }
    AnimationClip* operator->() { return clip; }
    AnimationClip* clip;
};

std::vector<std::string>& Received()
{
    static std::vector<std::string> s_Received;
    return s_Received;
}

void RecordMessage(Object* receiver, int32_t messageIndex, MessageData*)
{
    Received().push_back(std::string(GetMessageIdentifierByIndex(messageIndex)->name) + " " + receiver->GetName());
}
} // namespace

TEST(AnimationClipAsset, EmptyClipAndDefaultForm)
{
    ClipScope clip;
    float begin, end;
    clip->GetRange(begin, end);
    EXPECT_EQ(0.0f, begin);
    EXPECT_EQ(1.0f, end);
    clip->EnsureMuscleClip();
    EXPECT_EQ(nullptr, clip->GetMuscleClip());
    EXPECT_EQ(0u, clip->GetMuscleClipSize());
    EXPECT_EQ(1.0f, clip->GetDuration());
    EXPECT_FALSE(clip->IsLooping());
    EXPECT_EQ(0.0f, clip->GetAverageAngularSpeed());
    EXPECT_EQ(0.0f, clip->GetApparentSpeed());
    dynamic_array<PPtr<AnimationClip>> clips;
    clip->CollectAnimationClips(clips);
    ASSERT_EQ(1u, clips.size());
    EXPECT_EQ(clip->GetInstanceID(), clips[0].GetInstanceID());

    ClipScope withEvents;
    AnimationEvent event;
    event.time = 0.5f;
    withEvents->AddEvent(event);
    withEvents->BuildMuscleClip();
    ASSERT_NE(nullptr, withEvents->GetMuscleClip());
    EXPECT_GT(withEvents->GetMuscleClipSize(), 2400u);

    ClipScope legacy;
    legacy->AddFloatCurve(Curve({Key(0, 0), Key(1, 1)}), "", SomeComponentClass(), "m_Value");
    legacy->SetLegacy(true);
    legacy->BuildMuscleClip();
    EXPECT_EQ(nullptr, legacy->GetRuntimeForm()) << "a legacy clip is never built";
}

TEST(AnimationClipAsset, RangeOfObjectCurves)
{
    ClipScope clip;
    const PPtrKeyframe keys[] = {{0.0f, PPtr<Object>(1)}, {2.0f, PPtr<Object>(2)}};
    clip->AddPPtrCurve(keys, 2, "", SomeComponentClass(), "m_Sprite");
    clip->SetSampleRate(60.0f);
    float begin, end;
    clip->GetRange(begin, end);
    EXPECT_EQ(0.0f, begin);
    EXPECT_EQ(2.0f + 1.0f / 60.0f, end);
}

TEST(AnimationClipAsset, Notifications)
{
    // The messages are numbered as at engine start.
    if (kOnDidModifyMotion.messageIndex < 0)
        GetMessageHandler().Initialize(TypeOf<Object>());
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(TypeOf<AnimationClip>(), kOnDidModifyMotion, &RecordMessage, nullptr);
    handler.RegisterMessageCallback(TypeOf<AnimationClip>(), kOnDidDeleteMotion, &RecordMessage, nullptr);
    handler.ResolveCallbacks();
    ClipScope clip;
    ClipScope user;
    user->SetName("User");
    clip->AddUser(user->GetUsers());
    Received().clear();
    clip->SetName("C");
    EXPECT_TRUE(Received().empty()) << "the same name sends nothing";
    clip->SetName("D");
    EXPECT_EQ(std::vector<std::string>{"OnDidModifyMotion User"}, Received());
    Received().clear();
    clip->ClipWasModified();
    EXPECT_EQ(std::vector<std::string>{"OnDidModifyMotion User"}, Received());
    // The lists are linked both ways: the user (a clip here) going away tells the clip too.
    DestroySingleObject(user.clip);
    user.clip = ProduceObject<AnimationClip>();
    Received().clear();
    clip->SetName("E");
    EXPECT_TRUE(Received().empty()) << "a user gone is skipped";

    AnimationClip* deleted = ProduceObject<AnimationClip>();
    user->SetName("Second");
    deleted->AddUser(user->GetUsers());
    DestroySingleObject(deleted);
    EXPECT_EQ(std::vector<std::string>{"OnDidDeleteMotion Second"}, Received());
}

TEST(AnimationClipAsset, RootAndMotionFlags)
{
    struct Case
    {
        const char* attribute;
        bool motion;
    } const cases[] = {{"MotionT.y", true}, {"RootT.y", false}};
    for (const Case& c : cases)
    {
        ClipScope clip;
        clip->AddFloatCurve(Curve({Key(0, 0), Key(1, 1)}), "", Animator(), c.attribute);
        clip->BuildMuscleClip();
        EXPECT_EQ(c.motion, clip->HasMotionFloatCurves()) << c.attribute;
    }
    ClipScope position;
    position->AddPositionCurve(Vector3Line(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), "");
    position->BuildMuscleClip();
    EXPECT_TRUE(position->HasGenericRootTransform());
    ClipScope scale;
    scale->AddScaleCurve(Vector3Line(Vector3f(1, 1, 1), Vector3f(2, 2, 2)), "");
    scale->BuildMuscleClip();
    EXPECT_FALSE(scale->HasGenericRootTransform());
}

TEST(AnimationClipAsset, CurvesWithoutAClass)
{
    struct Case
    {
        bool objectCurve;
        const char* path;
        const char* text;
    } const cases[] = {
        {false, "Child", "Can't use curve 'x' (Child) in clip 'C', because curve type is invalid."},
        {false, "", "Can't use curve 'x' in clip 'C', because curve type is invalid."},
        {true, "Child", "Can't use curve 'x' (Child) in clip 'C', because curve type is invalid."},
        {true, "", "Can't use curve 'x'  in clip 'C', because curve type is invalid."},
    };
    for (const Case& c : cases)
    {
        ClipScope clip;
        const PPtrKeyframe keys[] = {{0.0f, PPtr<Object>(1)}};
        if (c.objectCurve)
            clip->AddPPtrCurve(keys, 1, c.path, nullptr, "x");
        else
            clip->AddFloatCurve(Curve({Key(0, 0), Key(1, 1)}), c.path, nullptr, "x");
        LogCollector log(LogCollector::kQuietConsole);
        clip->BuildMuscleClip();
        EXPECT_EQ(std::vector<std::string>{c.text}, log.Messages());
        EXPECT_EQ(std::vector<int32_t>{kLogModeError}, log.Modes());
        EXPECT_EQ(std::vector<int32_t>{clip->GetInstanceID()}, log.InstanceIDs());
        EXPECT_EQ(0u, clip->GetMuscleClipSize());
    }
}

TEST(AnimationClipAsset, WeightedCurvesAreBakedToFrames)
{
    AnimationCurve weighted = Curve({Key(0, 0), Key(1, 1)});
    weighted.m_Curve[0].weightedMode = kKeyframeWeightedOut;
    weighted.m_Curve[0].outWeight = 0.8f;
    weighted.m_Curve[1].weightedMode = kKeyframeWeightedIn;
    weighted.m_Curve[1].inWeight = 0.1f;
    ASSERT_TRUE(weighted.IsWeighted());
    ClipScope clip;
    clip->SetSampleRate(10.0f);
    clip->AddFloatCurve(weighted, "", SomeComponentClass(), "m_Value");
    clip->BuildMuscleClip();
    const sorvel::ClipMuscleConstant* constant = clip->GetMuscleClip();
    ASSERT_NE(nullptr, constant);
    sorvel::memory::HeapAllocator heap(MemLabelIdentifier::Animation);
    sorvel::ClipMemory* memory = sorvel::CreateClipMemory(*constant->m_Clip, heap);
    sorvel::ClipOutput* output = sorvel::CreateClipOutput(*constant->m_Clip, heap);
    for (int frame = 0; frame <= 10; ++frame)
    {
        const float t = float(frame) / 10.0f;
        sorvel::EvaluateClip(*constant->m_Clip, t, *memory, *output);
        EXPECT_NEAR(weighted.EvaluateWithoutCache(t), output->m_Values[0], 1e-5f) << t;
    }
    sorvel::DestroyClipMemory(memory, heap);
    sorvel::DestroyClipOutput(output, heap);
}

TEST(ClipMuscleConstant, Defaults)
{
    const sorvel::ClipMuscleConstant constant;
    EXPECT_EQ(0.0f, constant.m_StartTime);
    EXPECT_EQ(1.0f, constant.m_StopTime);
    EXPECT_TRUE(constant.m_StartAtOrigin);
    EXPECT_TRUE(constant.m_KeepOriginalPositionY);
    EXPECT_FALSE(constant.m_LoopTime);
    for (int32_t index : constant.m_IndexArray)
        EXPECT_EQ(-1, index);
    EXPECT_EQ(0u, constant.m_ValueArrayCount);
    EXPECT_EQ(1.0f, constant.m_StartX.q.w);
    EXPECT_EQ(1.0f, constant.m_StartX.s.x);
}

TEST(ClipMuscleConstant, StartAndStopDeltas)
{
    ClipScope clip;
    clip->AddPositionCurve(Vector3Line(Vector3f(1, 2, 3), Vector3f(5, 6, 7)), "A");
    clip->AddFloatCurve(Curve({Key(0, 0, 2.0f), Key(2, 4, 2.0f)}), "", SomeComponentClass(), "m_Value");
    clip->GetSettings().m_StartTime = 0.0f;
    clip->GetSettings().m_StopTime = 0.5f;
    clip->BuildMuscleClip();
    const sorvel::ClipMuscleConstant* constant = clip->GetMuscleClip();
    ASSERT_NE(nullptr, constant);
    ASSERT_EQ(4u, constant->m_ValueArrayCount);
    // Position: flat keys 0 -> 1 (smoothstep), at 0.5 the midpoint; the float is the line 2t.
    const float start[] = {1, 2, 3, 0};
    const float stop[] = {3, 4, 5, 1};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(start[i], constant->m_ValueArrayDelta[i].m_Start, 1e-5f) << i;
        EXPECT_NEAR(stop[i], constant->m_ValueArrayDelta[i].m_Stop, 1e-5f) << i;
    }
    EXPECT_EQ(0.5f, clip->GetDuration());
}

TEST(ClipMuscleConstant, ReferencePoseQuaternionToEuler)
{
    ClipScope reference;
    AnimationCurveTpl<Quaternionf> rotation;
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.0f, 0.0f, 0.70710677f, 0.70710677f)));
    rotation.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    reference->AddRotationCurve(rotation, "Arm");
    ClipScope clip;
    AnimationCurveTpl<Vector3f> euler = Vector3Line(Vector3f(0, 0, 0), Vector3f(0, 0, 45));
    euler.m_RotationOrder = kOrderZXY;
    clip->AddEulerCurve(euler, "Arm");
    clip->GetSettings().m_HasReferencePose = true;
    clip->GetSettings().m_ReferencePoseClip = PPtr<Object>(reference.clip);
    clip->BuildMuscleClip();
    const sorvel::ClipMuscleConstant* constant = clip->GetMuscleClip();
    ASSERT_NE(nullptr, constant);
    ASSERT_EQ(3u, constant->m_ValueArrayReferencePoseCount);
    EXPECT_NEAR(0.0f, constant->m_ValueArrayReferencePose[0], 1e-3f);
    EXPECT_NEAR(0.0f, constant->m_ValueArrayReferencePose[1], 1e-3f);
    EXPECT_NEAR(90.0f, constant->m_ValueArrayReferencePose[2], 1e-3f);
}

namespace
{
void Put(std::vector<uint8_t>& bytes, const void* value, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(value);
    bytes.insert(bytes.end(), p, p + size);
}
template<class T>
void Put(std::vector<uint8_t>& bytes, T value)
{
    Put(bytes, &value, sizeof(T));
}
} // namespace

TEST(AnimationEventRecord, LayoutFormFromHandLaidBytes)
{
    // time, "Hit" (length, bytes, pad to 4), "" (length 0), PPtr (file 0, path 0), float, int, int.
    std::vector<uint8_t> bytes;
    Put(bytes, 0.5f);
    Put(bytes, int32_t(3));
    Put(bytes, "Hit", 3);
    Put(bytes, uint8_t(0));
    Put(bytes, int32_t(0));
    Put(bytes, int32_t(0));
    Put(bytes, int64_t(0));
    Put(bytes, 2.5f);
    Put(bytes, int32_t(-3));
    Put(bytes, int32_t(7));
    ASSERT_EQ(40u, bytes.size());

    AnimationEvent event;
    std::vector<uint8_t*> blocks(1, bytes.data());
    MemoryCacherReadBlocks cacher(blocks.data(), bytes.size(), bytes.size());
    LayoutBinaryReader reader;
    reader.BeginReading(cacher, 0, bytes.size());
    reader.Transfer(event, "Base");
    reader.EndReading();
    EXPECT_EQ(0.5f, event.time);
    EXPECT_STREQ("Hit", event.functionName.c_str());
    EXPECT_STREQ("", event.data.c_str());
    EXPECT_EQ(0, event.objectReferenceParameter.GetInstanceID());
    EXPECT_EQ(2.5f, event.floatParameter);
    EXPECT_EQ(-3, event.intParameter);
    EXPECT_EQ(7, event.messageOptions);

    // The writer lays out the same bytes.
    BlockMemoryCacheWriter cache(MemLabelIdentifier::TempAlloc);
    LayoutBinaryWriter writer(0);
    writer.BeginWriting(cache);
    writer.Transfer(event, "Base");
    writer.CompleteWriting();
    ASSERT_EQ(bytes.size(), size_t(cache.GetFileLength()));
    EXPECT_EQ(0, std::memcmp(bytes.data(), cache.GetBlocks()[0], bytes.size()));
}

TEST(AnimationEventRecord, TypeTree)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    AnimationEvent event;
    TypeTreeBuilder builder(tree);
    builder.Transfer(event, "Base");
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(std::string(child.Type()) + " " + child.Name());
    EXPECT_EQ((std::vector<std::string>{"float time", "string functionName", "string data", "PPtr<Object> objectReferenceParameter",
                  "float floatParameter", "int intParameter", "int messageOptions"}),
        names);
}

TEST(ClipMuscleConstant, AverageSpeedOfTheRoot)
{
    struct Case
    {
        const char* attribute;
        bool loopBlendXZ;
        float speedZ;
    } const cases[] = {{"RootT.z", false, 1.0f}, {"MotionT.z", false, 1.0f}, {"RootT.z", true, 0.0f}};
    for (const Case& c : cases)
    {
        ClipScope clip;
        clip->AddFloatCurve(Curve({Key(0, 0, 1.0f), Key(1, 1, 1.0f)}), "", Animator(), c.attribute);
        clip->GetSettings().m_LoopBlendPositionXZ = c.loopBlendXZ;
        clip->BuildMuscleClip();
        ASSERT_NE(nullptr, clip->GetMuscleClip()) << c.attribute;
        const Vector3f speed = clip->GetAverageSpeed();
        EXPECT_NEAR(0.0f, speed.x, 1e-5f) << c.attribute;
        EXPECT_NEAR(c.speedZ, speed.z, 1e-4f) << c.attribute;
        EXPECT_NEAR(0.0f, clip->GetAverageAngularSpeed(), 1e-5f) << c.attribute;
        EXPECT_NEAR(c.speedZ, clip->GetApparentSpeed(), 1e-4f) << c.attribute;
        EXPECT_FALSE(clip->IsHumanMotion()) << "root curves alone are not humanoid";
    }
    // Turning 0.5 radians per second about y (root rotation curves).
    ClipScope turning;
    AnimationCurve qy, qw;
    for (int i = 0; i <= 20; ++i)
    {
        const float t = float(i) / 20.0f;
        qy.AddKey(Keyframe(t, std::sin(0.25f * t)));
        qw.AddKey(Keyframe(t, std::cos(0.25f * t)));
    }
    turning->AddFloatCurve(qy, "", Animator(), "RootQ.y");
    turning->AddFloatCurve(qw, "", Animator(), "RootQ.w");
    turning->BuildMuscleClip();
    EXPECT_NEAR(0.5f, turning->GetAverageAngularSpeed(), 1e-3f);
}

TEST(ClipMuscleConstant, ReferencePoseEulerToQuaternionAndFloats)
{
    ClipScope reference;
    AnimationCurveTpl<Vector3f> euler = Vector3Line(Vector3f(0, 0, 90), Vector3f(0, 0, 0));
    euler.m_RotationOrder = kOrderZXY;
    reference->AddEulerCurve(euler, "Arm");
    reference->AddFloatCurve(Curve({Key(0, 7), Key(1, 8)}), "", SomeComponentClass(), "m_Value");
    reference->AddFloatCurve(Curve({Key(0, 9), Key(1, 9.5f)}), "", SomeComponentClass(), "m_Other");
    ClipScope clip;
    AnimationCurveTpl<Quaternionf> rotation;
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    rotation.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0.6f, 0, 0.8f)));
    clip->AddRotationCurve(rotation, "Arm");
    clip->AddFloatCurve(Curve({Key(0, 1), Key(1, 2)}), "", SomeComponentClass(), "m_Value");
    clip->AddFloatCurve(Curve({Key(0, 1), Key(1, 2)}), "", SomeComponentClass(), "m_Mine");
    clip->GetSettings().m_HasReferencePose = true;
    clip->GetSettings().m_ReferencePoseClip = PPtr<Object>(reference.clip);
    clip->BuildMuscleClip();
    const sorvel::ClipMuscleConstant* constant = clip->GetMuscleClip();
    ASSERT_NE(nullptr, constant);
    ASSERT_EQ(6u, constant->m_ValueArrayReferencePoseCount);
    const float expected[] = {0.0f, 0.0f, 0.70710677f, 0.70710677f, 7.0f, 0.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(expected[i], constant->m_ValueArrayReferencePose[i], 1e-4f) << i << ": values only one clip animates stay 0";
}
