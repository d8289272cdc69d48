// Fuzz target of the particle renderer's stored form: random object data is read through a random
// stored type tree (twice, as a reload does) and, with option bit 1, with the layout reader into a
// particle renderer on an active game object. Its mesh references then name fixture meshes chosen
// by the data's last bytes (a list, a strip, an unreadable mesh, one of two sub-meshes, or none);
// the renderer passes its consistency check and post-load, builds its vertex layout and, in mesh
// mode, sizes its mesh particles over a fixed particle set, as geometry and as instances; in the
// quad modes its system's particles are prepared for a camera and written by the quad writers the
// renderer's settings choose, on a recording device (the writers stay inside the reserved
// vertices: the device's geometry jobs write into buffers of exactly that size). After
// each read the stream list must end within its 46 bytes, the checked settings lie in their
// ranges and the layout's stride stay within what 45 streams can add. Any crash or sanitizer
// report is a fault; reports of damaged data are expected.
#include <cstdint>
#include <cstdlib>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleRenderPreparation.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleVertexStreams.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/Testing/FuzzTarget.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
GameObject* s_Holder = nullptr;
Mesh* s_Meshes[4] = {};
ParticleSystemParticles* s_Particles = nullptr;

Mesh* MakeMesh(const char* name, int32_t topology, uint32_t subMeshes, bool readable)
{
    Mesh* mesh = Mesh::CreateRuntimeMesh();
    mesh->SetName(name);
    const Vector3f vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    mesh->SetVertices(vertices, 4);
    mesh->SetSubMeshCount(subMeshes, false);
    const uint32_t list[] = {0, 1, 2, 2, 1, 3};
    for (uint32_t s = 0; s < subMeshes; ++s)
        mesh->SetIndices(list, topology == kPrimitiveTriangleStrip ? 4 : 6, s, topology, 0, 0);
    mesh->RecalculateBounds();
    mesh->SetIsReadable(readable);
    return mesh;
}

void Check(ParticleSystemRenderer& r)
{
    const uint8_t* streams = r.GetVertexStreams();
    bool ended = false;
    for (int i = 0; i < ParticleSystemRenderer::kStreamListBytes && !ended; ++i)
        ended = streams[i] == ParticleSystemRenderer::kStreamListEnd;
    if (!ended || !(r.GetMinParticleSize() >= 0.0f) || r.GetMaxParticleSize() < r.GetMinParticleSize())
        abort();
    for (float share : {r.GetNormalDirection(), r.GetFlip().x, r.GetFlip().y, r.GetFlip().z})
        if (!(share >= 0.0f && share <= 1.0f))
            abort();
}

void Exercise(ParticleSystemRenderer& r, const TreeAndDataInput& input)
{
    for (int k = 0; k < ParticleSystemRenderer::kMaxMeshes; ++k)
    {
        const uint8_t pick = input.objectSize > size_t(k) ? input.objectData[input.objectSize - 1 - size_t(k)] : 0;
        r.SetMeshReference(k, PPtr<Mesh>(pick % 5 < 4 ? s_Meshes[pick % 5]->GetInstanceID() : 0));
    }
    r.CheckConsistency();
    Check(r);
    r.PostLoad(kPostLoadModeDefault);
    r.UpdateVertexLayout();
    if (r.vertexStride > 12 + 12 + 16 + 4 + 8 + 45 * 16)
        abort();
    if (r.GetRenderMode() != kParticleRenderMesh)
    {
        // The quad writers over the system's particles, as a camera render prepares them.
        GfxDeviceRecorder device;
        SetGfxDevice(&device);
        ParticleSystem& system = *s_Holder->QueryComponent<ParticleSystem>();
        system.Clear();
        system.Emit(int32_t(1 + input.options % 37));
        RendererCameraData camera;
        camera.viewMatrix = Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -10, 1);
        camera.orthographic = input.options & 1;
        camera.viewWidth = 4.0f;
        camera.viewWidthDistance = 100.0f;
        BaseRenderer* const list[] = {&r};
        PrepareParticleRenderers(list, 1, camera);
        device.EndGeometryJobFrame();
        SetGfxDevice(nullptr);
        return;
    }
    uint16_t texCoordBytes = 0;
    for (uint8_t instanced = 0; instanced < 2; ++instanced)
    {
        ParticleMeshPart part;
        part.instanced = instanced;
        PrepareMeshParticles(r, part, *s_Particles, input.options & 0xFCu ? 0x2000000u | (input.options & 0xFCu) : 0u, texCoordBytes);
        if (part.meshCount > r.kMaxMeshes || part.meshVertexCount > 0xFFFFFFFFu)
            abort();
        ReleaseParticleMeshPart(part);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTargetWithClasses();
    SetUpTestGameObjects();
    ParticleSystem::InitializeClass();
    ParticleSystemRenderer::InitializeClass();
    const char* const components[] = {"Transform", "ParticleSystem", nullptr};
    s_Holder = CreateGameObjectWithComponents("Fuzzed", components);
    if (s_Holder->QueryComponent<ParticleSystemRenderer>() == nullptr)
        AddComponent(*s_Holder, TypeOf<ParticleSystemRenderer>(), nullptr, nullptr);
    s_Meshes[0] = MakeMesh("List", kPrimitiveTriangles, 1, true);
    s_Meshes[1] = MakeMesh("Strip", kPrimitiveTriangleStrip, 1, true);
    s_Meshes[2] = MakeMesh("Unreadable", kPrimitiveTriangles, 1, false);
    s_Meshes[3] = MakeMesh("TwoParts", kPrimitiveTriangles, 2, true);
    s_Particles = ParticleSystemParticles::Create(MemLabelIdentifier::Particles);
    s_Particles->SetCapacity(64);
    s_Particles->SetParticleCount(64);
    for (uint32_t i = 0; i < 64; ++i)
        s_Particles->randomSeed[i] = i * 2654435761u;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    TreeAndDataInput input;
    if (!ReadTreeAndDataInput(data, size, tree, input))
        return 0;
    ParticleSystemRenderer& renderer = *s_Holder->QueryComponent<ParticleSystemRenderer>();
    auto readWith = [&](auto& reader) {
        FuzzInputBlocks blocks(input.objectData, input.objectSize);
        reader.BeginReading(blocks.Cacher(), 0, input.objectSize);
        renderer.Transfer(reader);
        reader.EndReading();
        // The data's own game object reference names nothing of this process.
        renderer.SetGameObjectInternal(s_Holder);
        Exercise(renderer, input);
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
    // The next input starts from a fresh renderer.
    renderer.Reset();
    ClearLogMessageOnceSet();
    return 0;
}
