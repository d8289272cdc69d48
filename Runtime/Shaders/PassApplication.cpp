// Applying a pass before a draw: the variant of each stage for the keywords in force (cached per
// keyword set, refused variants excluded and the choice made again in step for every stage), the
// programs bound with the sheets' values, then the pass's state objects.
#include <xxhash.h>
#include <algorithm>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Scripting/PluginExtensions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPassApplication.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderCompilerExtPluginConfigure.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/SubProgram.h"

namespace ShaderLab
{
namespace
{
constexpr uint32_t kVariantCacheSeed = 0x8F37154Bu;
constexpr int32_t kMaxVariantRetries = 10;
GrabPassApplyFunction s_GrabPassApply = nullptr;

bool ContainsSet(const dynamic_array<ShaderKeywordSet>& sets, const ShaderKeywordSet& set)
{
    return std::find(sets.begin(), sets.end(), set) != sets.end();
}

// The error shader's first pass: each stage's first variant, its GPU program made.
void ChooseErrorShaderPrograms(SubProgramSet& out)
{
    out = SubProgramSet();
    RuntimeShader* error = Shader::GetSharedErrorRuntimeShader();
    SubShader* active = error != nullptr ? error->GetActiveSubShader() : nullptr;
    if (active == nullptr || active->GetPassCount() == 0)
        return;
    ShaderState& state = active->GetPass(0)->GetState();
    for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
    {
        Program* program = state.programs[stage];
        if (program == nullptr || program->GetSubProgramCount() == 0)
            continue;
        out.stages[stage] = program->GetSubProgram(0);
        out.stages[stage]->EnsureGpuProgram();
    }
}

int32_t ErrorShaderResult(int32_t result, Shader* shader, SubProgramSet& out)
{
    ChooseErrorShaderPrograms(out);
    if (result == 1)
        QueueShaderForErrorShader(shader);
    else
        QueueShaderForRecheck(shader);
    return result;
}

// Only a fragment variant holding the one linked program of every stage: it cannot draw alone.
bool IsLoneCombinedFragment(const SubProgramSet& set)
{
    const SubProgram* fragment = set.stages[kShaderFragment];
    return set.stages[kShaderVertex] == nullptr && fragment != nullptr && fragment->GetGpuProgram() != nullptr &&
           fragment->GetGpuProgram()->m_Kind == 6;
}
} // namespace

void SetGrabPassApplyFunction(GrabPassApplyFunction function)
{
    s_GrabPassApply = function;
}

int32_t FindBestVariant(const ShaderKeywordSet& requested, const ShaderKeywordSet* variants, int32_t variantCount,
    const ShaderKeywordSet* excluded, int32_t excludedCount)
{
    int32_t best = -1;
    int32_t bestScore = INT32_MIN;
    for (int32_t i = 0; i < variantCount; ++i)
    {
        int32_t matched = 0;
        int32_t extra = 0;
        for (int word = 0; word < 4; ++word)
        {
            matched += __builtin_popcountll(variants[i].words[word] & requested.words[word]);
            extra += __builtin_popcountll(variants[i].words[word] & ~requested.words[word]);
        }
        const int32_t score = matched - 16 * extra;
        if (score <= bestScore)
            continue;
        if (std::find(excluded, excluded + excludedCount, variants[i]) != excluded + excludedCount)
            continue;
        best = i;
        bestScore = score;
    }
    return best;
}

size_t Program::KeyHash::operator()(const ShaderKeywordSet& set) const
{
    return XXH32(set.words, sizeof(set.words), kVariantCacheSeed);
}

SubProgram* Program::FindSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet* found, int32_t& status)
{
    status = 0;
    if (m_GpuProgramID == -1 && m_SubPrograms.empty())
        return nullptr;
    // When a shader-compiler extension handles requested keywords at this stage, only a cached
    // variant that carries such keywords itself is taken from the cache.
    const bool extensionKeywords = ShaderExtensionsSelectKeywords(requested) && ShaderExtensionsWantFirstMask(m_Stage);
    auto cached = m_LookupCache.find(requested);
    if (cached != m_LookupCache.end() &&
        (!extensionKeywords || (cached->second != nullptr && ShaderExtensionsSelectKeywords(cached->second->GetKeywords()))))
        return cached->second;

    m_FailedLock.ReadLock();
    const int32_t index = FindBestVariant(requested, m_Keywords.data(), int32_t(m_Keywords.size()), m_FailedKeywords.data(),
        int32_t(m_FailedKeywords.size()));
    m_FailedLock.ReadUnlock();
    SubProgram* result = index >= 0 ? m_SubPrograms[size_t(index)] : nullptr;
    if (result != nullptr)
    {
        result->EnsureGpuProgram();
        const GpuProgram* gpuProgram = result->GetGpuProgram();
        GfxDevice* device = GetUncheckedGfxDevice();
        const bool nullDevice = device == nullptr || device->GetRenderer() == kGfxRendererNull;
        if (!nullDevice && (gpuProgram == nullptr || !gpuProgram->IsSupported()))
        {
            AddFailedKeywords(requested);
            if (found != nullptr)
            {
                AddFailedKeywords(result->GetKeywords());
                *found = result->GetKeywords();
            }
            status = 2;
        }
    }
    if (status == 0)
        m_LookupCache[requested] = result;
    return result;
}

void Program::AddFailedKeywords(const ShaderKeywordSet& set)
{
    m_FailedLock.WriteLock();
    if (!ContainsSet(m_FailedKeywords, set))
        m_FailedKeywords.push_back(set);
    m_FailedLock.WriteUnlock();
}

void Program::GetFailedKeywords(dynamic_array<ShaderKeywordSet>& out)
{
    m_FailedLock.ReadLock();
    for (const ShaderKeywordSet& set : m_FailedKeywords)
        if (!ContainsSet(out, set))
            out.push_back(set);
    m_FailedLock.ReadUnlock();
}

bool Program::HasAnyVariantIn(const dynamic_array<ShaderKeywordSet>& sets) const
{
    for (const ShaderKeywordSet& keywords : m_Keywords)
        if (ContainsSet(sets, keywords))
            return true;
    return false;
}

void Program::RemoveVariants(const dynamic_array<ShaderKeywordSet>& sets)
{
    m_LookupCache.clear();
    GfxDevice* device = GetUncheckedGfxDevice();
    for (size_t i = 0; i < m_SubPrograms.size();)
    {
        if (!ContainsSet(sets, m_Keywords[i]))
        {
            ++i;
            continue;
        }
        if (device != nullptr)
            device->DestroySubProgram(m_SubPrograms[i]);
        KESTU_DELETE(m_SubPrograms[i], MemLabelIdentifier::Shader);
        m_SubPrograms[i] = m_SubPrograms.back();
        m_Keywords[i] = m_Keywords.back();
        m_SubPrograms.pop_back();
        m_Keywords.pop_back();
    }
}

int32_t SelectSubPrograms(ShaderState& state, Shader* shader, SubProgramSet& out, const ShaderPassContext& context)
{
    const ShaderKeywordSet& requested = context.keywords;
    ShaderKeywordSet found;
    int32_t retries = 0;
    bool failed = false;
    bool giveUp = false;
    for (;;)
    {
        for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
        {
            Program* program = state.programs[stage];
            if (program == nullptr)
            {
                out.stages[stage] = nullptr;
                continue;
            }
            int32_t status = 0;
            out.stages[stage] = program->FindSubProgram(requested, &found, status);
            if (status != 2)
                continue;
            for (Program* other : state.programs)
                if (other != nullptr)
                {
                    other->AddFailedKeywords(requested);
                    other->AddFailedKeywords(found);
                }
            out = SubProgramSet();
            failed = true;
            ++retries;
            if (retries >= kMaxVariantRetries)
                giveUp = true;
            else
                stage = -1;
        }
        if (!failed)
            return IsLoneCombinedFragment(out) ? ErrorShaderResult(1, shader, out) : 0;

        state.failedLock.WriteLock();
        for (Program* program : state.programs)
            if (program != nullptr)
                program->GetFailedKeywords(state.failedKeywords);
        state.failedLock.WriteUnlock();
        bool anyToRemove = false;
        for (Program* program : state.programs)
            anyToRemove |= program != nullptr && program->HasAnyVariantIn(state.failedKeywords);
        if (!anyToRemove)
        {
            if (giveUp || state.incomplete)
                return ErrorShaderResult(2, shader, out);
            return IsLoneCombinedFragment(out) ? ErrorShaderResult(2, shader, out) : 0;
        }
        for (Program* program : state.programs)
        {
            if (program == nullptr)
                continue;
            program->RemoveVariants(state.failedKeywords);
            if (program->GetSubProgramCount() == 0)
                state.incomplete = true;
        }
        giveUp |= state.incomplete;
        if (retries >= kMaxVariantRetries)
            return ErrorShaderResult(2, shader, out);
        // A stage left without variants gives null from now on: the next round ends in the error path.
        out = SubProgramSet();
    }
}

uint32_t Pass::ApplyPass(int32_t stateKey, const ShaderPropertySheet* materialSheet, ShaderPassContext& context, Shader* shader,
    int32_t, GrabPassTextures* grabMap, SubProgramSet* outPrograms, const RenderStateOverride* stateOverride)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
    {
        if (outPrograms != nullptr)
            *outPrograms = SubProgramSet();
        return kNoDrawChannels;
    }
    device->AddSetPassCallStat();
    if (m_Type == kPassGrab && s_GrabPassApply != nullptr)
        s_GrabPassApply(*this, context, grabMap);
    if (m_Type != kPassNormal)
    {
        if (outPrograms != nullptr)
            *outPrograms = SubProgramSet();
        return kNoDrawChannels;
    }

    SubProgramSet chosen;
    if (SelectSubPrograms(m_State, shader, chosen, context) == 2)
    {
        if (outPrograms != nullptr)
            *outPrograms = chosen;
        return kNoDrawChannels;
    }
    if (outPrograms != nullptr)
        *outPrograms = chosen;

    GfxStageProgram stages[kShaderTypeCount];
    GfxPassPrograms passPrograms;
    for (int32_t stage = 1; stage < kShaderStageCount; ++stage)
    {
        SubProgram* subProgram = chosen.stages[stage];
        if (subProgram == nullptr)
            continue;
        stages[stage].subProgram = subProgram;
        stages[stage].program = subProgram->GetGpuProgram();
        stages[stage].parameters = &subProgram->GetParameters();
        passPrograms.stages[stage] = &stages[stage];
    }
    SetShaders(*device, &passPrograms, materialSheet, &context.properties);
    const uint32_t channels = chosen.stages[kShaderVertex] != nullptr ? uint32_t(chosen.stages[kShaderVertex]->GetSourceMap()) : kNoDrawChannels;

    PassStateObjects states;
    if (m_State.dependsOnOtherProperties)
        states = m_State.CreateStateObjects(*device, materialSheet, &context.properties);
    else
    {
        // The objects of the material's own state values (its key) are made at the first
        // application with them; those of the global values too when the shader was built before
        // the device existed.
        m_State.EnsureStateObjects(stateKey, materialSheet, &context.properties);
        if (const PassStateObjects* made = m_State.FindStateObjects(stateKey))
            states = *made;
    }
    // Truncated; a property value out of range (or NaN) is clamped first.
    const float reference = m_State.stencilRef.Get(materialSheet, &context.properties);
    const int32_t stencilRef = reference != reference      ? 0
                               : reference <= -2147483520.0f ? INT32_MIN
                               : reference >= 2147483520.0f  ? INT32_MAX
                                                             : int32_t(reference);
    ApplyPassRenderState(*device, states, stencilRef, context.applyStencil != 0, stateOverride);
    return channels;
}
} // namespace ShaderLab

namespace
{
// The context's keywords with a material's added, restored whichever way the application ends.
class AddedKeywordsScope
{
public:
    AddedKeywordsScope(ShaderPassContext& context, const ShaderKeywordSet& added) : m_Context(context), m_Saved(context.keywords)
    {
        for (int i = 0; i < 4; ++i)
            m_Context.keywords.words[i] |= added.words[i];
    }
    ~AddedKeywordsScope() { m_Context.keywords = m_Saved; }
    AddedKeywordsScope(const AddedKeywordsScope&) = delete;
    AddedKeywordsScope& operator=(const AddedKeywordsScope&) = delete;

private:
    ShaderPassContext& m_Context;
    ShaderKeywordSet m_Saved;
};
} // namespace

uint32_t ApplyMaterialPassWithKeywords(const SharedMaterialData& material, ShaderPassContext& context, Shader* shader, ShaderLab::Pass* pass,
    int32_t passIndex, GrabPassTextures* grabMap, ShaderLab::SubProgramSet* outPrograms, const RenderStateOverride* stateOverride)
{
    if (pass == nullptr)
    {
        if (outPrograms != nullptr)
            *outPrograms = ShaderLab::SubProgramSet();
        return ShaderLab::kNoDrawChannels;
    }
    AddedKeywordsScope keywords(context, material.keywords);
    return pass->ApplyPass(int32_t(material.stateKeyHash), &material.properties, context, shader, passIndex, grabMap, outPrograms, stateOverride);
}
