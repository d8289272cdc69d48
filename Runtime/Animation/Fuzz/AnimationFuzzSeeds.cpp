// Writes the seed corpora of the animation fuzz targets: for clip sampling, clips built by the
// engine's own clip builder (streamed, dense and constant parts) in the raw input form; for the
// event reader, an event's own type tree and data in both byte orders, with and without the
// layout reader; for the compressed rotation curve reader, records the codec makes, in the same
// input form. Usage: kestu_fuzz_animation_seeds <clip corpus folder> <event corpus folder>
// <compressed curve corpus folder>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/ClipBuilder.h"
#include "Runtime/Animation/Fuzz/ClipFuzzInput.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Geometry/CompressedAnimationCurve.h"
#include "Runtime/Testing/FuzzSeeds.h"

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
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf(stderr, "usage: %s <clip corpus folder> <event corpus folder> <compressed curve corpus folder>\n", argv[0]);
        return 2;
    }
    RuntimeInitialize();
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
    std::vector<CompressedAnimationCurve> records = CompressedCurveSeeds();
    for (size_t i = 0; i < records.size() && ok; ++i)
        for (uint8_t options = 0; options < 4 && ok; ++options)
            ok = WriteTreeAndDataSeed(std::string(argv[3]) + "/curve" + std::to_string(i) + "_" + std::to_string(options), records[i], options);
    RuntimeCleanup();
    if (!ok)
        fprintf(stderr, "could not write the seeds\n");
    return ok ? 0 : 1;
}
