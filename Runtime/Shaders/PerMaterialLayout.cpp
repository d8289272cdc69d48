// The per-material and per-draw constant-buffer layouts of a shader, computed once its run-time
// form is built: which sub-shaders keep their material values in one "KestuPerMaterial" buffer
// and their per-object built-in values in one "KestuPerDraw" buffer laid out alike (status 0),
// or the first reason why not.
#include <algorithm>
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/PerDrawLayoutChecker.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Shaders/SubProgram.h"

namespace
{
// Interned once: compared with the parameters' names at every computation.
struct LayoutNames
{
    FastPropertyName perMaterial{"KestuPerMaterial"};
    FastPropertyName perDraw{"KestuPerDraw"};
    FastPropertyName lighting[ShaderLab::kLightingTextureCount] = {FastPropertyName("kestu_DynamicLightmap"),
        FastPropertyName("kestu_DynamicDirectionality"), FastPropertyName("kestu_Lightmap"), FastPropertyName("kestu_LightmapInd"),
        FastPropertyName("kestu_ProbeVolumeSH"), FastPropertyName("kestu_SpecCube0"), FastPropertyName("kestu_SpecCube1")};
};

const LayoutNames& GetLayoutNames()
{
    static const LayoutNames names;
    return names;
}

int32_t LightingSlot(const LayoutNames& names, FastPropertyName name)
{
    for (int32_t h = 0; h < ShaderLab::kLightingTextureCount; ++h)
        if (names.lighting[h] == name)
            return h;
    return -1;
}

bool IsPerMaterialValueType(int32_t valueType)
{
    return valueType == 0 || valueType == 1 || valueType == 5;
}

// One warning per process: the tables of material textures hold 64 entries.
void WarnTooManyMaterialTextures(const Shader& shader)
{
    static bool warned = false;
    if (warned)
        return;
    warned = true;
    DebugStringToFileFormat(kLogModeWarning, __FILE__, __LINE__, shader.GetInstanceID(),
        "Shader '%s' reads more than %d material textures: its sub-shaders are not drawn batched", shader.GetName(),
        int(ShaderLab::kMaxMaterialTextures));
}
} // namespace

bool Shader::ComputePerMaterialLayout()
{
    m_PerMaterialLayout.clear();
    m_MaterialTextureCount = 0;
    m_PerMaterialBufferSize = -1;
    m_PerMaterialCompatible = false;
    if (m_Shader == nullptr)
        return false;
    const LayoutNames& names = GetLayoutNames();
    const ShaderPropertySheet* defaults = m_Shader->GetDefaultProperties();
    auto isMaterialProperty = [defaults](FastPropertyName name) { return defaults != nullptr && defaults->HasProperty(name); };
    auto inLayout = [this](FastPropertyName name) {
        return std::any_of(m_PerMaterialLayout.begin(), m_PerMaterialLayout.end(),
            [name](const PerMaterialLayoutEntry& entry) { return entry.name == name; });
    };

    PerDrawLayoutChecker checker;
    for (int32_t s = 0; s < m_Shader->GetSubShaderCount(); ++s)
    {
        ShaderLab::SubShader& subShader = *m_Shader->GetSubShader(s);
        PerDrawLayout& record = subShader.GetPerDrawLayout();
        checker.Reset();
        ResetPerDrawLayout(record);
        record.status = kPerDrawNotEvaluated;
        int32_t lightingStage = -1;
        bool overflow = false;
        for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
        {
            ShaderLab::Pass& pass = *subShader.GetPass(p);
            for (int32_t stage = 0; stage < ShaderLab::kShaderStageCount; ++stage)
            {
                ShaderLab::Program* program = pass.GetState().programs[stage];
                if (program == nullptr)
                    continue;
                for (int32_t v = 0; v < program->GetSubProgramCount(); ++v)
                {
                    ShaderLab::SubProgram& variant = *program->GetSubProgram(v);
                    ShaderLab::SubProgramBatchingBindings& bindings = variant.GetBatchingBindings();
                    bindings = ShaderLab::SubProgramBatchingBindings();
                    const GpuProgramParameters& params = variant.GetParameters();

                    for (const GpuProgramTextureParameter& texture : params.GetTextureParams())
                    {
                        const uint32_t place = uint32_t(uint16_t(texture.index)) | uint32_t(uint16_t(texture.samplerIndex)) << 16;
                        const int32_t slot = LightingSlot(names, texture.name);
                        if (slot >= 0)
                        {
                            if (lightingStage == -1)
                                lightingStage = stage;
                            else if (lightingStage != stage)
                                checker.SetStatus(kLightingTexturesInSeveralStages, texture.name.GetName());
                            bindings.lightingTextures[slot] = int32_t(place);
                            ++bindings.lightingTextureCount;
                            continue;
                        }
                        if (defaults == nullptr || defaults->FindPropertyOfKind(texture.name, kShaderPropertyTexture) < 0)
                            continue;
                        int32_t index = 0;
                        while (index < m_MaterialTextureCount && !(m_MaterialTextures[index].name == texture.name))
                            ++index;
                        if (index == m_MaterialTextureCount)
                        {
                            if (m_MaterialTextureCount == ShaderLab::kMaxMaterialTextures)
                            {
                                overflow = true;
                                continue;
                            }
                            m_MaterialTextures[m_MaterialTextureCount++] = {texture.name, texture.dimension};
                        }
                        if (bindings.materialTextureCount == ShaderLab::kMaxMaterialTextures)
                        {
                            overflow = true;
                            continue;
                        }
                        bindings.materialTextures[bindings.materialTextureCount++] = {index, uint16_t(texture.index), uint16_t(texture.samplerIndex)};
                    }

                    for (const GpuProgramConstantBuffer& buffer : params.GetConstantBuffers())
                    {
                        if (!(buffer.name == names.perMaterial))
                        {
                            for (const GpuProgramValueParameter& member : buffer.values)
                                if (isMaterialProperty(member.name))
                                {
                                    checker.SetStatus(kPerMaterialPropertyInOtherBuffer, member.name.GetName());
                                    break;
                                }
                        }
                        else
                        {
                            if (m_PerMaterialBufferSize == -1)
                                m_PerMaterialBufferSize = int32_t(buffer.size);
                            if (m_PerMaterialBufferSize == int32_t(buffer.size))
                            {
                                if (bindings.perMaterialBindPoint == -1)
                                    bindings.perMaterialBindPoint = buffer.bindIndex;
                                for (const GpuProgramValueParameter& member : buffer.values)
                                {
                                    if (inLayout(member.name))
                                        continue;
                                    if (!IsPerMaterialValueType(member.valueType))
                                    {
                                        checker.SetStatus(kPerMaterialUnsupportedType, member.name.GetName());
                                        continue;
                                    }
                                    PerMaterialLayoutEntry entry;
                                    entry.name = member.name;
                                    entry.kind = (member.flags & kGpuProgramValueMatrix) != 0 ? 2 : member.rows > 1 ? 1 : 0;
                                    entry.isInteger = member.valueType != 0 ? 1 : 0;
                                    entry.size = member.arraySize == 0 ? int32_t(member.rows) * member.columns : member.arraySize * member.columns * 4;
                                    entry.offset = member.index;
                                    m_PerMaterialLayout.push_back(entry);
                                }
                            }
                            else
                                checker.SetStatus(kPerMaterialBufferSizesDiffer, pass.GetName().c_str());
                        }
                        if (!(buffer.name == names.perDraw))
                        {
                            for (const GpuProgramValueParameter& member : buffer.values)
                                if (IsBuiltinPerDrawName(member.name.GetName()))
                                    checker.SetStatus(kPerDrawBuiltinOutsideBuffer, member.name.GetName());
                        }
                        else
                        {
                            checker.SetBufferSize(int32_t(buffer.size));
                            for (const GpuProgramValueParameter& member : buffer.values)
                                checker.AddParameter(member.name.GetName(), member.index, member.valueType, member.rows, member.columns);
                            if (bindings.perDrawBindPoint == -1)
                                bindings.perDrawBindPoint = buffer.bindIndex;
                        }
                    }

                    // The object matrices sit in fixed slots, not among the buffers' values.
                    for (int32_t slot = 0; slot < 2; ++slot)
                    {
                        const BuiltinMatrixSlot& matrix = params.GetBuiltinMatrixSlot(slot);
                        if (matrix.index == -1)
                            continue;
                        const char* name = GetBuiltinPerDrawMatrixName(slot);
                        const bool inPerDraw = matrix.constantBufferName == names.perDraw &&
                            std::any_of(params.GetConstantBuffers().begin(), params.GetConstantBuffers().end(), [&](const GpuProgramConstantBuffer& buffer) {
                                return buffer.name == matrix.constantBufferName && buffer.size == matrix.constantBufferSize;
                            });
                        if (inPerDraw)
                            checker.AddParameter(name, matrix.index, 0, matrix.rows, matrix.columns);
                        else
                            checker.SetStatus(kPerDrawBuiltinOutsideBuffer, name);
                    }

                    // Loose values (the list holds the matrices after the vectors).
                    for (const GpuProgramValueParameter& value : params.GetValueParams())
                        if (isMaterialProperty(value.name))
                        {
                            checker.SetStatus(kPerMaterialPropertyOutsideBuffers, value.name.GetName());
                            break;
                        }
                }
            }
        }
        if (overflow)
        {
            WarnTooManyMaterialTextures(*this);
            continue;
        }
        if (checker.GetStatus() != kPerDrawCompatible)
        {
            if (record.status == kPerDrawNotEvaluated)
                record.status = checker.GetStatus();
            continue;
        }
        if (checker.ComputeGroupOffsets(record.groupOffsets))
        {
            record.foundGroups = checker.GetFoundGroups();
            record.bufferSize = checker.GetBufferSize();
            record.status = kPerDrawCompatible;
            m_PerMaterialCompatible = true;
        }
        else
            ResetPerDrawLayout(record);
    }
    std::sort(m_PerMaterialLayout.begin(), m_PerMaterialLayout.end(),
        [](const PerMaterialLayoutEntry& a, const PerMaterialLayoutEntry& b) { return a.name.index < b.name.index; });
    return true;
}
