#include "Runtime/GfxDevice/opengles/BlitterGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
const char* const kVertexFormat =
    "%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\nVARYING_OUT vec2 texCoord;\nvoid main()\n{\n"
    "    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n";
const char* const kFragmentFormat =
    "%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D tex;\n%svoid main()\n{\n"
    "    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n";
const char* const kDefinesLevel1 =
    "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
const char* const kDefines =
    "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n#define DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n"
    "#define SAMPLE_TEXTURE_2D texture\n";
const char* const kLinearToSRGB =
    "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - vec3(0.055), step(vec3(0.003130), c));\n}\n";

// One triangle over the whole target, (x, y, u, v) per vertex: texture coordinates 0 to 1 over the
// target's extent.
const float kTriangle[12] = {-1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0};
const uint16_t kTriangleIndices[3] = {0, 1, 2};

BlitterGLES s_BlitterGLES;

const char* VersionLine(int32_t level)
{
    if (level == 1)
        return "";
    return level >= 2 && level <= 4 ? "#version 300 es" : "#version 150";
}
}

BlitterShaderSourceGLES GetBlitterShaderSourceGLES(int32_t level, bool alpha, bool srgb, bool decodeControl)
{
    const bool convert = srgb && !decodeControl;
    const char* defines = level == 1 ? kDefinesLevel1 : kDefines;
    const char* output = convert ? (alpha ? "vec4(LinearToSRGB(c.rgb), c.a)" : "vec4(LinearToSRGB(c.rgb), 1.0)") : (alpha ? "c" : "vec4(c.rgb, 1.0)");
    BlitterShaderSourceGLES source;
    source.vertex = FormatString(kVertexFormat, VersionLine(level), defines);
    source.fragment = FormatString(kFragmentFormat, VersionLine(level), defines, convert ? kLinearToSRGB : "", output);
    return source;
}

BlitterGLES& BlitterGLES::Record()
{
    return s_BlitterGLES;
}

bool BlitterGLES::CreateShader(GfxDeviceGLES& device, bool alpha, bool srgb)
{
    if (program != 0)
        return true;
    if (gGL == nullptr)
        return false;
    ApiGLES& api = *gGL;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // 1.
    const bool decodeControl = caps.gles.hasSRGBDecode;
    if (srgb && decodeControl && sampler == 0)
    {
        const GLuint made = api.CreateSampler(GL_TEXTURE_2D, 1, 1, 1, 1, 0, false);
        sampler = made != kNoObjectGLES ? made : 0;
    }
    const BlitterShaderSourceGLES source = GetBlitterShaderSourceGLES(caps.gles.level, alpha, srgb, decodeControl);
    // 2.
    GLuint vertex = api.CompileShader(0, source.vertex.c_str());
    GLuint fragment = api.CompileShader(4, source.fragment.c_str());
    const bool vertexCompiled = api.CheckShader(vertex);
    const bool fragmentCompiled = api.CheckShader(fragment);
    if (vertexCompiled && fragmentCompiled)
    {
        GLuint linked = api.CreateProgram(vertex, 0, 0, 0, fragment);
        api.glBindAttribLocation(linked, 0, "vertex");
        api.LinkProgram(linked);
        if (api.CheckProgram(linked))
            program = linked;
    }
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);
    if (program == 0)
        return false;
    // 3.
    textureLocation = api.glGetUniformLocation(program, "tex");
    uvOffsetAndScaleLocation = api.glGetUniformLocation(program, "uvOffsetAndScale");
    // 4.
    vertexBuffer = api.CreateBuffer(kBufferArrayGLES, sizeof(kTriangle), kTriangle, GL_STATIC_DRAW);
    indexBuffer = api.CreateBuffer(kBufferElementArrayGLES, sizeof(kTriangleIndices), kTriangleIndices, GL_STATIC_DRAW);
    // 5.
    GfxDepthState depth;
    depth.depthWrite = false;
    depth.depthFunction = kFuncDisabled;
    GfxBlendState blend;
    GfxStencilState stencil;
    GfxRasterState raster;
    raster.cullMode = kCullOff;
    raster.depthClip = true;
    depthState = device.CreateDepthState(depth);
    blendState = device.CreateBlendState(blend);
    stencilState = device.CreateStencilState(stencil);
    rasterState = device.CreateRasterState(raster);
    return true;
}

void BlitterGLES::Blit(GfxDeviceGLES& device, uint32_t textureID, const float uvOffsetAndScale[4])
{
    if (program == 0 || gGL == nullptr)
        return;
    ApiGLES& api = *gGL;
    DeviceStateGLES& state = device.GetDeviceState();
    // 1.
    state.SetProgram(program, false, 0, 0);
    api.SetVertexAttrib(0, vertexBuffer, kVertexFormatFloat, 4, 4 * sizeof(float), 0);
    api.BindElementArrayBuffer(indexBuffer);
    // 2. and 3. (an ID out of range is reported by the lookup).
    const TextureRecordGLES* entry = GetGLTextureRecord(textureID);
    if (entry == nullptr || entry->name == 0)
        return;
    BindTextureUnitGLES(state, entry->name, entry->target != 0 ? entry->target : GL_TEXTURE_2D, 0, kUnknownSamplerStateGLES);
    if (sampler != 0)
        api.BindSampler(0, sampler);
    // 4.
    api.glUniform1i(textureLocation, 0);
    api.glUniform4fv(uvOffsetAndScaleLocation, 1, uvOffsetAndScale);
    // 5.
    device.SetBlendState(blendState);
    device.SetDepthState(depthState);
    device.SetStencilState(stencilState, 0);
    device.SetRasterState(rasterState);
    // 6.
    api.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1, 2);
    // 7.
    api.BindElementArrayBuffer(0);
    if (sampler != 0)
        api.BindSampler(0, 0);
}

void BlitterGLES::BlitRect(GfxDeviceGLES& device, int32_t sourceWidth, int32_t sourceHeight, uint32_t textureID, int32_t x, int32_t y, int32_t width, int32_t height,
                           const RectInt& viewport)
{
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return;
    const float uvOffsetAndScale[4] = {float(x) / float(sourceWidth), float(y) / float(sourceHeight), float(width) / float(sourceWidth), float(height) / float(sourceHeight)};
    const bool scissor = device.IsScissorEnabled();
    const RectInt savedScissor = device.GetScissorRect();
    const RectInt savedViewport = device.GetViewport();
    // The device's viewport and scissor come back whatever the blit does.
    struct RestoreGuard
    {
        GfxDeviceGLES& device;
        bool scissor;
        RectInt scissorRect;
        RectInt viewport;
        ~RestoreGuard()
        {
            device.SetViewport(viewport);
            if (scissor)
                device.SetScissorRect(scissorRect);
        }
    } restore{device, scissor, savedScissor, savedViewport};
    device.SetViewport(viewport);
    device.DisableScissor();
    Blit(device, textureID, uvOffsetAndScale);
}

void BlitterGLES::Destroy()
{
    if (gGL != nullptr)
    {
        gGL->DeleteProgram(program);
        gGL->DeleteBuffer(vertexBuffer);
        gGL->DeleteBuffer(indexBuffer);
        gGL->DeleteSampler(sampler);
    }
    *this = BlitterGLES();
}

void BlitTextureGLES(BlitterGLES& blitter, GfxDeviceGLES& device, uint32_t textureID)
{
    const float uvOffsetAndScale[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    blitter.Blit(device, textureID, uvOffsetAndScale);
}
