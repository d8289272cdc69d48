// Writes the seed corpora of the animation fuzz targets: for clip sampling, clips built by the
// engine's own clip builder (streamed, dense and constant parts) in the raw input form; for the
// event reader, an event's own type tree and data in both byte orders, with and without the
// layout reader; for the compressed rotation curve reader, records the codec makes, and for the
// clip asset's reading, built clips (plain, compressed, with events, with humanoid float curves),
// both in the same input form. Usage: kestu_fuzz_animation_seeds <clip sampling corpus folder>
// <event corpus folder> <compressed curve corpus folder> <clip corpus folder>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/CurveBindings.h"
#include "Runtime/Animation/ClipBuilder.h"
#include "Runtime/Animation/Fuzz/ClipFuzzInput.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Geometry/CompressedAnimationCurve.h"
#include "Runtime/Testing/FuzzSeeds.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}

std::vector<uint8_t> ClipSeed(bool highQuality)
{
    AnimationCurve wave, line, flat;
    for (int i = 0; i <= 60; ++i)
    {
        Keyframe key(float(i) / 60.0f, float(i % 7) * 0.25f);
        wave.AddKey(key);
        line.AddKey(Keyframe(float(i) / 60.0f, float(i) / 60.0f));
    }
    flat.AddKey(Keyframe(0.0f, 3.0f));
    GenericBinding binding{};
    binding.typeID = 114;
    ClipBuilder builder(60.0f, highQuality, 0.0f, 1.0f);
    builder.AddFloatCurve(wave, binding);
    builder.AddFloatCurve(line, binding);
    builder.AddFloatCurve(flat, binding);
    sorvel::memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
    dynamic_array<GenericBinding> bindings;
    dynamic_array<PPtr<Object>> objects;
    int32_t indexArray[sorvel::kHumanCurveAttributeCount];
    const sorvel::Clip* clip = builder.CreateClip(chain, bindings, objects, indexArray);
    std::vector<uint8_t> out;
    clipfuzz::Append(out, clip->m_StreamedClip.curveCount);
    clipfuzz::AppendArray(out, clip->m_StreamedClip.data.Get(), clip->m_StreamedClip.dataSize);
    clipfuzz::Append(out, clip->m_DenseClip.m_FrameCount);
    clipfuzz::Append(out, clip->m_DenseClip.m_CurveCount);
    clipfuzz::Append(out, clip->m_DenseClip.m_SampleRate);
    clipfuzz::Append(out, clip->m_DenseClip.m_BeginTime);
    clipfuzz::AppendArray(out, clip->m_DenseClip.m_SampleArray.Get(), clip->m_DenseClip.m_SampleArraySize);
    clipfuzz::AppendArray(out, clip->m_ConstantClip.data.Get(), clip->m_ConstantClip.curveCount);
    clipfuzz::Append(out, uint32_t(2));
    for (float time : {0.0f, 0.5f, 0.25f, 2.0f, -1.0f})
        clipfuzz::Append(out, time);
    return out;
}

// A plain curve, one with negative times and split tangents, and a single key.
std::vector<CompressedAnimationCurve> CompressedCurveSeeds()
{
    std::vector<CompressedAnimationCurve> records(3);
    AnimationCurveTpl<Quaternionf> curve;
    for (int i = 0; i <= 30; ++i)
        curve.m_Curve.push_back(KeyframeTpl<Quaternionf>(float(i) / 30.0f, Quaternionf(0.0f, float(i) / 60.0f, 0.0f, 1.0f)));
    records[0].CompressQuatCurve(basic_string("Hips"), curve);
    for (KeyframeTpl<Quaternionf>& key : curve.m_Curve)
    {
        key.time -= 0.5f;
        key.outSlope = Quaternionf(0.5f, -0.5f, 0.25f, 1.0f);
    }
    records[1].CompressQuatCurve(basic_string("Hips/Spine"), curve);
    curve.m_Curve.resize_initialized(1);
    records[2].CompressQuatCurve(basic_string(""), curve);
    return records;
}

// Writes the seeds of one built clip in every input option.
bool WriteClipSeeds(const std::string& folder, const char* name, bool compressed, bool events, bool humanoid)
{
    AnimationClip* clip = ProduceObject<AnimationClip>(MemLabelIdentifier::Animation);
    clip->SetName(name);
    clip->SetCompressed(compressed);
    AnimationCurveTpl<Quaternionf> rotation;
    AnimationCurveTpl<Vector3f> position;
    AnimationCurve value;
    for (int i = 0; i <= 10; ++i)
    {
        const float t = float(i) / 10.0f;
        rotation.m_Curve.push_back(KeyframeTpl<Quaternionf>(t, Quaternionf(0.0f, t * 0.5f, 0.0f, 1.0f)));
        position.m_Curve.push_back(KeyframeTpl<Vector3f>(t, Vector3f(t, 0.0f, -t)));
        value.AddKey(Keyframe(t, float(i % 3)));
    }
    clip->AddRotationCurve(rotation, "Hips");
    clip->AddPositionCurve(position, "Hips");
    const TypeRecord* animator = FindOrCreateUnregisteredType(kAnimatorClassID);
    if (humanoid)
    {
        clip->AddFloatCurve(value, "", animator, "RootT.x");
        clip->AddFloatCurve(value, "", animator, "MotionQ.w");
        clip->AddFloatCurve(value, "", animator, "Spine Front-Back");
    }
    else
        clip->AddFloatCurve(value, "Hips", FindTypeByName("GameObject"), "m_IsActive");
    if (events)
    {
        AnimationEvent event;
        event.time = 0.5f;
        event.functionName = "OnStep";
        clip->AddEvent(event);
    }
    clip->BuildMuscleClip();
    bool ok = true;
    for (uint8_t options = 0; options < 4 && ok; ++options)
        ok = WriteTreeAndDataSeed(folder + "/" + name + std::to_string(options), *clip, options);
    DestroySingleObject(clip);
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        fprintf(stderr, "usage: %s <clip sampling corpus folder> <event corpus folder> <compressed curve corpus folder> <clip corpus folder>\n",
            argv[0]);
        return 2;
    }
    InitializeFuzzTargetWithClasses();
    const std::string clips = argv[1];
    const std::string events = argv[2];
    bool ok = WriteFile(clips + "/streamed", ClipSeed(true)) && WriteFile(clips + "/dense", ClipSeed(false));
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "OnHit";
    event.data = "text";
    event.floatParameter = 1.5f;
    event.intParameter = 3;
    for (uint8_t options = 0; options < 4 && ok; ++options)
        ok = WriteTreeAndDataSeed(events + "/event" + std::to_string(options), event, options);
    {
        // Released before the runtime ends.
        std::vector<CompressedAnimationCurve> records = CompressedCurveSeeds();
        for (size_t i = 0; i < records.size() && ok; ++i)
            for (uint8_t options = 0; options < 4 && ok; ++options)
                ok = WriteTreeAndDataSeed(std::string(argv[3]) + "/curve" + std::to_string(i) + "_" + std::to_string(options), records[i], options);
    }
    const std::string clipFolder = argv[4];
    ok = ok && WriteClipSeeds(clipFolder, "plain", false, false, false) && WriteClipSeeds(clipFolder, "compressed", true, false, false) &&
         WriteClipSeeds(clipFolder, "events", false, true, false) && WriteClipSeeds(clipFolder, "humanoid", true, true, true);
    RuntimeCleanup();
    if (!ok)
        fprintf(stderr, "could not write the seeds\n");
    return ok ? 0 : 1;
}
