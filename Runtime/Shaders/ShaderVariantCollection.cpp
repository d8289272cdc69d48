#include "Runtime/Shaders/ShaderVariantCollection.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/InstancedDrawSupport.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Shaders/Serialized/SerializedShaderTransfer.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Shaders/ShaderReport.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SubProgram.h"

IMPLEMENT_REGISTER_CLASS(ShaderVariantCollection, 200);

namespace
{
const VariantWarmUpServices* s_WarmUpServices = nullptr;
// A vertex of the static format of channels 0 to 5.
constexpr uint32_t kWarmUpVertexStride = 60;
constexpr uint32_t kWarmUpChannels = 63;

struct WarmUpDraw
{
    GfxDevice* device;
    DynamicVBO* vbo;
    uint32_t channels;
};

void DrawWarmUpChunk(int32_t, void* userData)
{
    const WarmUpDraw& draw = *static_cast<const WarmUpDraw*>(userData);
    if (draw.vbo != nullptr && s_WarmUpServices != nullptr && s_WarmUpServices->vertexDeclaration != nullptr)
        draw.vbo->DrawChunk(s_WarmUpServices->vertexDeclaration(*draw.device, draw.channels & kWarmUpChannels));
}

// One pass with the variant's keywords (already in the context); true when it was applied.
bool DrawWarmUpVariant(ShaderLab::Pass& pass, Shader& shader, ShaderPassContext& context, const WarmUpDraw& geometry)
{
    ShaderLab::SubProgramSet programs;
    const ShaderLab::RuntimeShader* runtime = shader.GetShaderLabShader();
    const uint32_t channels = pass.ApplyPass(0, runtime->GetDefaultProperties(), context, &shader, 0, nullptr, &programs, nullptr);
    if (channels == ShaderLab::kNoDrawChannels)
        return false;
    WarmUpDraw draw = geometry;
    draw.channels = channels;
    if (context.keywords.IsEnabled(kShaderKeywordInstancingOn) && pass.HasInstancingVariant())
    {
        const GpuProgramParameters* stages[ShaderLab::kShaderStageCount] = {};
        for (int32_t stage = 0; stage < ShaderLab::kShaderStageCount; ++stage)
            if (programs.stages[stage] != nullptr)
                stages[stage] = &programs.stages[stage]->GetParameters();
        InstancedPropertyLayout layout;
        layout.InitFromProgramStages(stages, ShaderLab::kShaderStageCount);
        if (layout.GetMaxInstances() > 0)
            WarmUpInstancedPass(layout, &DrawWarmUpChunk, &draw);
        return true;
    }
    DrawWarmUpChunk(0, &draw);
    return true;
}
} // namespace

void SetVariantWarmUpServices(const VariantWarmUpServices* services)
{
    s_WarmUpServices = services;
}

template<class TransferFunction>
void ShaderVariantList::Transfer(TransferFunction& transfer)
{
    SerializedShaderDetail::TransferVector(transfer, variants, "variants");
}

template<class TransferFunction>
void ShaderVariantEntry::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(first, "first");
    transfer.Transfer(second, "second");
}

ShaderVariantCollection::ShaderVariantCollection(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_WarmedUp(false)
{
}

ShaderVariantCollection::~ShaderVariantCollection() = default;

template<class TransferFunction>
void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    SerializedShaderDetail::TransferMapPairs(transfer, m_Shaders, "m_Shaders");
    if constexpr (TransferFunction::IsReading())
    {
        // Ordered by shader, one entry per shader (the first kept).
        std::stable_sort(m_Shaders.begin(), m_Shaders.end(),
            [](const ShaderVariantEntry& a, const ShaderVariantEntry& b) { return a.first.GetInstanceID() < b.first.GetInstanceID(); });
        ShaderVariantEntry* last = std::unique(m_Shaders.begin(), m_Shaders.end(),
            [](const ShaderVariantEntry& a, const ShaderVariantEntry& b) { return a.first.GetInstanceID() == b.first.GetInstanceID(); });
        m_Shaders.erase(last, m_Shaders.end());
    }
}

void ShaderVariantCollection::PostLoad(int32_t mode)
{
    NamedObject::PostLoad(mode);
    for (ShaderVariantEntry& entry : m_Shaders)
        for (ShaderVariantRecord& variant : entry.second.variants)
            ParseShaderKeywordString(variant.keywords.c_str(), variant.keywordSet);
}

bool ShaderVariantCollection::AddVariant(Shader* shader, const char* keywords, int32_t passType)
{
    const int32_t id = shader != nullptr ? shader->GetInstanceID() : 0;
    ShaderVariantEntry* at = std::lower_bound(m_Shaders.begin(), m_Shaders.end(), id,
        [](const ShaderVariantEntry& entry, int32_t key) { return entry.first.GetInstanceID() < key; });
    if (at == m_Shaders.end() || at->first.GetInstanceID() != id)
    {
        const size_t index = size_t(at - m_Shaders.begin());
        ShaderVariantEntry entry;
        entry.first = PPtr<Shader>(shader);
        m_Shaders.insert(m_Shaders.begin() + index, entry);
        at = m_Shaders.begin() + index;
    }
    ShaderVariantRecord record;
    ParseShaderKeywordString(keywords != nullptr ? keywords : "", record.keywordSet);
    for (const ShaderVariantRecord& listed : at->second.variants)
        if (listed.passType == passType && listed.keywordSet == record.keywordSet)
            return false;
    ShaderKeywordSetToString(record.keywordSet, record.keywords);
    record.passType = passType;
    at->second.variants.push_back(record);
    return true;
}

int32_t ShaderVariantCollection::GetVariantCount() const
{
    int32_t count = 0;
    for (const ShaderVariantEntry& entry : m_Shaders)
        count += int32_t(entry.second.variants.size());
    return count;
}

int32_t WarmUpVariantCollection(ShaderVariantCollection& collection)
{
    if (collection.m_WarmedUp)
        return 0;
    collection.m_WarmedUp = true;
    if (collection.m_Shaders.empty() || !IsGfxDeviceCreated())
        return 0;
    GfxDevice& device = *GetGfxDevice();
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
    {
        device.BeginFrame();
        if (!device.IsValidState())
        {
            device.EndFrame();
            return 0;
        }
    }

    WarmUpDraw geometry = {&device, nullptr, 0};
    if (device.GetRenderer() != kGfxRendererNull)
    {
        DynamicVBO& vbo = *GetDynamicVBO(device);
        DynamicVBOChunk chunk;
        if (vbo.GetChunk(kWarmUpVertexStride, 3, 0, kPrimitiveTriangles, chunk))
        {
            std::memset(chunk.vertices, 0, 3 * kWarmUpVertexStride);
            vbo.ReleaseChunk(3, 0);
            geometry.vbo = &vbo;
        }
    }

    const Matrix4x4f world = device.GetWorldMatrix();
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    if (geometry.vbo != nullptr && s_WarmUpServices != nullptr && s_WarmUpServices->loadFullScreenOrthoMatrix != nullptr)
        s_WarmUpServices->loadFullScreenOrthoMatrix(device, -1.0f, 100.0f);

    ShaderPassContext context;
    if (const ShaderPassContext* global = GetGlobalShaderPassContext())
        context.CopyFrom(*global);
    int32_t drawn = 0;
    for (const ShaderVariantEntry& entry : collection.m_Shaders)
    {
        Shader* shader = entry.first;
        ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        if (runtime == nullptr)
            continue;
        for (const ShaderVariantRecord& variant : entry.second.variants)
        {
            if (variant.passType < 0 || variant.passType >= kShaderLightModeCount)
                continue;
            bool any = false;
            for (int32_t s = 0; s < runtime->GetSubShaderCount(); ++s)
            {
                const ShaderLab::SubShader& subShader = *runtime->GetSubShader(s);
                if (subShader.GetLOD() > GetGlobalMaximumShaderLOD())
                    continue;
                for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
                {
                    ShaderLab::Pass& pass = *subShader.GetPass(p);
                    if (pass.GetType() != ShaderLab::kPassNormal || pass.GetLightMode() != variant.passType)
                        continue;
                    context.keywords = variant.keywordSet;
                    any |= DrawWarmUpVariant(pass, *shader, context, geometry);
                }
            }
            drawn += any ? 1 : 0;
        }
    }

    device.SetWorldMatrix(world);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    if (beganFrame)
        device.EndFrame();
    if (IsShaderReportRequested())
        PrintConsole("Warmed up %d variant(s)\n", int(drawn));
    return drawn;
}

IMPLEMENT_OBJECT_SERIALIZE(ShaderVariantCollection)
