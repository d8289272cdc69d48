// The clip's run-time data: placing curves into the streamed, dense and constant parts, the
// builders, the value order and sampling, checked against closed forms and hand-laid streams.
#include <gtest/gtest.h>
#include <malloc.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Animation/ClipBuilder.h"
#include "Runtime/Animation/ClipDataBuilders.h"
#include "Runtime/Animation/CurveBindings.h"
#include "Runtime/Animation/Sorvel/Clip.h"
#include "Runtime/Animation/Sorvel/Tests/RecordTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
using sorvel::Clip;
using sorvel::ClipMemory;
using sorvel::ClipOutput;

constexpr float kInf = std::numeric_limits<float>::infinity();

AnimationCurve FloatCurve(std::vector<Keyframe> keys)
{
    AnimationCurve curve;
    curve.SetKeys(keys.data(), keys.size());
    return curve;
}

Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

AnimationCurve Linear(int keys, float spacing)
{
    std::vector<Keyframe> k;
    for (int i = 0; i < keys; ++i)
        k.push_back(Key(float(i) * spacing, float(i) * spacing, 1.0f, 1.0f));
    return FloatCurve(k);
}

GenericBinding FloatBinding(const char* attribute, int32_t classID = 114)
{
    GenericBinding binding{};
    binding.attribute = CRC32OfText(attribute);
    binding.typeID = classID;
    return binding;
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// A sampler over a clip: memory and output from a checked allocator.
struct Sampler
{
    Sampler(const Clip& clip, recordtest::CheckedAllocator& allocator) : clip(clip), allocator(allocator)
    {
        memory = sorvel::CreateClipMemory(clip, allocator);
        output = sorvel::CreateClipOutput(clip, allocator);
    }
    ~Sampler()
    {
        sorvel::DestroyClipMemory(memory, allocator);
        sorvel::DestroyClipOutput(output, allocator);
    }
    const float* At(float time)
    {
        sorvel::EvaluateClip(clip, time, *memory, *output);
        return output->m_Values.Get();
    }
    const Clip& clip;
    recordtest::CheckedAllocator& allocator;
    ClipMemory* memory;
    ClipOutput* output;
};

// The clip a builder makes from its curves, in a chained allocator.
struct BuiltClip
{
    sorvel::memory::ChainedAllocator allocator{4096, MemLabelIdentifier::Animation};
    dynamic_array<GenericBinding> bindings;
    dynamic_array<PPtr<Object>> objects;
    int32_t indexArray[sorvel::kHumanCurveAttributeCount];
    Clip* clip = nullptr;
    void Build(ClipBuilder& builder) { clip = builder.CreateClip(allocator, bindings, objects, indexArray); }
};
} // namespace

TEST(ClipPlacement, PartPerCurve)
{
    Keyframe stepped = Key(0.0f, 0.0f, kInf, kInf);
    AnimationCurve steppedCurve = FloatCurve({stepped, Key(1.0f, 1.0f)});
    AnimationCurve dense61 = Linear(61, 1.0f / 60.0f);
    AnimationCurve sparse = FloatCurve({Key(0.0f, 0.0f), Key(10.0f, 1.0f)});
    AnimationCurve flat = FloatCurve({Key(0.0f, 0.0f), Key(1.0f, 0.0f)});
    AnimationCurve empty;
    AnimationCurve nonFinite = FloatCurve({Key(0.0f, 1.0f)});
    nonFinite.m_Curve[0].time = kInf; // as read from damaged data
    struct Case
    {
        const char* name;
        AnimationCurve* curve;
        bool highQuality;
        ClipPart part;
    } const cases[] = {
        {"flat float", &flat, false, kClipPartConstant},
        {"61 keys 1/60 apart", &dense61, false, kClipPartDense},
        {"the same, high quality", &dense61, true, kClipPartStreamed},
        {"2 keys over 10 s", &sparse, false, kClipPartStreamed},
        {"stepped first key", &steppedCurve, false, kClipPartStreamed},
        {"no keys", &empty, false, kClipPartLeftOut},
        {"non-finite range", &nonFinite, false, kClipPartLeftOut},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.part, ChooseClipPart(*c.curve, 60.0f, c.highQuality)) << c.name;

    // q and -q alternating with flat slopes is one constant rotation.
    AnimationCurveTpl<Quaternionf> rotation;
    const Quaternionf q(0.0f, 0.6f, 0.0f, 0.8f);
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.0f, q));
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.5f, Quaternionf(-q.x, -q.y, -q.z, -q.w)));
    rotation.AddKey(KeyframeTpl<Quaternionf>(1.0f, q));
    EXPECT_EQ(kClipPartConstant, ChooseClipPart(rotation, 60.0f, false));
}

TEST(ClipPlacement, TransformCurvesOfTheWrongKind)
{
    AnimationCurve empty;
    AnimationCurve keyed = FloatCurve({Key(0.0f, 1.0f), Key(1.0f, 2.0f)});
    const PPtrKeyframe keys[] = {{0.0f, PPtr<Object>(2)}};
    ClipBuilder builder(60.0f, true, 0.0f, 1.0f);
    LogCollector log(LogCollector::kQuietConsole);
    const char* text = "Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported.";
    EXPECT_EQ(kClipPartLeftOut, builder.AddFloatCurve(empty, FloatBinding("m_LocalPosition.x", kTransformClassID)));
    EXPECT_EQ(kClipPartLeftOut, builder.AddFloatCurve(keyed, FloatBinding("m_LocalPosition.x", kTransformClassID)));
    EXPECT_EQ(kClipPartLeftOut, builder.AddPPtrCurve(keys, 1, FloatBinding("m_Sprite", kTransformClassID)));
    EXPECT_EQ(kClipPartLeftOut, builder.AddPPtrCurve(keys, 0, FloatBinding("m_Sprite")));
    EXPECT_EQ((std::vector<std::string>{text, text}), log.Messages()) << "the warning even without keys; none for object curves";
    EXPECT_EQ((std::vector<int32_t>{kLogModeScriptingWarning, kLogModeScriptingWarning}), log.Modes());
    EXPECT_EQ(0u, builder.GetCurveCount());
}

TEST(ClipPlacement, ValueOrderAndBindings)
{
    // Added out of value order; all streamed (high quality) except one constant float.
    AnimationCurve floatCurve = FloatCurve({Key(0.0f, 0.0f), Key(1.0f, 5.0f)});
    AnimationCurve constantFloat = FloatCurve({Key(0.0f, 7.0f), Key(1.0f, 7.0f)});
    AnimationCurveTpl<Vector3f> scale, position, euler;
    scale.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1, 1, 1)));
    scale.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(2, 2, 2)));
    position.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
    position.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1, 2, 3)));
    euler.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
    euler.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(0, 90, 0)));
    euler.m_RotationOrder = 2;
    AnimationCurveTpl<Quaternionf> rotation;
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    rotation.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0.6f, 0, 0.8f)));
    const PPtrKeyframe sprites[] = {{0.0f, PPtr<Object>(11)}, {0.5f, PPtr<Object>(12)}, {0.75f, PPtr<Object>(13)}};

    ClipBuilder builder(60.0f, true, 0.0f, 1.0f);
    builder.AddPPtrCurve(sprites, 3, FloatBinding("m_Sprite", 212));
    builder.AddFloatCurve(constantFloat, FloatBinding("c"));
    builder.AddFloatCurve(floatCurve, FloatBinding("f"));
    builder.AddScaleCurve(scale, "S");
    builder.AddEulerCurve(euler, "E");
    builder.AddRotationCurve(rotation, "R");
    builder.AddPositionCurve(position, "P");
    EXPECT_EQ(3u + 4 + 3 + 3 + 1 + 1, builder.GetComponentCount(kClipPartStreamed));
    EXPECT_EQ(1u, builder.GetComponentCount(kClipPartConstant));

    BuiltClip built;
    built.Build(builder);
    ASSERT_NE(nullptr, built.clip);
    ASSERT_EQ(7u, built.bindings.size());
    const uint32_t expected[] = {CRC32OfText("P"), CRC32OfText("R"), CRC32OfText("E"), CRC32OfText("S"), CRC32OfText(""), CRC32OfText(""), 0};
    const uint32_t attributes[] = {kBindTransformPosition, kBindTransformRotation, kBindTransformEuler, kBindTransformScale,
        CRC32OfText("f"), CRC32OfText("m_Sprite"), CRC32OfText("c")};
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(expected[i], built.bindings[i].path) << i;
        EXPECT_EQ(attributes[i], built.bindings[i].attribute) << i;
    }
    EXPECT_EQ(2, built.bindings[2].customType) << "a Euler curve carries its rotation order";
    EXPECT_EQ((std::vector<int32_t>{11, 12, 13}), (std::vector<int32_t>{built.objects[0].GetInstanceID(), built.objects[1].GetInstanceID(),
                                                        built.objects[2].GetInstanceID()}));

    recordtest::CheckedAllocator allocator;
    Sampler sampler(*built.clip, allocator);
    const float* v = sampler.At(1.0f);
    const float want[] = {1, 2, 3, 0, 0.6f, 0, 0.8f, 0, 90, 0, 2, 2, 2, 5, 2, 7};
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(want[i], v[i], 1e-5f) << i;
    // Object curves hold the mapping index as a number: it truncates to the index.
    EXPECT_EQ(0.0f, sampler.At(0.25f)[14]);
    EXPECT_EQ(1.0f, sampler.At(0.6f)[14]);
    EXPECT_EQ(2u, uint32_t(sampler.At(0.8f)[14]));
}

TEST(ClipPlacement, HumanoidIndexAndDenseTable)
{
    AnimationCurve motion = Linear(61, 1.0f / 60.0f);
    const TypeRecord* animator = FindOrCreateUnregisteredType(kAnimatorClassID);
    GenericBinding binding;
    CreateGenericBinding(nullptr, "", animator, 0, "RootT.y", false, binding);
    EXPECT_TRUE(IsHumanoidCurveBinding(binding));
    EXPECT_EQ(8u, binding.attribute);
    AnimationCurve streamedOne = FloatCurve({Key(0.0f, 0.0f), Key(1.0f, 1.0f)});
    ClipBuilder builder(60.0f, false, 0.0f, 1.0f);
    EXPECT_EQ(kClipPartStreamed, builder.AddFloatCurve(streamedOne, FloatBinding("s")));
    EXPECT_EQ(kClipPartDense, builder.AddFloatCurve(motion, binding));
    BuiltClip built;
    built.Build(builder);
    EXPECT_EQ(1, built.indexArray[8]) << "after the one streamed component";
    int others = 0;
    for (int i = 0; i < sorvel::kHumanCurveAttributeCount; ++i)
        others += i != 8 && built.indexArray[i] != -1;
    EXPECT_EQ(0, others);
    EXPECT_EQ(61, built.clip->m_DenseClip.m_FrameCount);
}

TEST(ClipSampling, StreamedCubic)
{
    // (0, 0) -> (1, 1), flat: 3t^2 - 2t^3.
    AnimationCurve curve = FloatCurve({Key(0.0f, 0.0f), Key(1.0f, 1.0f)});
    StreamedClipBuilder* builder = StreamedClipBuilder::Create(1, 3);
    builder->AddFloatCurve(0, curve);
    ASSERT_EQ(3u, builder->GetKeys().size());
    const StreamedClipBuilder::Key& segment = builder->GetKeys()[1];
    EXPECT_EQ((std::vector<float>{-2, 3, 0, 0}), std::vector<float>(segment.coefficients, segment.coefficients + 4));
    recordtest::CheckedAllocator allocator;
    Clip clip{};
    ASSERT_TRUE(builder->Finish(clip.m_StreamedClip, allocator));
    StreamedClipBuilder::Destroy(builder);

    // Hand layout: three frames of one key each, then the end frame.
    const uint32_t* w = clip.m_StreamedClip.data.Get();
    ASSERT_EQ(3u * 7 + 2, clip.m_StreamedClip.dataSize);
    EXPECT_EQ(FloatBits(-3.4028235e38f), w[0]);
    EXPECT_EQ(1u, w[1]);
    EXPECT_EQ(FloatBits(0.0f), w[7]);
    EXPECT_EQ(FloatBits(-2.0f), w[10]);
    EXPECT_EQ(0x7F800000u, w[21]);
    EXPECT_EQ(0u, w[22]);

    Sampler sampler(clip, allocator);
    struct Sample
    {
        float t, value;
    } const samples[] = {{0.25f, 0.15625f}, {0.5f, 0.5f}, {0.75f, 0.84375f}, {-1.0f, 0.0f}, {3.0f, 1.0f}};
    for (const Sample& s : samples)
        EXPECT_FLOAT_EQ(s.value, sampler.At(s.t)[0]) << s.t;
    DeleteRuntimeRecord(clip.m_StreamedClip.data.Get(), allocator);
}

TEST(ClipSampling, StreamedCache)
{
    AnimationCurve a = FloatCurve({Key(0.0f, 0.0f), Key(0.3f, 1.0f), Key(1.0f, -1.0f)});
    AnimationCurve b = FloatCurve({Key(0.0f, 2.0f), Key(0.3f, 3.0f), Key(0.6f, 2.5f)});
    StreamedClipBuilder* builder = StreamedClipBuilder::Create(2, 0);
    builder->AddFloatCurve(1, b);
    builder->AddFloatCurve(0, a);
    recordtest::CheckedAllocator allocator;
    Clip clip{};
    builder->Finish(clip.m_StreamedClip, allocator);
    StreamedClipBuilder::Destroy(builder);
    // Keys at one time share a frame, ordered by curve index: frame at 0.3 holds 0 then 1.
    const uint32_t* w = clip.m_StreamedClip.data.Get();
    uint32_t word = 0;
    while (w[word] != FloatBits(0.3f))
        word += 2 + 5 * w[word + 1];
    EXPECT_EQ(2u, w[word + 1]);
    EXPECT_EQ(0u, w[word + 2]);
    EXPECT_EQ(1u, w[word + 7]);

    Sampler used(clip, allocator);
    Sampler fresh(clip, allocator);
    used.At(0.5f);
    const float* back = used.At(0.25f);
    const float* once = fresh.At(0.25f);
    EXPECT_EQ(back[0], once[0]);
    EXPECT_EQ(back[1], once[1]);
    const int32_t position = used.memory->m_Position;
    // The same time leaves the stream alone (a stream position changed by hand is kept).
    used.memory->m_Position = 7;
    used.At(0.25f);
    EXPECT_EQ(7, used.memory->m_Position);
    used.memory->m_Position = position;
    // +infinity stops at the end frame.
    used.At(kInf);
    EXPECT_EQ(int32_t(clip.m_StreamedClip.dataSize - 2) * 4, used.memory->m_Position);
    DeleteRuntimeRecord(clip.m_StreamedClip.data.Get(), allocator);
}

TEST(ClipSampling, StreamWithoutKeysAndDamagedStreams)
{
    recordtest::CheckedAllocator allocator;
    StreamedClipBuilder* builder = StreamedClipBuilder::Create(1, 0);
    AnimationCurve empty;
    builder->AddFloatCurve(0, empty);
    Clip clip{};
    builder->Finish(clip.m_StreamedClip, allocator);
    StreamedClipBuilder::Destroy(builder);
    ASSERT_EQ(2u, clip.m_StreamedClip.dataSize);
    EXPECT_EQ(0x7F800000u, clip.m_StreamedClip.data[0]);
    EXPECT_EQ(0u, clip.m_StreamedClip.data[1]);
    DeleteRuntimeRecord(clip.m_StreamedClip.data.Get(), allocator);

    // Hand-laid damaged streams: a key count beyond the words, a curve index beyond the cache,
    // no end frame. None reads or writes outside.
    struct Damaged
    {
        const char* name;
        std::vector<uint32_t> words;
        float value;
    } const cases[] = {
        {"key count too large", {FloatBits(0.0f), 1000, 0, 0, 0, 0, FloatBits(4.0f)}, 0.0f},
        {"curve index outside", {FloatBits(0.0f), 2, 9, 0, 0, 0, FloatBits(4.0f), 0, 0, 0, 0, FloatBits(5.0f)}, 5.0f},
        {"no end frame", {FloatBits(0.0f), 1, 0, 0, 0, 0, FloatBits(6.0f)}, 6.0f},
        {"half a header", {FloatBits(0.0f)}, 0.0f},
    };
    for (const Damaged& c : cases)
    {
        uint32_t* words = NewRuntimeRecordArray<uint32_t>(&allocator, c.words.size());
        std::memcpy(words, c.words.data(), c.words.size() * 4);
        Clip damaged{};
        damaged.m_StreamedClip.dataSize = uint32_t(c.words.size());
        damaged.m_StreamedClip.data.Set(words);
        damaged.m_StreamedClip.curveCount = 1;
        Sampler sampler(damaged, allocator);
        EXPECT_EQ(c.value, sampler.At(1.0f)[0]) << c.name;
        EXPECT_EQ(c.value, sampler.At(kInf)[0]) << c.name;
        DeleteRuntimeRecord(words, allocator);
    }
}

TEST(ClipSampling, Dense)
{
    AnimationCurve line = FloatCurve({Key(0.0f, 0.0f, 1.0f, 1.0f), Key(1.0f, 1.0f, 1.0f, 1.0f)});
    recordtest::CheckedAllocator allocator;
    Clip clip{};
    ASSERT_TRUE(DenseClipBuilder::Initialize(clip.m_DenseClip, 1, allocator, 0.0f, 1.0f, 60.0f));
    DenseClipBuilder::SampleFloat(clip.m_DenseClip, 0, line);
    EXPECT_EQ(61, clip.m_DenseClip.m_FrameCount);
    Sampler sampler(clip, allocator);
    EXPECT_NEAR(0.505f, sampler.At(0.505f)[0], 1e-6f);
    EXPECT_NEAR(-0.01f, sampler.At(-0.01f)[0], 1e-6f) << "extrapolated from frames 0 and 1";
    EXPECT_EQ(1.0f, sampler.At(2.0f)[0]);
    EXPECT_EQ(0.0f, sampler.At(-1e30f)[0]);
    EXPECT_EQ(1.0f, sampler.At(1e30f)[0]);
    EXPECT_EQ(0.0f, sampler.At(std::nanf(""))[0]);
    DeleteRuntimeRecord(clip.m_DenseClip.m_SampleArray.Get(), allocator);

    struct Frames
    {
        float begin, end, rate;
        int32_t frames;
    } const frames[] = {{0.0f, 0.5f, 30.0f, 16}, {0.0f, 0.0f, 30.0f, 2}, {0.0f, 1.0f, 1.0f, 2}, {0.0f, 1.01f, 1.0f, 3}, {0.0f, 1e30f, 60.0f, 0}};
    for (const Frames& f : frames)
        EXPECT_EQ(f.frames, DenseClipBuilder::FrameCount(f.begin, f.end, f.rate)) << f.end;

    // A range of 0: frame 1 is the value at begin + 1/rate.
    Clip zero{};
    ASSERT_TRUE(DenseClipBuilder::Initialize(zero.m_DenseClip, 1, allocator, 0.0f, 0.0f, 30.0f));
    DenseClipBuilder::SampleFloat(zero.m_DenseClip, 0, line);
    EXPECT_EQ(0.0f, zero.m_DenseClip.m_SampleArray[0]);
    EXPECT_FLOAT_EQ(1.0f / 30.0f, zero.m_DenseClip.m_SampleArray[1]);
    DeleteRuntimeRecord(zero.m_DenseClip.m_SampleArray.Get(), allocator);
}

TEST(ClipSampling, ConstantOnlyNeverReadsTheStream)
{
    recordtest::CheckedAllocator allocator;
    float values[] = {1.5f, -2.0f};
    Clip clip{};
    clip.m_ConstantClip.curveCount = 2;
    clip.m_ConstantClip.data.Set(values);
    uint32_t poison[] = {FloatBits(0.0f), 1, 0, 0, 0, 0, FloatBits(9.0f)};
    clip.m_StreamedClip.dataSize = 7;
    clip.m_StreamedClip.data.Set(poison); // curveCount 0: never looked at
    Sampler sampler(clip, allocator);
    const float* v = sampler.At(0.3f);
    EXPECT_EQ(1.5f, v[0]);
    EXPECT_EQ(-2.0f, v[1]);
    EXPECT_EQ(0, sampler.memory->m_Position);
}

TEST(ClipSamplingNoAlloc, TenThousandSamples)
{
    AnimationCurve a = FloatCurve({Key(0.0f, 0.0f), Key(0.5f, 1.0f), Key(1.0f, 0.0f)});
    AnimationCurve d = Linear(61, 1.0f / 60.0f);
    AnimationCurve c = FloatCurve({Key(0.0f, 3.0f)});
    ClipBuilder builder(60.0f, false, 0.0f, 1.0f);
    builder.AddFloatCurve(a, FloatBinding("a"));
    builder.AddFloatCurve(d, FloatBinding("d"));
    builder.AddFloatCurve(c, FloatBinding("c"));
    BuiltClip built;
    built.Build(builder);
    recordtest::CheckedAllocator allocator;
    // Made for two more values than the clip holds: the constant copy stops at the clip's data.
    ClipMemory* memory = sorvel::CreateClipMemoryForCount(*built.clip, 5, allocator);
    ClipOutput* output = sorvel::CreateClipOutputForCount(5, allocator);
    EXPECT_EQ(3u, memory->m_ConstantCount);
    const size_t allocations = allocator.Allocations();
    const size_t heapInUse = mallinfo2().uordblks;
    float sum = 0.0f;
    for (int i = 0; i < 10000; ++i)
    {
        sorvel::EvaluateClip(*built.clip, float(i % 120) / 100.0f, *memory, *output);
        sum += output->m_Values[0] + output->m_Values[1] + output->m_Values[2];
    }
    EXPECT_EQ(allocations, allocator.Allocations());
    EXPECT_EQ(heapInUse, mallinfo2().uordblks);
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_EQ(3.0f, output->m_Values[2]);
    EXPECT_EQ(0.0f, output->m_Values[3]) << "nothing beyond the stored constants";
    sorvel::DestroyClipMemory(memory, allocator);
    sorvel::DestroyClipOutput(output, allocator);
}
