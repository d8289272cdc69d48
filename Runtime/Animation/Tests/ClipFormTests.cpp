// The clip's stored forms: its layout round trips (compressed or not), data of older versions
// written by the builder from records of their shapes, compressed rotation curves as the clip
// writes and reads them, the damaged records that must never reach the run-time form, and the
// order in which its object references are visited.
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Sorvel/Blob.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using namespace transfertest;

namespace
{
struct FormClip
{
    explicit FormClip(const char* name = "C") { clip = ProduceObject<AnimationClip>(); clip->SetName(name); }
    ~FormClip() { DestroySingleObject(clip); }
    AnimationClip* operator->() { return clip; }
    AnimationClip* clip;
};

AnimationCurveTpl<Quaternionf> RotationCurve(std::vector<float> times)
{
    AnimationCurveTpl<Quaternionf> curve;
    for (float t : times)
        curve.m_Curve.push_back(KeyframeTpl<Quaternionf>(t, Quaternionf()));
    return curve;
}

// A clip of an older version: the name, the animation type (optional), a compression flag under
// its former name, and the float curves.
template<int kVersion, bool kWithType>
struct OlderClip
{
    basic_string m_Name = basic_string("Old");
    int32_t m_AnimationType = 2;
    bool m_UseCompression = true;
    dynamic_array<AnimationClip::FloatCurve> m_FloatCurves;

    static const char* GetTypeString() { return "AnimationClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        TRANSFER(m_Name);
        transfer.Align();
        if (kWithType)
            TRANSFER(m_AnimationType);
        TRANSFER(m_UseCompression);
        transfer.Align();
        TRANSFER(m_FloatCurves);
        transfer.Align();
    }
};

// A binding of version 1: the class as "classID" ("Type*").
struct BindingV1
{
    uint32_t path = 1, attribute = 2;
    PPtr<Object> script;
    int32_t classID = 95;
    uint8_t customType = 8, isPPtrCurve = 0;

    static const char* GetTypeString() { return "GenericBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(path);
        TRANSFER(attribute);
        TRANSFER(script);
        transfer.TransferWithTypeString(classID, "classID", "Type*");
        TRANSFER(customType);
        TRANSFER(isPPtrCurve);
        transfer.Align();
    }
};

AnimationClip::FloatCurve NamedFloatCurve(const char* attribute, const TypeRecord* type)
{
    AnimationClip::FloatCurve curve;
    curve.attribute = attribute;
    curve.classType = type;
    curve.curve.AddKey(Keyframe(0.0f, 1.0f));
    return curve;
}

template<class Stored>
void ReadOlder(Stored& stored, AnimationClip& clip)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteWithTree(stored, tree);
    ReadTolerant(tree, bytes, clip);
}

const char* const kNegativeTimeMessage = "Animation Clip C contains negative time keys. This may cause your animation to look wrong, as negative "
                                         "time keys are not supported in compressed animation clips!";
} // namespace

TEST(CompressedRotationCurve, NegativeTimeMessageOncePerClip)
{
    struct Case
    {
        std::vector<float> firstTimes; // the first key of each curve
        int messages;
    };
    const Case cases[] = {
        {{-0.5f, -1.0f}, 1},
        {{0.0f, -0.00001f}, 0}, // not below the tolerance
        {{0.0f, -0.5f}, 1},
    };
    for (const Case& c : cases)
    {
        FormClip clip;
        for (float t : c.firstTimes)
            clip->AddRotationCurve(RotationCurve({t, 0.5f}), "a");
        dynamic_array<CompressedAnimationCurve> records;
        LogCollector log(LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce);
        clip->CompressRotationCurves(records);
        EXPECT_EQ(c.firstTimes.size(), records.size());
        EXPECT_EQ(std::vector<std::string>(size_t(c.messages), kNegativeTimeMessage), log.Messages());
        if (c.messages != 0)
        {
            EXPECT_EQ(kLogModeLog, log.Modes()[0]);
            EXPECT_EQ(clip->GetInstanceID(), log.InstanceIDs()[0]);
        }
    }
}

TEST(CompressedRotationCurve, ClipRoundTrip)
{
    FormClip clip;
    clip->AddRotationCurve(RotationCurve({0, 0.5f, 1}), "Hips");
    clip->AddRotationCurve(RotationCurve({0.25f}), "Hips/Spine");
    dynamic_array<CompressedAnimationCurve> records;
    clip->CompressRotationCurves(records);

    FormClip read;
    read->DecompressRotationCurves(records);
    ASSERT_EQ(2u, read->GetRotationCurves().size());
    EXPECT_STREQ("Hips", read->GetRotationCurves()[0].path.c_str());
    EXPECT_EQ(3, read->GetRotationCurves()[0].curve.GetKeyCount());
    EXPECT_STREQ("Hips/Spine", read->GetRotationCurves()[1].path.c_str());
    EXPECT_EQ(0.25f, read->GetRotationCurves()[1].curve.GetKey(0).time);

    read->DecompressRotationCurves(dynamic_array<CompressedAnimationCurve>());
    EXPECT_TRUE(read->GetRotationCurves().empty());
}

TEST(ClipValidation, DamagedCompressedRecordsAreDropped)
{
    struct Case
    {
        const char* name;
        std::function<void(CompressedAnimationCurve&)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"integer bit size above 32", [](CompressedAnimationCurve& r) { r.m_Times.m_BitSize = 33; }, "its key times are damaged"},
        {"times data too short", [](CompressedAnimationCurve& r) { r.m_Times.m_Data.pop_back(); }, "its key times are damaged"},
        {"float bit size above 24", [](CompressedAnimationCurve& r) { r.m_Slopes.m_BitSize = 25; }, "its key slopes do not match its key times"},
        {"slopes data too short", [](CompressedAnimationCurve& r) { r.m_Slopes.m_Data.pop_back(); }, "its key slopes do not match its key times"},
        {"slopes neither 4n nor 8n", [](CompressedAnimationCurve& r) { r.m_Slopes.m_NumItems = 12; }, "its key slopes do not match its key times"},
        {"values other than one per key", [](CompressedAnimationCurve& r) { r.m_Values.m_NumItems = 3; }, "its key values do not match its key times"},
        {"values data too short", [](CompressedAnimationCurve& r) { r.m_Values.m_Data.pop_back(); }, "its key values do not match its key times"},
        {"time deltas wrapping past 2^32",
            [](CompressedAnimationCurve& r) {
                const uint32_t deltas[] = {0xFFFFFFF0u, 0x20u};
                r.m_Times.PackInts(deltas, 2);
            },
            "its key times run backwards"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FormClip source;
        AnimationCurveTpl<Quaternionf> slopes = RotationCurve({0, 1});
        slopes.m_Curve[0].outSlope = Quaternionf(1, 2, 3, 4); // in and out differ: 8 slopes per key
        source->AddRotationCurve(slopes, "bad");
        source->AddRotationCurve(RotationCurve({0, 1}), "good");
        dynamic_array<CompressedAnimationCurve> records;
        source->CompressRotationCurves(records);
        c.damage(records[0]);

        FormClip clip;
        LogCollector log(LogCollector::kQuietConsole);
        clip->DecompressRotationCurves(records);
        EXPECT_EQ(std::vector<std::string>{std::string("Animation Clip C: the compressed rotation curve 'bad' is dropped because ") + c.reason + "."},
            log.Messages());
        EXPECT_EQ(std::vector<int32_t>{kLogModeError}, log.Modes());
        ASSERT_EQ(1u, clip->GetRotationCurves().size());
        EXPECT_STREQ("good", clip->GetRotationCurves()[0].path.c_str());
    }
}

TEST(ClipValidation, MergedCompressedKeysAreReportedOnce)
{
    FormClip source;
    source->AddRotationCurve(RotationCurve({0, 0.001f, 1}), "a");
    source->AddRotationCurve(RotationCurve({0, 0.002f, 1}), "b");
    dynamic_array<CompressedAnimationCurve> records;
    source->CompressRotationCurves(records);
    FormClip clip;
    LogCollector log(LogCollector::kQuietConsole);
    clip->DecompressRotationCurves(records);
    EXPECT_EQ(std::vector<std::string>{"Animation Clip C: 2 compressed rotation keys less than 0.01 s apart were merged into the keys after them."},
        log.Messages());
    EXPECT_EQ(2, clip->GetRotationCurves()[1].curve.GetKeyCount());
}

TEST(ClipForm, CompressedRoundTrips)
{
    struct Case
    {
        const char* name;
        int rotationCurves;
        uint32_t flags;
        int readBack; // rotation curves after reading into a clip that has one already
    };
    const Case cases[] = {
        {"compressed, no rotation curves", 0, 0, 0},
        {"compressed, two rotation curves", 2, 0, 2},
        {"records left out by the option", 2, kTransferNoCompressedRotationCurves, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FormClip source;
        source->SetCompressed(true);
        for (int i = 0; i < c.rotationCurves; ++i)
            source->AddRotationCurve(RotationCurve({0, 0.5f, 1}), "Hips");
        source->BuildMuscleClip();
        const Bytes bytes = Write(*source.clip, c.flags);

        FormClip read("R");
        read->AddRotationCurve(RotationCurve({0, 2}), "Kept");
        EXPECT_EQ(bytes.size(), ReadLayout(bytes, *read.clip, c.flags));
        EXPECT_TRUE(read->IsCompressed());
        ASSERT_EQ(size_t(c.readBack), read->GetRotationCurves().size());
        if (c.flags != 0)
            EXPECT_STREQ("Kept", read->GetRotationCurves()[0].path.c_str());
        else if (c.readBack != 0)
            EXPECT_EQ(0.5f, read->GetRotationCurves()[1].curve.GetKey(1).time);
        EXPECT_EQ(source->GetMuscleClipSize(), read->GetMuscleClipSize());
    }

    // The tree lists both rotation lists unless the option leaves the records out.
    FormClip clip;
    clip->SetCompressed(true);
    for (uint32_t flags : {0u, kTransferNoCompressedRotationCurves})
    {
        TypeTree tree(MemLabelIdentifier::TypeTree);
        BuildTree(*clip.clip, tree, flags);
        EXPECT_FALSE(FindChild(tree.Root(), "m_RotationCurves").IsNull());
        EXPECT_EQ(flags != 0, FindChild(tree.Root(), "m_CompressedRotationCurves").IsNull());
    }
}

TEST(ClipForm, PlainRoundTripKeepsEveryList)
{
    FormClip source;
    source->AddRotationCurve(RotationCurve({0, 1}), "a");
    AnimationCurveTpl<Vector3f> line;
    line.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1, 2, 3)));
    line.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(4, 5, 6)));
    source->AddPositionCurve(line, "a");
    source->AddFloatCurve(NamedFloatCurve("m_Alpha", FindTypeByName("GameObject")).curve, "b", FindTypeByName("GameObject"), "m_Alpha");
    AnimationEvent event;
    event.time = 0.25f;
    event.functionName = "Hit";
    source->AddEvent(event);
    source->BuildMuscleClip();
    ASSERT_NE(0u, source->GetMuscleClipSize());
    const Bytes bytes = Write(*source.clip);

    FormClip read("R");
    EXPECT_EQ(bytes.size(), ReadLayout(bytes, *read.clip));
    EXPECT_STREQ("C", read->GetName());
    EXPECT_EQ(1u, read->GetRotationCurves().size());
    EXPECT_EQ(source->GetGenericBindings().size(), read->GetGenericBindings().size());
    ASSERT_EQ(1u, read->GetEvents().size());
    EXPECT_STREQ("Hit", read->GetEvents()[0].functionName.c_str());
    ASSERT_NE(nullptr, read->GetMuscleClip());
    EXPECT_EQ(source->GetMuscleClip()->m_ValueArrayCount, read->GetMuscleClip()->m_ValueArrayCount);
    EXPECT_EQ(GetClipCurveCount(*source->GetMuscleClip()), GetClipCurveCount(*read->GetMuscleClip()));
    // Written again, the same bytes.
    EXPECT_EQ(bytes, Write(*read.clip));
}

TEST(ClipForm, ClassOfNoneWritesMinusOne)
{
    AnimationClip::FloatCurve curve = NamedFloatCurve("m_Alpha", nullptr);
    curve.curve.m_Curve.clear();
    const Bytes bytes = Write(curve);
    // curve (count 0, three modes), attribute "m_Alpha" (4 + 7 + 1 pad), path "" (4), classID.
    ASSERT_GE(bytes.size(), 36u);
    EXPECT_EQ(-1, Load<int32_t>(bytes, 32));
    AnimationClip::FloatCurve read = NamedFloatCurve("x", FindTypeByName("GameObject"));
    ReadLayout(bytes, read);
    EXPECT_EQ(nullptr, read.classType);
    EXPECT_STREQ("m_Alpha", read.attribute.c_str());
}

TEST(ClipForm, OlderVersions)
{
    const TypeRecord* animator = FindOrCreateUnregisteredType(kAnimatorClassID);
    const TypeRecord* other = FindTypeByName("GameObject");
    {
        // Version 5 without an animation type: legacy; with type 2: not legacy.
        OlderClip<5, false> without;
        FormClip a;
        ReadOlder(without, *a.clip);
        EXPECT_TRUE(a->IsLegacy());
        OlderClip<5, true> with;
        FormClip b;
        ReadOlder(with, *b.clip);
        EXPECT_FALSE(b->IsLegacy());
        // The former name of the compression flag.
        EXPECT_TRUE(b->IsCompressed());
    }
    {
        // Version 4: generic root-motion curves on the animator take the root's names.
        OlderClip<4, true> stored;
        stored.m_FloatCurves.push_back(NamedFloatCurve("MotionT.x", animator));
        stored.m_FloatCurves.push_back(NamedFloatCurve("MotionQ.w", animator));
        stored.m_FloatCurves.push_back(NamedFloatCurve("MotionT.x", other));
        FormClip clip;
        ReadOlder(stored, *clip.clip);
        std::vector<std::string> attributes;
        for (const AnimationClip::FloatCurve& curve : clip->GetFloatCurves())
            attributes.push_back(curve.attribute.c_str());
        EXPECT_EQ((std::vector<std::string>{"RootT.x", "RootQ.w", "MotionT.x"}), attributes);

        OlderClip<6, true> current;
        current.m_FloatCurves.push_back(NamedFloatCurve("MotionT.x", animator));
        FormClip kept;
        ReadOlder(current, *kept.clip);
        EXPECT_STREQ("MotionT.x", kept->GetFloatCurves()[0].attribute.c_str());
    }
    {
        // A version 1 binding's class becomes its type ID; -1 stays none.
        Holder<dynamic_array<BindingV1>> stored;
        stored.value.resize_initialized(2);
        stored.value[1].classID = -1;
        TypeTree tree(MemLabelIdentifier::TypeTree);
        const Bytes bytes = WriteWithTree(stored, tree);
        Holder<dynamic_array<GenericBinding>> read;
        ReadTolerant(tree, bytes, read);
        ASSERT_EQ(2u, read.value.size());
        EXPECT_EQ(95, read.value[0].typeID);
        EXPECT_EQ(8, read.value[0].customType);
        EXPECT_EQ(2u, read.value[0].attribute);
        EXPECT_EQ(-1, read.value[1].typeID);
        EXPECT_EQ(0x12345678, read.tail);
    }
}

TEST(ClipValidation, StoredRunTimeFormSizeIsCapped)
{
    // A size of 0xFFFFFFFF in a small object reserves nothing, and the form is dropped.
    FormClip source;
    source->AddRotationCurve(RotationCurve({0, 1}), "a");
    source->BuildMuscleClip();
    Bytes bytes = Write(*source.clip);
    // The size follows the six zero floats of the bounds.
    const uint32_t size = source->GetMuscleClipSize();
    size_t at = 0;
    for (size_t i = 24; i + 4 <= bytes.size() && at == 0; i += 4)
    {
        bool zeroBounds = true;
        for (size_t k = 1; k <= 6; ++k)
            zeroBounds &= Load<uint32_t>(bytes, i - 4 * k) == 0;
        if (zeroBounds && Load<uint32_t>(bytes, i) == size)
            at = i;
    }
    ASSERT_NE(0u, at);
    const uint32_t huge = 0xFFFFFFFFu;
    std::memcpy(bytes.data() + at, &huge, 4);
    ASSERT_LT(bytes.size(), 4096u);
    FormClip read("R");
    LogCollector log(LogCollector::kQuietConsole);
    ReadLayout(bytes, *read.clip);
    EXPECT_EQ(std::vector<std::string>{"The Animation Clip 'C' is damaged and plays nothing: its stored run-time form size is larger than its data "
                                       "allows."},
        log.Messages());
    EXPECT_EQ(0u, read->GetMuscleClipSize());
    EXPECT_EQ(nullptr, read->GetMuscleClip());
    EXPECT_LT(read->GetRuntimeAllocator().GetTotalCapacity(), 64u * 1024u);
}

TEST(ClipValidation, DamagedRunTimeFormsAreDropped)
{
    using Damage = std::function<void(sorvel::ClipMuscleConstant&, dynamic_array<GenericBinding>&)>;
    struct Case
    {
        const char* name;
        Damage damage;
        const char* reason;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"curve index not below the curve count",
            [](sorvel::ClipMuscleConstant& c, dynamic_array<GenericBinding>&) {
                sorvel::StreamedClip& s = c.m_Clip->m_StreamedClip;
                s.data[2] = s.curveCount;
            },
            "a key names a curve beyond the curve count"},
        {"key count past the stream",
            [](sorvel::ClipMuscleConstant& c, dynamic_array<GenericBinding>&) { c.m_Clip->m_StreamedClip.data[1] = 0xFFFFFFFFu; },
            "a key count runs past the key stream"},
        {"no end frame",
            [](sorvel::ClipMuscleConstant& c, dynamic_array<GenericBinding>&) {
                sorvel::StreamedClip& s = c.m_Clip->m_StreamedClip;
                s.data[s.dataSize - 2] = 0; // the last frame's time becomes 0
            },
            "the key stream has no end frame"},
        {"samples other than frames times curves",
            [](sorvel::ClipMuscleConstant& c, dynamic_array<GenericBinding>&) { c.m_Clip->m_DenseClip.m_FrameCount += 1; },
            "its dense table is not frames times curves"},
        {"one frame", [](sorvel::ClipMuscleConstant& c, dynamic_array<GenericBinding>&) { c.m_Clip->m_DenseClip.m_FrameCount = 1; },
            "its dense table is not frames times curves"},
        {"humanoid index beyond the values",
            [](sorvel::ClipMuscleConstant& c, dynamic_array<GenericBinding>&) { c.m_IndexArray[20] = int32_t(c.m_ValueArrayCount); },
            "a humanoid index is beyond its values"},
        {"value deltas short of the values", [](sorvel::ClipMuscleConstant& c, dynamic_array<GenericBinding>&) { c.m_ValueArrayCount -= 1; },
            "its value deltas do not match its values"},
        {"reference pose of another length",
            [](sorvel::ClipMuscleConstant& c, dynamic_array<GenericBinding>&) {
                c.m_ValueArrayReferencePose.Set(c.m_Clip->m_ConstantClip.data.Get());
                c.m_ValueArrayReferencePoseCount = 1;
            },
            "its reference pose does not match its values"},
        {"bindings short of the values", [](sorvel::ClipMuscleConstant&, dynamic_array<GenericBinding>& b) { b.pop_back(); },
            "its bindings do not match its values"},
        {"stop time not finite", [nan](sorvel::ClipMuscleConstant& c, dynamic_array<GenericBinding>&) { c.m_StopTime = nan; },
            "its start or stop time is not finite"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FormClip source;
        source->SetUseHighQualityCurve(false);
        std::vector<Keyframe> regular;
        for (int i = 0; i <= 60; ++i)
            regular.push_back(Keyframe(float(i) / 60.0f, float(i % 5)));
        AnimationCurve dense;
        dense.SetKeys(regular.data(), regular.size());
        AnimationCurve sparse;
        sparse.AddKey(Keyframe(0.0f, 0.0f));
        sparse.AddKey(Keyframe(10.0f, 1.0f));
        AnimationCurve flat;
        flat.AddKey(Keyframe(0.0f, 2.0f));
        const TypeRecord* type = FindTypeByName("GameObject");
        source->AddFloatCurve(dense, "", type, "m_A");
        source->AddFloatCurve(sparse, "", type, "m_B");
        source->AddFloatCurve(flat, "", type, "m_C");
        source->BuildMuscleClip();
        sorvel::ClipMuscleConstant* constant = source->GetMuscleClip();
        ASSERT_NE(nullptr, constant);
        ASSERT_EQ(1u, constant->m_Clip->m_DenseClip.m_CurveCount);
        ASSERT_EQ(1u, constant->m_Clip->m_StreamedClip.curveCount);
        ASSERT_EQ(1u, constant->m_Clip->m_ConstantClip.curveCount);
        {
            // The intact clip reads back with its form.
            const Bytes bytes = Write(*source.clip);
            FormClip read("R");
            LogCollector log(LogCollector::kQuietConsole);
            ReadLayout(bytes, *read.clip);
            EXPECT_TRUE(log.Messages().empty());
            EXPECT_NE(nullptr, read->GetMuscleClip());
        }
        c.damage(*constant, const_cast<dynamic_array<GenericBinding>&>(source->GetGenericBindings()));
        const Bytes bytes = Write(*source.clip);
        FormClip read("R");
        LogCollector log(LogCollector::kQuietConsole);
        ReadLayout(bytes, *read.clip);
        EXPECT_EQ(std::vector<std::string>{std::string("The Animation Clip 'C' is damaged and plays nothing: ") + c.reason + "."}, log.Messages());
        EXPECT_EQ(nullptr, read->GetMuscleClip());
        EXPECT_EQ(0u, read->GetMuscleClipSize());
    }
}

TEST(ClipFormLayout, StreamedSmoothstepWords)
{
    // A float curve from 0 to 1 over one second with flat tangents: streamed (high quality).
    FormClip clip;
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 0.0f));
    curve.AddKey(Keyframe(1.0f, 1.0f));
    clip->AddFloatCurve(curve, "", FindTypeByName("GameObject"), "m_A");
    clip->BuildMuscleClip();
    ASSERT_NE(nullptr, clip->GetMuscleClip());
    sorvel::StreamedClip& stream = clip->GetMuscleClip()->m_Clip->m_StreamedClip;

    // Count, then frames of (time, key count, then index a b c d per key), then the curve count.
    Bytes expected;
    auto word = [&expected](uint32_t w) { expected.insert(expected.end(), reinterpret_cast<uint8_t*>(&w), reinterpret_cast<uint8_t*>(&w) + 4); };
    auto real = [&word](float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        word(w);
    };
    auto frame = [&](float time, float a, float b, float c, float d) {
        real(time);
        word(1);
        word(0);
        for (float coefficient : {a, b, c, d})
            real(coefficient);
    };
    word(23);
    frame(-3.4028235e38f, 0, 0, 0, 0);
    frame(0, -2, 3, 0, 0);
    frame(1, 0, 0, 0, 1);
    word(0x7F800000);
    word(0);
    word(1);
    EXPECT_EQ(expected, Write(stream));

    // In the blob the count is the field "dataSize" ahead of its relative pointer.
    dynamic_array<uint8_t> blob(MemLabelIdentifier::TempAlloc);
    BlobWriter writer(blob, kNoTransferFlags, sorvel::kBlobTargetCode);
    writer.Transfer(stream, "Base");
    ASSERT_GE(blob.size(), 4u);
    uint32_t dataSize;
    std::memcpy(&dataSize, blob.data(), 4);
    EXPECT_EQ(23u, dataSize);
}

TEST(ClipForm, ReferencesAreVisitedInFieldOrder)
{
    // Distinct IDs tell where each visit comes from: scripts 10x, object keys 20x, the event 301.
    const TypeRecord* type = FindTypeByName("GameObject");
    FormClip clip;
    AnimationCurve line;
    line.AddKey(Keyframe(0.0f, 0.0f));
    line.AddKey(Keyframe(1.0f, 1.0f));
    clip->AddFloatCurve(line, "a", type, "m_A", PPtr<Object>(101));
    clip->AddFloatCurve(line, "b", type, "m_B", PPtr<Object>(102));
    const PPtrKeyframe keys[] = {{0.0f, PPtr<Object>(201)}, {0.5f, PPtr<Object>(202)}};
    clip->AddPPtrCurve(keys, 2, "c", type, "m_C", PPtr<Object>(103));
    AnimationEvent event;
    event.functionName = "Hit";
    event.objectReferenceParameter = PPtr<Object>(301);
    clip->AddEvent(event);
    clip->BuildMuscleClip();
    ASSERT_EQ(3u, clip->GetGenericBindings().size());

    struct Visit
    {
        int32_t id;
        uint32_t flags;
        bool operator==(const Visit& other) const { return id == other.id && flags == other.flags; }
    };
    // Curve lists and events with flag 1; the binding constant without.
    const std::vector<Visit> expected = {{101, 1}, {102, 1}, {201, 1}, {202, 1}, {103, 1}, {101, 0}, {102, 0}, {103, 0}, {201, 0}, {202, 0},
        {301, 1}};
    for (const bool remap : {false, true})
    {
        SCOPED_TRACE(remap ? "remap" : "look");
        std::vector<Visit> visits;
        PPtrVisitTransfer visit(
            [](void* data, int32_t id, uint32_t flags) {
                static_cast<std::vector<Visit>*>(data)->push_back({id, flags});
                return id + 1000;
            },
            &visits, remap);
        clip->VirtualRedirectTransfer(visit);
        ASSERT_EQ(expected.size(), visits.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(expected[i].id, visits[i].id) << i;
            EXPECT_EQ(expected[i].flags, visits[i].flags) << i;
        }
    }
    // The remap stored every answer.
    EXPECT_EQ(1101, clip->GetFloatCurves()[0].script.GetInstanceID());
    EXPECT_EQ(1103, clip->GetGenericBindings()[2].script);
    EXPECT_EQ(1202, clip->GetPPtrCurveMapping()[1].GetInstanceID());
    EXPECT_EQ(1301, clip->GetEvents()[0].objectReferenceParameter.GetInstanceID());
}
