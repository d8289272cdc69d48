// Particle renderers in the stored forms of older engine versions, written from a renderer in
// memory: version 6 as the running engine stores it, versions 5 and older without
// "m_ApplyActiveColorSpace", 4 and older also without "m_EnableGPUInstancing", 2 and older with the
// stream bit mask "m_VertexStreamMask" in place of "m_VertexStreams" (or with neither, as damaged
// data has it). A stream list may be given to store in place of the renderer's own (longer than
// a renderer holds, as damaged data has it).
//
// The content builder writes described renderers with it, and the particle tests use it for
// data laid out as older versions stored it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace particleforms
{
struct StoredRendererForm
{
    int32_t version = 6;
    // Versions 1 and 2: the mask stored, or none.
    int32_t vertexStreamMask = 27;
    bool omitMask = false;
    // Stored in place of the renderer's list when not empty (versions 3 and up).
    std::vector<uint8_t> streams;
};

struct StoredParticleSystemRenderer
{
    ParticleSystemRenderer* renderer;
    const StoredRendererForm* form;
    static const char* GetTypeString() { return "ParticleSystemRenderer"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemRenderer& r = *renderer;
        const int32_t version = form->version;
        r.Renderer::Transfer(transfer);
        transfer.SetVersion(version);
        uint16_t renderMode = r.GetRenderMode(), sortMode = r.GetSortMode();
        float floats[8] = {r.GetMinParticleSize(), r.GetMaxParticleSize(), r.GetCameraVelocityScale(), r.GetVelocityScale(), r.GetLengthScale(),
            r.GetSortingFudge(), r.GetNormalDirection(), r.GetShadowBias()};
        static const char* const kFloatNames[8] = {"m_MinParticleSize", "m_MaxParticleSize", "m_CameraVelocityScale", "m_VelocityScale", "m_LengthScale",
            "m_SortingFudge", "m_NormalDirection", "m_ShadowBias"};
        int32_t alignment = r.GetRenderAlignment();
        Vector3f pivot = r.GetPivot(), flip = r.GetFlip();
        bool custom = r.GetUseCustomVertexStreams(), instancing = r.GetEnableGPUInstancing(), colorSpace = r.GetApplyActiveColorSpace(),
             roll = r.GetAllowRoll();
        transfer.Transfer(renderMode, "m_RenderMode");
        transfer.Transfer(sortMode, "m_SortMode");
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(floats[i], kFloatNames[i]);
        transfer.Transfer(alignment, "m_RenderAlignment", 0x800000);
        transfer.Transfer(pivot, "m_Pivot", 0x200000);
        transfer.Transfer(flip, "m_Flip", 0x200000);
        transfer.Transfer(custom, "m_UseCustomVertexStreams", 0x800000);
        if (version >= 5)
            transfer.Transfer(instancing, "m_EnableGPUInstancing", 0x800000);
        if (version >= 6)
            transfer.Transfer(colorSpace, "m_ApplyActiveColorSpace", 0x800000);
        transfer.Transfer(roll, "m_AllowRoll", 0x800000);
        transfer.Align();
        if (version >= 3)
        {
            dynamic_array<uint8_t> streams(MemLabelIdentifier::TempAlloc);
            if (!form->streams.empty())
                streams.assign(form->streams.data(), form->streams.data() + form->streams.size());
            else
                for (const uint8_t* at = r.GetVertexStreams(); *at != ParticleSystemRenderer::kStreamListEnd; ++at)
                    streams.push_back(*at);
            transfer.Transfer(streams, "m_VertexStreams");
            transfer.Align();
        }
        else if (!form->omitMask)
        {
            int32_t mask = form->vertexStreamMask;
            transfer.Transfer(mask, "m_VertexStreamMask");
        }
        static const char* const kMeshNames[4] = {"m_Mesh", "m_Mesh1", "m_Mesh2", "m_Mesh3"};
        for (int k = 0; k < ParticleSystemRenderer::kMaxMeshes; ++k)
        {
            PPtr<Mesh> mesh = r.GetMeshReference(k);
            transfer.Transfer(mesh, kMeshNames[k]);
        }
        int32_t mask = r.GetMaskInteraction();
        transfer.Transfer(mask, "m_MaskInteraction");
    }
};

// Whether the form is one the writer can store (the problem says why not).
inline bool CheckStoredRendererForm(const StoredRendererForm& form, std::string& problem)
{
    if (form.version < 1 || form.version > ParticleSystemRenderer::kSerializedVersion)
        problem = "ParticleSystemRenderer is stored at versions 1 to 6";
    else if (form.version <= 2 && !form.streams.empty())
        problem = "versions 1 and 2 store the vertex streams as a bit mask";
    return problem.empty();
}

inline void BuildStoredParticleSystemRendererTree(ParticleSystemRenderer& renderer, const StoredRendererForm& form, TypeTree& tree, uint32_t treeFlags)
{
    StoredParticleSystemRenderer stored{&renderer, &form};
    tree.Reset();
    TypeTreeBuilder builder(tree, treeFlags);
    builder.SetObjectRange(&stored, sizeof(stored));
    builder.Transfer(stored, "Base");
}

inline void WriteStoredParticleSystemRenderer(ParticleSystemRenderer& renderer, const StoredRendererForm& form, dynamic_array<uint8_t>& data, uint32_t dataFlags)
{
    StoredParticleSystemRenderer stored{&renderer, &form};
    WriteValueLayout(stored, data, dataFlags);
}
} // namespace particleforms
