// Fuzz target of the particle system's stored form: random object data is read through a random
// stored type tree (twice, as a reload does) and, with option bit 1, with the layout reader into
// a particle system on an active game object, which then passes its consistency check, plays,
// emits, stops emitting and stops with clearing. Every value must lie in its range after each
// read (a NaN may stay where the clamps keep it), the sub-emitter list cannot hold more entries
// than the data has bytes, and the system must end stopped and empty. Any crash or sanitizer
// report is a fault; reports of damaged data are expected.
#include <cstdint>
#include <cstdlib>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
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
    for (int stream = 0; stream < CustomDataModule::kStreams; ++stream)
        if (Outside(m.customData.modes[stream], 0, 2) || Outside(m.customData.vectorComponentCounts[stream], 1, CustomDataModule::kComponents))
            abort();
    if (m.sub.subEmitters.size() > objectSize)
        abort();
}

void Exercise(ParticleSystem& system)
{
    system.CheckConsistency();
    system.Play(true);
    system.Emit(3);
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
