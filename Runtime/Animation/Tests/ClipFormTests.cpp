// The clip's stored forms: compressed rotation curves as the clip writes and reads them, and the
// damaged records that must never reach the run-time form.
#include <gtest/gtest.h>
#include <functional>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Testing/LogCollector.h"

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
