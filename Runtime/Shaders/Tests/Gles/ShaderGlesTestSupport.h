// Parsed forms of one-pass shaders laid out as the content builder lays out its built-in ones,
// with their GLSL texts read from Tools/ContentBuild/Shaders (for targets that name the folder in
// KESTU_SHADER_SOURCES_DIR), and the byte rounding the drawing checks compare with.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/Shaders/Serialized/SerializedShader.h"

namespace passapplytest
{
using Pixel = std::array<uint8_t, 4>;

#ifdef KESTU_SHADER_SOURCES_DIR
inline std::string ReadShaderText(const char* file)
{
    std::ifstream in(std::string(KESTU_SHADER_SOURCES_DIR) + "/" + file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
#endif

inline uint8_t Unorm(double value)
{
    return uint8_t(std::lround(std::fmin(std::fmax(value, 0.0), 1.0) * 255.0));
}

// Pixels with a channel more than one step from round(255 x expected).
inline int CountFarFrom(const std::vector<Pixel>& pixels, const double (&expected)[4])
{
    int far = 0;
    for (const Pixel& pixel : pixels)
        for (int c = 0; c < 4; ++c)
            far += std::abs(int(pixel[c]) - int(Unorm(expected[c]))) > 1;
    return far;
}

inline SerializedSubProgram GlslVariant(const std::string& code, uint32_t sourceMap)
{
    SerializedSubProgram variant;
    variant.m_GpuProgramType = 4;
    variant.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()), reinterpret_cast<const uint8_t*>(code.data()) + code.size());
    for (int32_t channel = 0; channel < 32; ++channel)
        if ((sourceMap >> channel) & 1)
        {
            ShaderBindChannel binding;
            binding.source = channel;
            binding.target = channel;
            variant.m_Channels.m_Channels.push_back(binding);
        }
    variant.m_Channels.m_SourceMap = sourceMap;
    return variant;
}

// A property of the parsed form: a colour or vector of four values, or a 2D texture.
struct PropertyRecord
{
    const char* name;
    int32_t type;
    float value[4];
};

// What a pass of the builder's shaders states: cull, depth write and test, blend factors for
// colour and alpha, the channels the vertex program reads.
struct PassRecord
{
    float cull = 2, zWrite = 1, zTest = 4, source = 1, destination = 0;
    uint32_t channels = 0x1;
};

// The parsed form of a one-pass shader: the vertex variant holds the whole GLSL text, the
// fragment variant is empty.
inline SerializedShader OnePassShader(const char* name, const std::string& glsl, const std::vector<PropertyRecord>& properties, const PassRecord& record)
{
    SerializedShader shader;
    shader.m_Name.assign(name);
    for (const PropertyRecord& from : properties)
    {
        SerializedProperty property;
        property.m_Name.assign(from.name);
        property.m_Type = from.type;
        std::copy(std::begin(from.value), std::end(from.value), property.m_DefValue);
        property.m_DefTexture.m_TexDim = 2;
        shader.m_PropInfo.m_Props.push_back(property);
    }
    SerializedSubShader subShader;
    SerializedPass pass;
    SerializedShaderState& state = pass.m_State;
    state.culling = SerializedShaderFloatValue(record.cull);
    state.zWrite = SerializedShaderFloatValue(record.zWrite);
    state.zTest = SerializedShaderFloatValue(record.zTest);
    state.zClip = SerializedShaderFloatValue(1.0f);
    state.rtBlend[0].srcBlend = state.rtBlend[0].srcBlendAlpha = SerializedShaderFloatValue(record.source);
    state.rtBlend[0].destBlend = state.rtBlend[0].destBlendAlpha = SerializedShaderFloatValue(record.destination);
    state.stencilReadMask = SerializedShaderFloatValue(255.0f);
    state.stencilWriteMask = SerializedShaderFloatValue(255.0f);
    for (SerializedStencilOp* ops : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
        ops->comp = SerializedShaderFloatValue(8.0f);
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    pass.m_Programs[1].m_SubPrograms.push_back(GlslVariant(glsl, record.channels));
    pass.m_Programs[2].m_SubPrograms.push_back(GlslVariant(std::string(), 0));
    subShader.m_Passes.push_back(pass);
    shader.m_SubShaders.push_back(subShader);
    return shader;
}

inline SerializedShader SpritesDefault(const std::string& glsl)
{
    PassRecord record;
    record.cull = 0;
    record.zWrite = 0;
    record.source = 1;       // One
    record.destination = 10; // OneMinusSrcAlpha
    record.channels = 0x19;  // position, colour, first uv
    return OnePassShader("Sprites/Default", glsl,
        {{"_MainTex", kSerializedPropertyTexture, {}}, {"_Color", kSerializedPropertyColor, {1, 1, 1, 1}},
            {"_RendererColor", kSerializedPropertyColor, {1, 1, 1, 1}}, {"_Flip", kSerializedPropertyVector, {1, 1, 1, 1}}},
        record);
}

inline SerializedShader UnlitColor(const std::string& glsl)
{
    return OnePassShader("Unlit/Color", glsl, {{"_Color", kSerializedPropertyColor, {1, 1, 1, 1}}}, PassRecord());
}
} // namespace passapplytest
