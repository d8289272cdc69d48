#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderSourceHelpers.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"

namespace
{
const char* const kStageNames[kGlslStageCountGLES] = {"VERTEX", "FRAGMENT", "GEOMETRY", "HULL", "DOMAIN"};
// The call layer's stage numbers of the program's stages.
const int32_t kCompileStages[kGlslStageCountGLES] = {0, 4, 3, 1, 2};

struct AttributeNameGLES
{
    const char* name;
    int32_t channel;
};
// Both spellings of each input (the older one first), in binding order.
const AttributeNameGLES kAttributeNames[30] = {
    {"_glesVertex", 0},         {"in_POSITION0", 0},       {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0}, {"_glesNormal", 1},
    {"in_NORMAL0", 1},          {"_glesTANGENT", 2},       {"in_TANGENT0", 2},          {"_glesColor", 3},          {"in_COLOR0", 3},
    {"_glesMultiTexCoord0", 4}, {"in_TEXCOORD0", 4},       {"_glesMultiTexCoord1", 5},  {"in_TEXCOORD1", 5},        {"_glesMultiTexCoord2", 6},
    {"in_TEXCOORD2", 6},        {"_glesMultiTexCoord3", 7}, {"in_TEXCOORD3", 7},        {"_glesMultiTexCoord4", 8}, {"in_TEXCOORD4", 8},
    {"_glesMultiTexCoord5", 9}, {"in_TEXCOORD5", 9},       {"_glesMultiTexCoord6", 10}, {"in_TEXCOORD6", 10},       {"_glesMultiTexCoord7", 11},
    {"in_TEXCOORD7", 11},       {"_glesBLENDWEIGHT", 12},  {"in_BLENDWEIGHT0", 12},     {"_glesBLENDINDICES", 13},  {"in_BLENDINDICES0", 13},
};

void Trim(basic_string& text)
{
    const char* const blanks = " \n\t";
    const size_t first = text.find_first_not_of(blanks);
    if (first == basic_string::npos)
    {
        text.resize(0);
        return;
    }
    const size_t last = text.find_last_not_of(blanks);
    text.erase(last + 1);
    text.erase(0, first);
}

// The context's version digits of a context level (ES 2.0, 3.0, 3.1, 3.1, then the desktop
// cores 3.2 to 4.5).
void ContextVersionOfLevel(int32_t level, int32_t& major, int32_t& minor)
{
    static const int32_t kVersions[13][2] = {{2, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 1}, {3, 2}, {3, 3}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}};
    const int32_t index = level >= 0 && level <= 12 ? level : 2;
    major = kVersions[index][0];
    minor = kVersions[index][1];
}

const char* ShaderNameOf(const CreateGpuProgramOutput& output)
{
    return output.shaderName != nullptr ? output.shaderName : "<unknown>";
}

void WriteOver(basic_string& text, size_t offset, const basic_string& value)
{
    if (offset + value.size() <= text.size())
        std::memcpy(text.begin() + offset, value.data(), value.size());
}

GlslBuildResultGLES BuildOnce(const basic_string sources[kGlslStageCountGLES], bool precisionRetry, uint32_t& channelMask, uint32_t& program)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& gles = caps.gles;
    program = 0;
    channelMask = 0;
    if (!sources[kGlslGeometryGLES].empty() && (caps.shaderCaps & kShaderCapsGeometry) == 0)
        return kGlslBuildUnsupportedStage;
    if ((!sources[kGlslHullGLES].empty() || !sources[kGlslDomainGLES].empty()) && (caps.shaderCaps & (1u << 17)) == 0)
        return kGlslBuildUnsupportedStage;

    int32_t major = 3, minor = 0;
    ContextVersionOfLevel(gles.level, major, minor);
    GLuint shaders[kGlslStageCountGLES] = {0, 0, 0, 0, 0};
    bool failed = false;
    for (int32_t stage = 0; stage < kGlslStageCountGLES; ++stage)
    {
        if (sources[stage].empty())
            continue;
        basic_string text(sources[stage], MemLabelIdentifier::TempAlloc);
        if (stage == kGlslVertexGLES)
        {
            if (!gles.hasVertexTextures && (text.find("texture2D") != basic_string::npos || text.find("tex2D") != basic_string::npos))
            {
                ErrorString("GLES20: vprog textures are used, but not supported.\n");
                failed = true;
                continue;
            }
            if (caps.isES31OrCore42)
                PatchGlslVersion(text, major, minor);
            const size_t external = text.find("GL_OES_EGL_image_external");
            if (gles.isNVIDIA && !gles.hasVertexTextures && external != basic_string::npos)
            {
                const size_t directive = text.rfind("#extension", external);
                if (directive != basic_string::npos)
                {
                    const size_t end = text.find('\n', directive);
                    text.erase(directive, end == basic_string::npos ? basic_string::npos : end - directive);
                }
            }
        }
        else if (stage == kGlslFragmentGLES)
        {
            if (caps.isES31OrCore42)
                PatchGlslVersion(text, major, minor);
            if (precisionRetry)
            {
                const size_t at = text.find("#ifdef GL_FRAGMENT_PRECISION_HIGH");
                if (at != basic_string::npos)
                {
                    basic_string replacement("#if 1", MemLabelIdentifier::TempAlloc);
                    replacement.resize(33, ' ');
                    WriteOver(text, at, replacement);
                }
            }
            if (caps.hasFragmentDynamicIndexing)
            {
                const char* const define = "#define KESTU_DYNAMIC_INDEX_ES2 0";
                const size_t at = text.find(define);
                if (at != basic_string::npos)
                    text[at + std::strlen(define) - 1] = '1';
            }
        }
        shaders[stage] = gGL->CompileShader(kCompileStages[stage], text.c_str());
    }
    for (int32_t stage = 0; stage < kGlslStageCountGLES; ++stage)
    {
        if (shaders[stage] != 0 && !gGL->CheckShader(shaders[stage]))
        {
            shaders[stage] = 0;
            failed = true;
        }
    }
    GlslBuildResultGLES result = failed ? kGlslBuildCompileFailed : kGlslBuildOK;
    if (!failed)
    {
        GLuint linked = gGL->CreateProgram(shaders[kGlslVertexGLES], shaders[kGlslHullGLES], shaders[kGlslDomainGLES], shaders[kGlslGeometryGLES], shaders[kGlslFragmentGLES]);
        // Locations by the name table, in the order the names are found.
        const basic_string& vertex = sources[kGlslVertexGLES];
        const int32_t maxAttributes = gles.maxVertexAttribs;
        GLuint location = 0;
        for (const AttributeNameGLES& attribute : kAttributeNames)
        {
            if (vertex.find(attribute.name) == basic_string::npos)
                continue;
            if (int32_t(location) >= maxAttributes)
            {
                ErrorStringMsg("Shader uses too many vertex attributes for this platform (max is %i)", maxAttributes);
                failed = true;
                break;
            }
            gGL->glBindAttribLocation(linked, location++, attribute.name);
            channelMask |= 1u << attribute.channel;
        }
        if (failed)
        {
            gGL->DetachShaders(linked, shaders[kGlslVertexGLES], shaders[kGlslHullGLES], shaders[kGlslDomainGLES], shaders[kGlslGeometryGLES], shaders[kGlslFragmentGLES]);
            gGL->DeleteProgram(linked);
            result = kGlslBuildCompileFailed;
        }
        else
        {
            gGL->LinkProgram(linked);
            gGL->DetachShaders(linked, shaders[kGlslVertexGLES], shaders[kGlslHullGLES], shaders[kGlslDomainGLES], shaders[kGlslGeometryGLES], shaders[kGlslFragmentGLES]);
            if (gGL->CheckProgram(linked))
                program = linked;
            else
                result = kGlslBuildLinkFailed;
        }
    }
    for (GLuint& shader : shaders)
        gGL->DeleteShader(shader);
    return result;
}
}

void PatchGlslVersion(basic_string& source, int32_t major, int32_t minor)
{
    const char* const directive = "#version ";
    const size_t at = source.find(directive);
    if (at == basic_string::npos)
        return;
    const size_t digits = at + std::strlen(directive);
    if (digits + 3 <= source.size() && std::memcmp(source.data() + digits, "100", 3) == 0)
        return;
    if (digits + 2 > source.size())
        return;
    source[digits] = char('0' + std::clamp(major, 0, 9));
    source[digits + 1] = char('0' + std::clamp(minor, 0, 9));
}

void ConvertGlslValuesToIntegers(void* values, uint32_t count)
{
    uint8_t* bytes = static_cast<uint8_t*>(values);
    for (uint32_t i = 0; i < count; ++i)
    {
        float input;
        std::memcpy(&input, bytes + size_t(i) * 4, sizeof(input));
        const int32_t asInt = input != input ? 0 : input >= 2147483520.0f ? INT32_MAX : input <= -2147483648.0f ? INT32_MIN : int32_t(input);
        std::memcpy(bytes + size_t(i) * 4, &asInt, sizeof(asInt));
    }
}

basic_string FormatGlslInstancingSize(int32_t size)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", int(size));
    basic_string value(text, MemLabelIdentifier::GfxDevice);
    value.resize(kGlslInstancingSizeLength, ' ');
    return value;
}

uint32_t CompileAndLinkGlslProgram(const basic_string sources[kGlslStageCountGLES], uint32_t& channelMask, GlslBuildResultGLES* result)
{
    uint32_t program = 0;
    GlslBuildResultGLES outcome = BuildOnce(sources, false, channelMask, program);
    if (outcome == kGlslBuildLinkFailed && !GetGraphicsCaps().gles.hasFragmentHighPrecision)
        outcome = BuildOnce(sources, true, channelMask, program);
    if (result != nullptr)
        *result = outcome;
    return outcome == kGlslBuildOK ? program : 0;
}

// ---------------------------------------------------------------------------------------------

GlslGpuProgramGLES::GlslGpuProgramGLES(const uint8_t* blob, size_t blobSize)
    : m_Source(reinterpret_cast<const char*>(blob), blobSize, MemLabelIdentifier::GfxDevice)
{
    m_Kind = 6;
    m_NotSupported = 0;
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    if (gGL == nullptr)
        return;
    for (GlslProgramVariant& variant : m_Variants)
    {
        if (gDeviceStateGLES != nullptr && gDeviceStateGLES->program == variant.program)
            gDeviceStateGLES->program = kNoObjectGLES;
        GLuint name = variant.program;
        gGL->DeleteProgram(name);
    }
}

GlslGpuProgramGLES* GlslGpuProgramGLES::Create(const uint8_t* blob, size_t blobSize, CreateGpuProgramOutput& output)
{
    GlslGpuProgramGLES* program = KESTU_NEW(GlslGpuProgramGLES, MemLabelIdentifier::GfxDevice, blob, blobSize);
    GpuProgramParameters* parameters = output.CreateParameters();
    if (program->m_Source.empty())
    {
        parameters->MakeReady();
        return program;
    }
    program->m_NotSupported = 1;
    if (gGL == nullptr)
    {
        parameters->MakeReady();
        return program;
    }
    if (!program->BuildFirstVariant(output))
    {
        for (GlslProgramVariant& variant : program->m_Variants)
        {
            GLuint name = variant.program;
            gGL->DeleteProgram(name);
        }
        program->m_Variants.clear();
        PrintConsole("Note: Creation of internal variant of shader '%s' failed.\n", ShaderNameOf(output));
        parameters->MakeReady();
    }
    return program;
}

bool GlslGpuProgramGLES::BuildFirstVariant(CreateGpuProgramOutput& output)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Stage split: each stage's blocks from what the previous stages left; the rest is common.
    basic_string rest(m_Source, MemLabelIdentifier::GfxDevice);
    basic_string stageTexts[kGlslStageCountGLES];
    for (int32_t stage = 0; stage < kGlslStageCountGLES; ++stage)
    {
        basic_string remainder(MemLabelIdentifier::GfxDevice);
        stageTexts[stage] = ExtractIfdefSection(kStageNames[stage], rest, &remainder);
        rest = remainder;
    }
    for (int32_t stage = 0; stage < kGlslStageCountGLES; ++stage)
    {
        m_StageSources[stage] = basic_string(MemLabelIdentifier::GfxDevice);
        if (stageTexts[stage].size() > 2)
        {
            m_StageSources[stage] = rest;
            m_StageSources[stage] += stageTexts[stage];
        }
        Trim(m_StageSources[stage]);
    }

    // The instancing size: every occurrence after the second of each stage is patched in place.
    for (int32_t stage = 0; stage < kGlslStageCountGLES; ++stage)
    {
        const basic_string& source = m_StageSources[stage];
        int32_t seen = 0;
        for (size_t at = source.find(kGlslInstancingSizeName); at != basic_string::npos; at = source.find(kGlslInstancingSizeName, at + kGlslInstancingSizeLength))
        {
            m_UsesInstancingSize = true;
            if (++seen > 2)
                m_InstancingOffsets[stage].push_back(uint32_t(at));
        }
    }
    if (m_UsesInstancingSize)
    {
        const basic_string size = FormatGlslInstancingSize(caps.gles.initialInstancingArraySize);
        for (int32_t stage = 0; stage < kGlslStageCountGLES; ++stage)
        {
            m_StoredSources[stage] = m_StageSources[stage];
            for (uint32_t offset : m_InstancingOffsets[stage])
                WriteOver(m_StageSources[stage], offset, size);
        }
    }

    if (caps.gles.hasClipDistance)
    {
        const basic_string& vertex = m_StageSources[kGlslVertexGLES];
        const size_t markerLength = std::strlen(kGlslClipDistanceMarker);
        for (size_t at = vertex.find(kGlslClipDistanceMarker); at != basic_string::npos; at = vertex.find(kGlslClipDistanceMarker, at + markerLength))
        {
            uint32_t value = 0;
            for (size_t i = at + markerLength; i < vertex.size() && vertex[i] >= '0' && vertex[i] <= '9' && value < 0x10000000u; ++i)
                value = value * 10 + uint32_t(vertex[i] - '0');
            m_ClipDistanceMask |= value;
        }
    }

    GlslProgramVariant& variant = m_Variants.push_back();
    variant = GlslProgramVariant();
    variant.instancingSize = m_UsesInstancingSize ? caps.gles.initialInstancingArraySize : 0;
    uint32_t channelMask = 0;
    variant.program = CompileAndLinkGlslProgram(m_StageSources, channelMask);
    if (variant.program == 0)
        return false;

    for (int32_t stage = 0; stage < kGlslStageCountGLES; ++stage)
        m_HasStage[stage] = !m_StageSources[stage].empty();
    if (m_HasStage[kGlslHullGLES])
    {
        GLint vertices = 0;
        gGL->glGetProgramiv(variant.program, GL_TESS_CONTROL_OUTPUT_VERTICES, &vertices);
        m_PatchVertices = vertices;
    }
    if (m_HasStage[kGlslGeometryGLES])
    {
        GLint type = 0;
        gGL->glGetProgramiv(variant.program, GL_GEOMETRY_INPUT_TYPE, &type);
        switch (type)
        {
            case GL_POINTS: m_GeometryInputTopology = kPrimitivePoints; break;
            case GL_LINES: m_GeometryInputTopology = kPrimitiveLines; break;
            case GL_LINE_STRIP: m_GeometryInputTopology = kPrimitiveLineStrip; break;
            case GL_TRIANGLES: m_GeometryInputTopology = kPrimitiveTriangles; break;
            case GL_TRIANGLE_STRIP: m_GeometryInputTopology = kPrimitiveTriangleStrip; break;
            default:
                ErrorString("GLSL shader program has a geometry shader with unsupported primitive input type");
                return false;
        }
    }

    GpuProgramParameters& parameters = *output.parameters;
    m_VertexInputMask = int32_t(channelMask);
    output.vertexInputMask = int32_t(channelMask);
    if (gDeviceStateGLES != nullptr)
        gDeviceStateGLES->SetProgram(variant.program, m_HasStage[kGlslHullGLES] || m_HasStage[kGlslDomainGLES], m_PatchVertices, 0);
    else
        gGL->SetProgram(variant.program);
    GpuProgramNameList names;
    ReflectGLSLProgramParameters(variant.program, parameters, &names, &m_InstancingRecord);
    // The pass learns which material values its programs read (its materials rehash on them).
    if (output.workList != nullptr)
        for (int32_t name : names)
            output.workList->push_back(name);
    BuildUniformCache(parameters);
    variant.locations.resize_uninitialized(parameters.GetValueParams().size());
    for (size_t k = 0; k < parameters.GetValueParams().size(); ++k)
        variant.locations[k] = parameters.GetValueParams()[k].index;
    for (int32_t slot = 0; slot < kBuiltinPerDrawMatrixCount; ++slot)
    {
        const BuiltinMatrixSlot& builtin = parameters.GetBuiltinMatrixSlot(slot);
        variant.builtinLocations[slot] = builtin.constantBufferSize == 0 ? builtin.index : -1;
    }

    // The uniform buffers of the blocks exist before the first values go into them.
    if (GfxDevice* device = IsRealGfxDeviceCreated() ? GetRealGfxDevice() : nullptr)
        for (const GpuProgramConstantBuffer& buffer : parameters.GetConstantBuffers())
            device->UpdateConstantBuffer(buffer.name.index, nullptr, int32_t(buffer.size));

    if (parameters.GetTextureParams().size() > caps.maxTextureUnits)
    {
        PrintConsole("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n", ShaderNameOf(output));
        return true;
    }
    m_NotSupported = 0;
    return true;
}

void GlslGpuProgramGLES::BuildUniformCache(const GpuProgramParameters& parameters)
{
    m_Uniforms.clear();
    uint32_t offset = 0;
    for (const GpuProgramValueParameter& value : parameters.GetValueParams())
    {
        GlslUniformRecordGLES& record = m_Uniforms.push_back();
        record = GlslUniformRecordGLES();
        record.offset = offset;
        record.rows = value.rows;
        record.columns = value.columns;
        record.arraySize = value.arraySize;
        record.baseType = uint8_t(value.valueType);
        record.vectorized = (value.flags & kGpuProgramValueVectorized) != 0 ? 1 : 0;
        record.floats = uint32_t(value.rows) * value.columns * uint32_t(std::max(1, value.arraySize));
        int32_t slot = -1;
        if (BuiltinPropertyNameIndex::FindPerDrawMatrix(value.name.GetName(), &slot) && parameters.GetBuiltinMatrixSlot(slot).index == value.index)
            record.perDraw = 1;
        offset += record.floats;
    }
    // A quiet NaN never equals a value: the first write always counts as a change.
    uint32_t nanBits = 0x7FC00000u;
    float nan;
    std::memcpy(&nan, &nanBits, sizeof(nan));
    m_UniformValues.resize_uninitialized(offset);
    std::fill(m_UniformValues.begin(), m_UniformValues.end(), nan);
}

void GlslGpuProgramGLES::WriteUniform(uint32_t index, const float* values, uint32_t count, uint32_t applyStamp)
{
    if (index >= m_Uniforms.size())
        return;
    GlslUniformRecordGLES& record = m_Uniforms[index];
    count = std::min(count, record.floats);
    float* stored = m_UniformValues.data() + record.offset;
    if (count < 17)
    {
        float converted[16];
        std::memcpy(converted, values, size_t(count) * sizeof(float));
        if (record.baseType != 0)
            ConvertGlslValuesToIntegers(converted, count);
        if (std::memcmp(stored, converted, size_t(count) * sizeof(float)) == 0)
            return;
        std::memcpy(stored, converted, size_t(count) * sizeof(float));
    }
    else
    {
        std::memcpy(stored, values, size_t(count) * sizeof(float));
        if (record.baseType != 0)
            ConvertGlslValuesToIntegers(stored, count);
    }
    record.stamp = applyStamp;
}

void GlslGpuProgramGLES::FlushUniforms(GlslProgramVariant& variant)
{
    if (variant.sentValues.size() != m_UniformValues.size() || variant.sentRecords.size() != m_Uniforms.size())
    {
        variant.sentValues.resize_uninitialized(m_UniformValues.size());
        variant.sentRecords.resize_uninitialized(m_Uniforms.size());
        std::fill(variant.sentRecords.begin(), variant.sentRecords.end(), uint8_t(0));
    }
    for (size_t k = 0; k < m_Uniforms.size() && k < variant.locations.size(); ++k)
    {
        const GlslUniformRecordGLES& record = m_Uniforms[k];
        const int32_t location = variant.locations[k];
        if (record.stamp == 0 || record.stamp < variant.flushStamp || location < 0 || record.perDraw)
            continue;
        const float* values = m_UniformValues.data() + record.offset;
        // Only 4 x 4 matrices and vectors reach GL; the program keeps what it was sent last.
        const bool matrix = record.rows == 4 && record.columns == 4;
        if (!matrix && record.rows != 1)
            continue;
        float* sent = variant.sentValues.data() + record.offset;
        const size_t bytes = size_t(record.floats) * sizeof(float);
        if (variant.sentRecords[k] != 0 && std::memcmp(sent, values, bytes) == 0)
            continue;
        std::memcpy(sent, values, bytes);
        variant.sentRecords[k] = 1;
        const GLsizei elements = GLsizei(std::max(1, record.arraySize));
        if (matrix)
        {
            if (record.vectorized)
                gGL->glUniform4fv(location, elements * 4, values);
            else
                gGL->glUniformMatrix4fv(location, elements, GL_FALSE, values);
            continue;
        }
        const GLint* ints = reinterpret_cast<const GLint*>(values);
        const GLuint* uints = reinterpret_cast<const GLuint*>(values);
        switch (record.baseType * 8 + record.columns)
        {
            case 1: gGL->glUniform1fv(location, elements, values); break;
            case 2: gGL->glUniform2fv(location, elements, values); break;
            case 3: gGL->glUniform3fv(location, elements, values); break;
            case 4: gGL->glUniform4fv(location, elements, values); break;
            case 9: case 17: gGL->glUniform1iv(location, elements, ints); break;
            case 10: case 18: gGL->glUniform2iv(location, elements, ints); break;
            case 11: case 19: gGL->glUniform3iv(location, elements, ints); break;
            case 12: case 20: gGL->glUniform4iv(location, elements, ints); break;
            case 41: gGL->glUniform1uiv(location, elements, uints); break;
            case 42: gGL->glUniform2uiv(location, elements, uints); break;
            case 43: gGL->glUniform3uiv(location, elements, uints); break;
            case 44: gGL->glUniform4uiv(location, elements, uints); break;
            default: break;
        }
    }
}

void GlslGpuProgramGLES::MakeCurrent(const GlslProgramVariant& variant)
{
    if (gDeviceStateGLES != nullptr)
        gDeviceStateGLES->SetProgram(variant.program, m_HasStage[kGlslHullGLES] || m_HasStage[kGlslDomainGLES], m_PatchVertices, m_ClipDistanceMask);
}

bool GlslGpuProgramGLES::SelectInstancingVariant(int32_t count)
{
    if (m_Variants.empty() || m_Variants[m_Current].instancingSize == count)
        return false;
    const GlslProgramVariant* found = std::lower_bound(m_Variants.begin(), m_Variants.end(), count, [](const GlslProgramVariant& variant, int32_t size) { return variant.instancingSize < size; });
    if (found != m_Variants.end() && found->instancingSize == count)
    {
        m_Current = uint32_t(found - m_Variants.begin());
        return true;
    }
    if (!m_UsesInstancingSize || count <= 0)
        return false;
    const basic_string size = FormatGlslInstancingSize(count);
    basic_string sources[kGlslStageCountGLES];
    for (int32_t stage = 0; stage < kGlslStageCountGLES; ++stage)
    {
        sources[stage] = m_StoredSources[stage];
        for (uint32_t offset : m_InstancingOffsets[stage])
            WriteOver(sources[stage], offset, size);
    }
    uint32_t channelMask = 0;
    const uint32_t built = CompileAndLinkGlslProgram(sources, channelMask);
    if (built == 0)
        return false;
    const uint32_t firstProgram = m_Variants[0].program;
    const size_t position = size_t(found - m_Variants.begin());
    GlslProgramVariant variant;
    variant.instancingSize = count;
    variant.program = built;
    m_Variants.insert(m_Variants.begin() + position, std::move(variant));
    m_Current = uint32_t(position);
    GlslProgramVariant& current = m_Variants[m_Current];
    MakeCurrent(current);
    ResolveGlslVariantLocations(built, firstProgram, m_InstancingRecord, current);
    if (!m_DebugName.empty() && GetGraphicsCaps().gles.hasDebugLabel)
        gGL->SetObjectLabel(kLabelProgram, built, m_DebugName.c_str());
    return true;
}

void GlslGpuProgramGLES::PrepareForDraw(uint32_t applyStamp, int32_t instancingSize)
{
    if (m_Variants.empty())
        return;
    const bool changed = SelectInstancingVariant(instancingSize);
    GlslProgramVariant& variant = m_Variants[m_Current];
    if (changed || m_NeedsApply || gDeviceStateGLES == nullptr || gDeviceStateGLES->program != variant.program)
    {
        MakeCurrent(variant);
        m_NeedsApply = false;
    }
    FlushUniforms(variant);
    variant.flushStamp = applyStamp;
}

void GlslGpuProgramGLES::SetDebugName(const char* name)
{
    m_DebugName = basic_string(name != nullptr ? name : "", MemLabelIdentifier::GfxDevice);
    if (!GetGraphicsCaps().gles.hasDebugLabel || gGL == nullptr)
        return;
    for (const GlslProgramVariant& variant : m_Variants)
        gGL->SetObjectLabel(kLabelProgram, variant.program, m_DebugName.c_str());
}
