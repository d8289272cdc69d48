// Fuzz target of the particle system's stored form: random object data is read through a random
// stored type tree (twice, as a reload does) and, with option bit 1, with the layout reader into
// a particle system on an active game object, which then passes its consistency check, plays,
// emits, gives the renderer its colours, sheet frames and sprite frames, stops emitting and stops
// with clearing. Every value must lie in its range after each
// read (a NaN may stay where the clamps keep it), the sub-emitter list cannot hold more entries
// than the data has bytes, and the system must end stopped and empty. Any crash or sanitizer
// report is a fault; reports of damaged data are expected.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemBounds.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleRendererFrameData.h"
#include "Runtime/Testing/FuzzTarget.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"

namespace
{
GameObject* s_Holder = nullptr;

// Outside [low, high]; a NaN is not.
template<class T>
bool Outside(T value, T low, T high)
{
    return value < low || value > high;
}

void Check(ParticleSystem& system, size_t objectSize)
{
    const ParticleSystemReadOnlyState& s = system.GetReadOnlyState();
    const ParticleSystemModules& m = system.GetModules();
    if (Outside(s.lengthInSec, 0.05f, 100000.0f) || Outside(s.simulationSpeed, 0.0f, 100.0f) || Outside(s.stopAction, 0, 3) ||
        Outside(s.cullingMode, 0, 3) || Outside(s.ringBufferMode, 0, 2) || Outside(s.moveWithTransform, 0, 2) || Outside(s.scalingMode, 0, 2) ||
        s.startDelay.scalar < 0.0f || s.startDelay.minScalar < 0.0f)
        abort();
    if (Outside(m.emission.GetData().burstCount, 0, ParticleSystemEmissionData::kMaxBursts) || m.initial.maxNumParticles < 0 ||
        Outside(m.shape.type, 0, 20) || Outside(m.noise.octaves, 1, 4) || Outside(m.noise.quality, 0, 2) || Outside(m.trigger.inside, 0, 2) ||
        Outside(m.trigger.exit, 0, 2) || m.colorBySpeed.range.x < 0.0f || m.rotationBySpeed.range.y < 0.0f)
        abort();
    const ShapeModule& shape = m.shape;
    if (Outside(shape.angle, 0.0f, 90.0f) || Outside(shape.radiusThickness, 0.0f, 1.0f) || shape.radius.value < 0.0001f ||
        Outside(shape.arc.value, 0.0f, 360.0f) || Outside(shape.m_TextureUVChannel, 0, 7) || Outside(shape.m_TextureClipChannel, 0, 3) ||
        Outside(shape.placementMode, 0, 2) || Outside(shape.randomDirectionAmount, 0.0f, 1.0f) || Outside(shape.arc.mode, 0, 3) ||
        Outside(shape.radius.mode, 0, 3))
        abort();
    for (int stream = 0; stream < CustomDataModule::kStreams; ++stream)
        if (Outside(m.customData.modes[stream], 0, 2) || Outside(m.customData.vectorComponentCounts[stream], 1, CustomDataModule::kComponents))
            abort();
    if (m.sub.subEmitters.size() > objectSize)
        abort();
    const UVModule& uv = m.uv;
    const MinMaxCurve* sheetCurves[] = {&uv.frameOverTime, &uv.startFrame};
    for (const MinMaxCurve* curve : sheetCurves)
        if (!(curve->scalar >= 0.0f && curve->scalar <= 0.9999f && curve->minScalar >= 0.0f && curve->minScalar <= 0.9999f))
            abort();
    if (Outside(uv.mode, 0, 1) || Outside(uv.timeMode, 0, 2) || Outside(uv.animationType, 0, 1) || !(uv.fps >= 0.0001f && uv.fps <= 100000.0f) ||
        uv.tilesX < 1 || uv.tilesY < 1 || !(uv.cycles >= 1.0f) || !(uv.speedRange.x >= 0.0f) || !(uv.speedRange.y >= 0.0f))
        abort();
    // Beyond the reset's one entry, no more sprites than the data has bytes.
    if (uv.sprites.size() > objectSize + 1)
        abort();
}

// The renderer's calls with the texture-sheet module on: every finite sheet position lies in the
// sheet (rounding aside), and the sprite frames hold at least the fallback record.
void RenderQueries(ParticleSystem& system)
{
    system.CompletePendingUpdate(false);
    UVModule& uv = system.GetModules().uv;
    const bool enabled = uv.enabled;
    uv.enabled = true;
    const ParticleSystemParticles& particles = system.GetParticleStorage();
    const size_t count = particles.GetParticleCount();
    std::vector<ColorRGBA32> colours(count);
    std::vector<float> frames((count + 3) & ~size_t(3));
    GetRenderColors(system.GetModules(), particles, colours.data(), false, frames.data());
    for (float f : frames)
        if (std::isfinite(f) && (f < 0.0f || f > 1.001f))
            abort();
    const int32_t mode = uv.mode;
    uv.mode = 1;
    ParticleRendererFrameData drawData;
    uv.UpdateSpriteFrames(drawData);
    if (uv.spriteFrames.empty())
        abort();
    uv.mode = mode;
    uv.enabled = enabled;
}

void Exercise(ParticleSystem& system)
{
    system.CheckConsistency();
    system.Play(true);
    system.Emit(3);
    RenderQueries(system);
    system.Stop(true);
    system.Stop(false);
    if (system.GetParticleCount() != 0 || system.IsPlaying())
        abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTargetWithClasses();
    SetUpTestGameObjects();
    ParticleSystem::InitializeClass();
    const char* const components[] = {"Transform", "ParticleSystem", nullptr};
    s_Holder = CreateGameObjectWithComponents("Fuzzed", components);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    TreeAndDataInput input;
    if (!ReadTreeAndDataInput(data, size, tree, input))
        return 0;
    ParticleSystem& system = *s_Holder->QueryComponent<ParticleSystem>();
    auto readWith = [&](auto& reader) {
        FuzzInputBlocks blocks(input.objectData, input.objectSize);
        reader.BeginReading(blocks.Cacher(), 0, input.objectSize);
        system.Transfer(reader);
        reader.EndReading();
        // The data's own game object reference names nothing of this process.
        system.SetGameObjectInternal(s_Holder);
        Check(system, input.objectSize);
        Exercise(system);
    };
    const uint32_t flags = input.OtherByteOrder() ? kTransferSwapEndianess : kNoTransferFlags;
    for (int pass = 0; pass < 2; ++pass)
    {
        TypeTreeBinaryReader reader(tree.Root(), flags);
        readWith(reader);
    }
    if (input.AlsoLayout())
    {
        LayoutBinaryReader reader;
        readWith(reader);
    }
    // The next input starts from a fresh system.
    system.SmartReset();
    ClearLogMessageOnceSet();
    return 0;
}
