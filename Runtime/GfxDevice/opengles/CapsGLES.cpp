#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include "Runtime/Misc/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/SystemInfo.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Limits the ES headers do not name.
constexpr GLenum kGLMaxTransformFeedbackBuffers = 0x8E70;
constexpr GLenum kGLMaxTextureMaxAnisotropy = 0x84FF;
constexpr GLenum kGLMaxSamplesIMG = 0x9135;
constexpr GLenum kGLStereo = 0x0C33;

// The thirteen renderer names of OpenGL ES 2 GPUs with the old limits.
const char* const kLegacyES2Renderers[] = {
    "Mali-200", "Mali-300", "Mali-400", "Mali-450", "Mali-470", "PowerVR SGX", "Adreno (TM) 2",
    "Tegra 3", "Tegra 4", "Vivante GC1000", "GC1000 core", "VideoCore IV", "Bluestacks",
};

bool IsESLevel(int32_t level) { return level >= 1 && level <= 4; }
bool IsES3Level(int32_t level) { return level >= 2 && level <= 4; }
bool IsES31Level(int32_t level) { return level == 3 || level == 4; }
bool IsDesktopLevel(int32_t level) { return level >= 5 && level <= 12; }
bool InLevels(int32_t level, int32_t first, int32_t last) { return level >= first && level <= last; }

// An extension test that "-force-clamped" turns off.
bool Unclamped(bool clamped, int32_t extension)
{
    return !clamped && HasGLESExtension(extension);
}

// Names outside the two bit sets, looked for in the driver's list.
bool ListsExtension(const GLESExtensionList& extensions, const char* name)
{
    for (const basic_string_ref& extension : extensions)
    {
        if (extension.compare(name) == 0)
            return true;
    }
    return false;
}

int32_t QueryGLESInteger(const ApiGLES& api, GLenum name)
{
    GLint value = 0;
    if (api.glGetIntegerv != nullptr)
        api.glGetIntegerv(name, &value);
    return int32_t(value);
}

// Whether the driver takes the mirror-once wrap mode on a texture of its own (the GL errors before
// and of the probe are drained; the 2D binding of the active unit is put back).
bool ProbeMirrorOnceWrap(const ApiGLES& api)
{
    if (api.glGenTextures == nullptr || api.glBindTexture == nullptr || api.glTexParameteri == nullptr || api.glGetTexParameteriv == nullptr ||
        api.glGetError == nullptr || api.glDeleteTextures == nullptr || api.glGetIntegerv == nullptr)
        return false;
    constexpr int kMaxDrainedErrors = 64;
    for (int i = 0; i < kMaxDrainedErrors && api.glGetError() != GL_NO_ERROR; ++i)
    {
    }
    const GLint previous = QueryGLESInteger(api, GL_TEXTURE_BINDING_2D);
    GLuint texture = 0;
    api.glGenTextures(1, &texture);
    api.glBindTexture(GL_TEXTURE_2D, texture);
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRROR_CLAMP_TO_EDGE_EXT);
    bool works = api.glGetError() == GL_NO_ERROR;
    GLint wrap = 0;
    api.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    works = works && wrap == GL_MIRROR_CLAMP_TO_EDGE_EXT;
    for (int i = 0; i < kMaxDrainedErrors && api.glGetError() != GL_NO_ERROR; ++i)
    {
    }
    api.glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    api.glDeleteTextures(1, &texture);
    return works;
}

bool Contains(const basic_string& text, const char* part)
{
    return std::strstr(text.c_str(), part) != nullptr;
}

basic_string LowerCase(const basic_string& text)
{
    basic_string lower(text.c_str(), MemLabelIdentifier::String);
    for (size_t i = 0; i < lower.size(); ++i)
        lower[i] = char(std::tolower(static_cast<unsigned char>(lower[i])));
    return lower;
}

// The leading decimal number of a version piece ("3.0" gives 3), 0 without digits.
int32_t LeadingNumber(basic_string_ref piece)
{
    int32_t value = 0;
    for (size_t i = 0; i < piece.size() && piece[i] >= '0' && piece[i] <= '9' && value < 100000; ++i)
        value = value * 10 + (piece[i] - '0');
    return value;
}

// Step 1: the context's version and the highest level it allows.
int32_t ClampLevelToVersion(int32_t level, int32_t major, int32_t minor)
{
    int32_t limit = 12;
    if (IsDesktopLevel(level))
    {
        if (major == 4)
            limit = minor + 7;
        else if (major == 3)
            limit = minor > 2 ? 6 : 5;
    }
    else if (major == 2)
        limit = 1;
    else if (major == 3 && minor == 0)
        limit = 2;
    return std::min(level, limit);
}

// Step 3: "OpenGL ES <version> <driver...>".
void ParseVersionString(GraphicsCaps& caps)
{
    const basic_string& version = caps.driverVersionString;
    dynamic_array<basic_string_ref> pieces(MemLabelIdentifier::GfxDevice);
    Split(basic_string_ref(version.c_str()), ' ', pieces, 4);
    const bool namesOpenGL = !pieces.empty() && pieces[0].compare("OpenGL") == 0;
    if (pieces.size() >= 3 && namesOpenGL && pieces[1].compare("ES") == 0)
    {
        caps.gles.versionFromString = LeadingNumber(pieces[2]);
        if (pieces.size() >= 4)
            caps.driverLibraryString = basic_string(pieces[3].data(), pieces[3].size(), MemLabelIdentifier::String);
    }
    caps.versionString = basic_string(namesOpenGL ? "" : "OpenGL ", MemLabelIdentifier::String);
    caps.versionString += version;
}

// Step 4.
void SetVendorFlags(GraphicsCaps& caps, int32_t level)
{
    GraphicsCapsGLES& gles = caps.gles;
    const basic_string& renderer = caps.rendererString;
    gles.isVideoCore = Contains(renderer, "VideoCore");
    gles.isPowerVR = Contains(renderer, "PowerVR");
    gles.isMali = Contains(renderer, "Mali");
    gles.isAdreno = Contains(renderer, "Adreno");
    gles.isTegra = Contains(renderer, "Tegra");
    gles.isIntel = Contains(renderer, "Intel");
    gles.isNVIDIA = Contains(renderer, "NVIDIA");
    gles.isAMD = Contains(renderer, "AMD") || Contains(renderer, "ATI");
    gles.isAMDVega = Contains(LowerCase(renderer), "vega");
    gles.isVivante = Contains(caps.vendorString, "Vivante");
    gles.isLegacyES2GPU = false;
    if (level == 1)
    {
        for (const char* name : kLegacyES2Renderers)
            gles.isLegacyES2GPU = gles.isLegacyES2GPU || Contains(renderer, name);
    }
    // Every GPU of this platform counts as PowerVR.
    gles.isPowerVR = true;
    caps.isMobileGPUFamily = gles.isAdreno || gles.isPowerVR || gles.isVivante || gles.isMali;
    caps.isTileDeferredGPUFamily = gles.isAdreno || gles.isPowerVR;
}

// Step 7 (the render-target bits come with step 11).
void SetComputeAndShaderBits(ApiGLES& api, GraphicsCaps& caps, int32_t level, bool clamped)
{
    GraphicsCapsGLES& gles = caps.gles;
    const bool compute = InLevels(level, 10, 12) || IsES31Level(level) ||
                         (Unclamped(clamped, kGL_ARB_compute_shader) && HasGLESExtension(kGL_ARB_shader_image_load_store) && HasGLESExtension(kGL_ARB_shader_storage_buffer_object));
    caps.maxRandomWriteTargets = 0;
    if (compute)
    {
        caps.shaderCaps |= kShaderCapsCompute;
        gles.maxStorageBufferBindings = std::min(QueryGLESInteger(api, GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        gles.maxAtomicCounterBufferBindings = std::min(QueryGLESInteger(api, GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
        caps.maxRandomWriteTargets = uint32_t(std::max(std::min(gles.maxStorageBufferBindings, QueryGLESInteger(api, GL_MAX_IMAGE_UNITS)), 0));
        caps.hasVertexStorageBuffers = QueryGLESInteger(api, GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS) > 0;
    }
    else
        caps.shaderCaps &= ~kShaderCapsCompute;
    if (caps.maxRandomWriteTargets >= 1)
        caps.shaderCaps |= kShaderCapsRandomWrite;
    else
        caps.shaderCaps &= ~kShaderCapsRandomWrite;

    if (level != 1 && !gles.isVivante)
        caps.shaderCaps |= kShaderCapsTextureArrays;
    else
        caps.shaderCaps &= ~kShaderCapsTextureArrays;

    if (level == 4 || InLevels(level, 7, 12) ||
        (!clamped && level != 1 && (HasGLESExtension(kGL_ARB_texture_cube_map_array) || HasGLESExtension(kGL_OES_texture_cube_map_array) || HasGLESExtension(kGL_EXT_texture_cube_map_array))))
        caps.shaderCaps |= kShaderCapsCubeArrays;

    const bool instancedDraws = IsDesktopLevel(level) || IsES3Level(level) ||
                                (level == 1 && !clamped && (HasGLESExtension(kGL_NV_draw_instanced) || HasGLESExtension(kGL_EXT_draw_instanced) || HasGLESExtension(kGL_ARB_draw_instanced) || HasWebGLExtension(kANGLE_instanced_arrays)));
    if (gles.hasUniformBuffers && instancedDraws)
        caps.shaderCaps |= kShaderCapsInstancing;
    else
        caps.shaderCaps &= ~kShaderCapsInstancing;

    const bool extensionsCount = IsES31Level(level) || !clamped;
    if (InLevels(level, 4, 12) ||
        (extensionsCount && (HasGLESExtension(kGL_ARB_geometry_shader4) || HasGLESExtension(kGL_OES_geometry_shader) || HasGLESExtension(kGL_EXT_geometry_shader))))
        caps.shaderCaps |= kShaderCapsGeometry;
    if (level == 4 || InLevels(level, 7, 12) ||
        (extensionsCount && (HasGLESExtension(kGL_ARB_tessellation_shader) || HasGLESExtension(kGL_OES_tessellation_shader) || HasGLESExtension(kGL_EXT_tessellation_shader))))
        caps.shaderCaps |= kShaderCapsTessellation;
    if (InLevels(level, 3, 12))
        caps.shaderCaps |= kShaderCapsLevel31;
}

// Step 8's report.
void PrintCapsReport(const GraphicsCaps& caps, const GLESExtensionList& extensions)
{
    PrintConsole("Renderer: %s\n", caps.rendererString.c_str());
    PrintConsole("Vendor:   %s\n", caps.vendorString.c_str());
    PrintConsole("Version:  %s\n", caps.driverVersionString.c_str());
    PrintConsole("GLES:     %d\n", int(caps.gles.versionFromString));
    if (extensions.empty())
    {
        PrintConsole("%s\n", "glGetString(GL_EXTENSIONS) - failure");
        return;
    }
    PrintConsoleLines(JoinGLESExtensionNames(extensions).c_str(), 1023);
}

// Step 9.
void SetMultisampling(ApiGLES& api, GraphicsCaps& caps, int32_t level, bool clamped)
{
    GraphicsCapsGLES& gles = caps.gles;
    caps.hasAutoResolveMSAA = HasMultisampledRenderToTextureGLES(clamped);
    if (IsDesktopLevel(level) || IsES3Level(level))
        caps.hasMSAARenderTextures = true;
    else if (level == 1)
    {
        const bool autoResolveExtensions = HasGLESExtension(kGL_EXT_multisampled_render_to_texture) || HasGLESExtension(kGL_IMG_multisampled_render_to_texture);
        if (clamped || autoResolveExtensions)
            caps.hasMSAARenderTextures = caps.hasAutoResolveMSAA;
        else if (HasGLESExtension(kGL_ARB_framebuffer_object) || HasGLESExtension(kGL_APPLE_framebuffer_multisample))
            caps.hasMSAARenderTextures = true;
        else
            caps.hasMSAARenderTextures = HasGLESExtension(kGL_NV_framebuffer_multisample) && HasGLESExtension(kGL_NV_framebuffer_blit);
    }
    else
        caps.hasMSAARenderTextures = false;
    gles.maxSamples = 1;
    if (!caps.hasMSAARenderTextures && !caps.hasAutoResolveMSAA)
        return;
    const int32_t samples = QueryGLESInteger(api, HasGLESExtension(kGL_IMG_multisampled_render_to_texture) ? kGLMaxSamplesIMG : GL_MAX_SAMPLES);
    if (samples <= 0)
    {
        caps.hasMSAARenderTextures = false;
        caps.hasAutoResolveMSAA = false;
        return;
    }
    gles.maxSamples = samples;
}

// Step 10.
void SetBlits(GraphicsCapsGLES& gles, int32_t level, bool clamped)
{
    if (IsDesktopLevel(level))
    {
        gles.hasBlitFramebuffer = gles.hasMultisampleResolve = true;
    }
    else if (IsES3Level(level) || clamped)
    {
        gles.hasBlitFramebuffer = IsES3Level(level);
        gles.hasMultisampleResolve = gles.hasBlitFramebuffer || HasGLESExtension(kGL_APPLE_framebuffer_multisample);
    }
    else if (HasGLESExtension(kGL_NV_framebuffer_blit) && HasGLESExtension(kGL_NV_read_buffer))
    {
        gles.hasBlitFramebuffer = gles.hasMultisampleResolve = true;
    }
    else
    {
        gles.hasBlitFramebuffer = HasGLESExtension(kGL_ARB_framebuffer_blit);
        gles.hasMultisampleResolve = gles.hasBlitFramebuffer || HasGLESExtension(kGL_APPLE_framebuffer_multisample);
    }
}

// Step 11.
void SetRenderTargets(ApiGLES& api, GraphicsCaps& caps, int32_t level)
{
    caps.gles.hasMultipleRenderTargets = HasMultipleRenderTargetsGLES(level);
    caps.shaderCaps &= ~(kShaderCapsRenderTargets4 | kShaderCapsRenderTargets8);
    caps.maxColorRenderTargets = 1;
    if (!caps.gles.hasMultipleRenderTargets)
        return;
    const int32_t count = std::clamp(QueryGLESInteger(api, GL_MAX_COLOR_ATTACHMENTS), 1, 8);
    caps.maxColorRenderTargets = uint32_t(count);
    if (count >= 4)
        caps.shaderCaps |= kShaderCapsRenderTargets4;
    if (count >= 8)
        caps.shaderCaps |= kShaderCapsRenderTargets8;
}

// Step 13: the remaining flags of the OpenGL ES part, in the order of its table.
void SetRemainingGLESFlags(ApiGLES& api, GraphicsCaps& caps, int32_t level, bool clamped)
{
    GraphicsCapsGLES& gles = caps.gles;
    const bool desktop = IsDesktopLevel(level);
    const bool es3 = IsES3Level(level);
    gles.maxVertexAttribs = std::min(QueryGLESInteger(api, GL_MAX_VERTEX_ATTRIBS), 15);
    gles.hasVertexTextures = QueryGLESInteger(api, GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    if (gles.hasUniformBuffers)
        gles.maxUniformBufferBindings = std::min(QueryGLESInteger(api, GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
    if (level == 1)
        gles.maxTransformFeedbackBuffers = 0;
    else if (InLevels(level, 7, 12) || Unclamped(clamped, kGL_ARB_transform_feedback3))
        gles.maxTransformFeedbackBuffers = std::min(QueryGLESInteger(api, kGLMaxTransformFeedbackBuffers), 4);
    else
        gles.maxTransformFeedbackBuffers = 1;
    if (gles.hasUniformBuffers)
        gles.maxUniformBlockSize = QueryGLESInteger(api, GL_MAX_UNIFORM_BLOCK_SIZE);
    gles.maxVertexUniformComponents = level == 1 ? QueryGLESInteger(api, GL_MAX_VERTEX_UNIFORM_VECTORS) * 4 : QueryGLESInteger(api, GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    gles.minBufferSize = 64;
    gles.maxInstancesPerDraw = gles.isAdreno ? 128 : -1;
    gles.initialInstancingArraySize = gles.isAdreno ? 128 : 2;
    gles.genericBufferTarget = (desktop || es3 || Unclamped(clamped, kGL_ARB_copy_buffer)) ? 2 : 1;
    gles.hasSRGBDecode = level == 4 || Unclamped(clamped, kGL_EXT_texture_sRGB_decode);
    gles.hasTextureView = InLevels(level, 10, 12) || (!clamped && (HasGLESExtension(kGL_ARB_texture_view) || HasGLESExtension(kGL_OES_texture_view) || HasGLESExtension(kGL_EXT_texture_view)));
    gles.hasES3Compatibility = desktop && HasGLESExtension(kGL_ARB_ES3_compatibility);
    gles.hasES31Compatibility = desktop && HasGLESExtension(kGL_ARB_ES3_1_compatibility);
    gles.hasMultisampleBlitScaled = Unclamped(clamped, kGL_EXT_framebuffer_multisample_blit_scaled);
    gles.isDesktopWithoutES2Compat = desktop && (!HasGLESExtension(kGL_ARB_ES2_compatibility) || gles.isIntel || gles.isAMD);
    gles.hasDepth24 = level != 1 || HasGLESExtension(kGL_OES_depth24);
    const bool oldRadeon = Contains(caps.rendererString, "Radeon HD 2") || Contains(caps.rendererString, "Radeon HD 3") || Contains(caps.rendererString, "Radeon HD 4");
    // Desktop levels switch sRGB writes always; ES with the write-control extension.
    gles.hasSRGBWriteControl = InLevels(level, 5, 12) || HasGLESExtension(kGL_EXT_sRGB_write_control) || HasGLESExtension(kGL_ARB_framebuffer_sRGB);
    gles.hasTextureSwizzle = !oldRadeon && (InLevels(level, 6, 12) || es3 || (!clamped && (HasGLESExtension(kGL_ARB_texture_swizzle) || HasGLESExtension(kGL_EXT_texture_swizzle))));
    gles.hasTextureBuffer = InLevels(level, 10, 12) || level == 4 || (level == 3 && Unclamped(clamped, kGL_EXT_texture_buffer));
    gles.isES = !desktop;
    gles.hasTextureRG = InLevels(level, 2, 12) || (level == 1 && Unclamped(clamped, kGL_EXT_texture_rg));
    gles.isAboveES2 = level != 1;
    gles.hasDirectStateAccess = level == 12 || (!clamped && (HasGLESExtension(kGL_EXT_direct_state_access) || HasGLESExtension(kGL_ARB_direct_state_access)));
    gles.forceDesktopContext = desktop || HasARGV("force-desktop-glcontext");
    gles.hasES2TextureStorage = level == 1 && gles.hasTextureStorage;
    gles.hasSamplerObjects = InLevels(level, 6, 12) || es3 || Unclamped(clamped, kGL_ARB_sampler_objects);
    gles.hasMapBuffer = desktop || (!clamped && (HasGLESExtension(kGL_OES_mapbuffer) || HasGLESExtension(kGL_ARB_vertex_buffer_object)));
    gles.hasMapBufferRange = desktop || es3 || (level == 1 && !clamped && (HasGLESExtension(kGL_EXT_map_buffer_range) || HasGLESExtension(kGL_ARB_map_buffer_range)));
    gles.hasCopyBuffer = desktop || es3 || Unclamped(clamped, kGL_ARB_copy_buffer);
    gles.isES31OrDesktop = gles.isLevel31OrAbove = InLevels(level, 3, 12);
    gles.hasPackedDepthStencil = InLevels(level, 2, 12) || (level == 1 && (HasGLESExtension(kGL_OES_packed_depth_stencil) || HasGLESExtension(kGL_EXT_packed_depth_stencil)));
    gles.isLevelES3OrAbove = InLevels(level, 2, 12);
    gles.isDesktopLevel = gles.isDesktopProfile = desktop;
    gles.hasMultiview = es3 && Unclamped(clamped, kGL_OVR_multiview);
    gles.hasClipDistance = desktop || Unclamped(clamped, kGL_EXT_clip_cull_distance);
    gles.hasDepthClamp = desktop || Unclamped(clamped, kGL_ARB_depth_clamp);
    gles.isES31OrCore43 = IsES31Level(level) || InLevels(level, 10, 12);
    gles.hasFragmentHighPrecision = true;
    if (level == 1)
    {
        GLint range[2] = {};
        GLint precision = 0;
        if (api.glGetShaderPrecisionFormat != nullptr)
            api.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        gles.hasFragmentHighPrecision = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    gles.hasShaderTextureLod = level != 1 || HasGLESExtension(kGL_EXT_shader_texture_lod);
    gles.useVivanteWorkarounds = gles.isVivante;
    gles.hasTextureMaxLevel = level != 1 || Unclamped(clamped, kGL_APPLE_texture_max_level);
    gles.isAdrenoES2Legacy = level == 1 && gles.isAdreno && gles.isLegacyES2GPU;
    gles.bindBuffersToOwnTarget = gles.isMali;
    gles.hasES2Compatibility = InLevels(level, 8, 12) || IsESLevel(level) || Unclamped(clamped, kGL_ARB_ES2_compatibility);
    gles.hasDisjointTimerQuery = HasDisjointTimerQueryGLES(clamped, gles.isNVIDIA, gles.isTegra, gles.isAdreno);
    gles.hasES2CompatibilityExceptIntel = IsESLevel(level) || ((InLevels(level, 8, 12) || Unclamped(clamped, kGL_ARB_ES2_compatibility)) && !gles.isIntel);
    gles.hasInternalFormatQuery = InLevels(level, 10, 12) || Unclamped(clamped, kGL_ARB_internalformat_query2);
    gles.drawFramebufferTarget = gles.isVivante && gles.hasMultisampleResolve ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
}

// Step 13: the shared members the OpenGL ES device writes, in the order of their table.
void SetSharedCaps(ApiGLES& api, GraphicsCaps& caps, int32_t level, bool clamped)
{
    const GraphicsCapsGLES& gles = caps.gles;
    const bool desktop = IsDesktopLevel(level);
    const bool es3 = IsES3Level(level);
    caps.vendorID = 0;
    caps.deviceID = 0;
    caps.isNewerDevice = GetIOSDeviceGeneration() > 17;
    caps.usesMinusOneToOneClipDepth = true;
    caps.usesReverseZ = false;
    caps.maxAnisotropy = 1;
    if (!clamped && (HasGLESExtension(kGL_EXT_texture_filter_anisotropic) || HasWebGLExtension(kWEBKIT_EXT_texture_filter_anisotropic)))
        caps.maxAnisotropy = uint32_t(std::max(QueryGLESInteger(api, kGLMaxTextureMaxAnisotropy), 1));
    caps.hasAnisoFilter = caps.maxAnisotropy > 1;
    caps.maxTextureUnits = uint32_t(std::clamp(QueryGLESInteger(api, GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 0, 32));
    caps.maxConstantBufferSize = uint32_t(std::max(gles.maxUniformBlockSize, 0));
    caps.maxTextureSize = uint32_t(std::max(QueryGLESInteger(api, GL_MAX_TEXTURE_SIZE), 0));
    caps.maxCubeMapSize = uint32_t(std::max(QueryGLESInteger(api, GL_MAX_CUBE_MAP_TEXTURE_SIZE), 0));
    caps.maxRenderTextureSize = uint32_t(std::max(QueryGLESInteger(api, GL_MAX_RENDERBUFFER_SIZE), 0));
    caps.maxTextureArraySlices = (caps.shaderCaps & kShaderCapsTextureArrays) != 0 ? uint32_t(std::max(QueryGLESInteger(api, GL_MAX_ARRAY_TEXTURE_LAYERS), 1)) : 1u;
    caps.isDesktopLevel = desktop;
    caps.hasMipLevelLimit = level != 1 || Unclamped(clamped, kGL_APPLE_texture_max_level);
    caps.hasStereo = desktop && QueryGLESInteger(api, kGLStereo) == 1;
    caps.hasMultiviewMSAA = es3 && Unclamped(clamped, kGL_OVR_multiview_multisampled_render_to_texture);
    caps.hasMultiviewLayers = InLevels(level, 4, 12) || caps.hasMultiviewMSAA;
    caps.hasPerTargetBlend = InLevels(level, 7, 12) || (InLevels(level, 5, 6) && HasGLESExtension(kGL_ARB_draw_buffers_blend));
    caps.hasBlendMinMax = level != 1 || HasGLESExtension(kGL_EXT_blend_minmax);
    caps.hasAdvancedBlend = level == 4 || (!clamped && (HasGLESExtension(kGL_KHR_blend_equation_advanced) || HasGLESExtension(kGL_NV_blend_equation_advanced)));
    caps.hasCoherentAdvancedBlend = !clamped && (HasGLESExtension(kGL_KHR_blend_equation_advanced_coherent) || HasGLESExtension(kGL_NV_blend_equation_advanced_coherent));
    caps.has32BitIndexBuffers = desktop || es3 || (level == 1 && Unclamped(clamped, kGL_OES_element_index_uint));
    caps.hasTimerQueries = InLevels(level, 6, 12) || (!clamped && (HasGLESExtension(kGL_ARB_timer_query) || HasGLESExtension(kGL_NV_timer_query) || gles.hasDisjointTimerQuery));
    caps.hasLevel31 = InLevels(level, 3, 12);
    caps.hasMirrorOnceWrap = InLevels(level, 11, 12) ||
                             (!clamped && (HasGLESExtension(kGL_EXT_texture_mirror_clamp_to_edge) || HasGLESExtension(kGL_ARB_texture_mirror_clamp_to_edge) || HasGLESExtension(kGL_EXT_texture_mirror_clamp) || HasGLESExtension(kGL_ATI_texture_mirror_once)));
    // A listed extension is not enough: Mesa lists GL_EXT_texture_mirror_clamp_to_edge at ES levels
    // and refuses the wrap mode there, which would leave such textures with their old wrap.
    if (caps.hasMirrorOnceWrap && !InLevels(level, 11, 12))
        caps.hasMirrorOnceWrap = ProbeMirrorOnceWrap(api);
    caps.isESLevel = IsESLevel(level);
    caps.has3DTextures = level != 1 || HasGLESExtension(kGL_OES_texture_3D);
    caps.isAboveES20 = level != 1;
    caps.npotSupport = level != 1 ? 2 : (!clamped && !gles.isVideoCore && HasGLESExtension(kGL_OES_texture_npot) ? 2 : 1);
    caps.npotRenderTextureSupport = caps.npotSupport;
    caps.hasLinearRendering = level != 1 || (HasGLESExtension(kGL_EXT_sRGB) && HasGLESExtension(kGL_EXT_pvrtc_sRGB));
    caps.usesGenericClearQuad = false;
    caps.hasRenderToSlices = caps.has3DTextures && (caps.shaderCaps & kShaderCapsTextureArrays) != 0;
    // The texture kinds the texture code asks about; GL textures start at the bottom row.
    caps.has2DArrayTextures = (caps.shaderCaps & kShaderCapsTextureArrays) != 0;
    caps.hasCubeArrayTextures = (caps.shaderCaps & kShaderCapsCubeArrays) != 0;
    caps.textureOriginAtTop = false;
    // Depth comparison samplers are core from ES 3.0 on; ES 2.0 needs the extension.
    caps.hasShadowSamplers = caps.hasNativeShadowMaps = caps.hasShadowComparison = level != 1 || HasGLESExtension(kGL_EXT_shadow_samplers);
    caps.hasLayerSelectionFromAnyStage = HasGLESExtension(kGL_NV_viewport_array2) || HasGLESExtension(kGL_AMD_vertex_shader_layer) || HasGLESExtension(kGL_ARB_shader_viewport_layer_array);
    caps.hasDepthTextures = level != 1 || HasGLESExtension(kGL_OES_depth_texture) || HasGLESExtension(kGL_GOOGLE_depth_texture) || HasWebGLExtension(kWEBGL_depth_texture) ||
                            HasGLESExtension(kGL_WEBGL_depth_texture) || HasGLESExtension(kGL_ARB_depth_texture);
    caps.hasDepthStencilTextures = caps.hasDepthTextures && gles.hasPackedDepthStencil && !gles.isAdrenoES2Legacy;
    // Render textures' depth is made in the packed depth-stencil format.
    caps.hasSampleableRenderTextureDepth = caps.hasDepthStencilTextures;
    caps.hasFragmentDynamicIndexing = level != 1 || !(gles.isVivante || gles.isTegra);
    caps.isDesktopProfile = desktop;
    caps.chunkBufferMode = 5;
    // No GPU skinning: no skinning pose buffers are ever made on this device.
    caps.gpuSkinningCaps = 0;
    caps.multiviewMode = desktop ? 1 : gles.hasMultiview ? 3 : caps.hasLayerSelectionFromAnyStage ? 2 : 0;
    caps.hasSparseTextures = !clamped && (HasGLESExtension(kGL_ARB_sparse_texture) || HasGLESExtension(kGL_EXT_sparse_texture));
    caps.copyTextureSupport = (InLevels(level, 10, 12) || level == 4 ||
                               (!clamped && (HasGLESExtension(kGL_ARB_copy_image) || HasGLESExtension(kGL_OES_copy_image) || HasGLESExtension(kGL_EXT_copy_image))))
                                  ? 31u
                                  : 0u;
    caps.isES31OrCore42 = IsES31Level(level) || InLevels(level, 9, 12);
    caps.isES20 = level == 1;
}

// A flag that promises an optional entry point holds only while the table has it: a driver may
// list an extension whose function it does not export.
void ClearFlagsWithoutEntryPoints(const ApiGLES& api, GraphicsCaps& caps)
{
    GraphicsCapsGLES& gles = caps.gles;
    gles.hasDebugLabel = gles.hasDebugLabel && api.glLabelObjectEXT != nullptr && api.glGetObjectLabelEXT != nullptr;
    gles.hasDisjointTimerQuery = gles.hasDisjointTimerQuery && api.glGetQueryObjectui64v != nullptr;
    caps.hasTimerQueries = caps.hasTimerQueries && api.glGetQueryObjectui64v != nullptr;
    gles.hasTextureView = gles.hasTextureView && api.glTextureView != nullptr;
    gles.hasTextureBuffer = gles.hasTextureBuffer && api.glTexBuffer != nullptr;
    gles.hasMapBuffer = gles.hasMapBuffer && api.glMapBuffer != nullptr;
    gles.hasMapBufferRange = gles.hasMapBufferRange && api.glMapBufferRange != nullptr;
    gles.hasCopyBuffer = gles.hasCopyBuffer && api.glCopyBufferSubData != nullptr;
    gles.hasDrawIndirect = gles.hasDrawIndirect && api.glDrawArraysIndirect != nullptr && api.glDrawElementsIndirect != nullptr;
    gles.hasDrawBaseVertex = gles.hasDrawBaseVertex && api.glDrawElementsBaseVertex != nullptr;
    gles.hasBlitFramebuffer = gles.hasBlitFramebuffer && api.glBlitFramebuffer != nullptr;
    gles.hasMultisampleResolve = gles.hasMultisampleResolve && (api.glBlitFramebuffer != nullptr || api.glResolveMultisampleFramebufferAPPLE != nullptr);
    gles.hasTextureStorage = gles.hasTextureStorage && api.glTexStorage2D != nullptr;
    gles.hasES2TextureStorage = gles.hasES2TextureStorage && gles.hasTextureStorage;
    gles.hasSamplerObjects = gles.hasSamplerObjects && api.glGenSamplers != nullptr && api.glBindSampler != nullptr;
    gles.hasInvalidateFramebuffer = gles.hasInvalidateFramebuffer && api.glInvalidateFramebuffer != nullptr;
    gles.useInvalidateFramebuffer = gles.useInvalidateFramebuffer && gles.hasInvalidateFramebuffer;
    gles.hasMultiview = gles.hasMultiview && api.glFramebufferTextureMultiviewOVR != nullptr;
    gles.hasInternalFormatQuery = gles.hasInternalFormatQuery && api.glGetInternalformativ != nullptr;
    caps.hasSparseTextures = caps.hasSparseTextures && api.glTexPageCommitmentARB != nullptr;
    if (api.glCopyImageSubData == nullptr)
        caps.copyTextureSupport = 0;
    caps.hasMSAARenderTextures = caps.hasMSAARenderTextures && api.glRenderbufferStorageMultisample != nullptr;
    caps.hasAutoResolveMSAA = caps.hasAutoResolveMSAA && api.glFramebufferTexture2DMultisampleEXT != nullptr;
    if (!caps.hasMSAARenderTextures && !caps.hasAutoResolveMSAA)
        gles.maxSamples = 1;
    caps.hasAdvancedBlend = caps.hasAdvancedBlend && (caps.hasCoherentAdvancedBlend || api.glBlendBarrier != nullptr);
}

// Step 18.
void SetProgramTypes(GraphicsCapsGLES& gles, int32_t level)
{
    gles.programTypeCount = 0;
    auto add = [&gles](int32_t type) { gles.programTypes[gles.programTypeCount++] = type; };
    if (level == 1)
        add(5);
    else if (IsES3Level(level))
    {
        add(4);
        if (level >= 3)
            add(3);
        if (level == 4)
            add(2);
    }
    else if (IsDesktopLevel(level))
    {
        add(6);
        if (level >= 8)
            add(7);
        if (level >= 10)
            add(8);
    }
}
}

bool HasInvalidateFramebufferGLES(int32_t level, bool clamped)
{
    return IsES3Level(level) || (level == 1 && !clamped && (HasGLESExtension(kGL_ARB_invalidate_subdata) || HasGLESExtension(kGL_EXT_discard_framebuffer)));
}

bool HasMultisampledRenderToTextureGLES(bool clamped)
{
    return !clamped && (HasGLESExtension(kGL_EXT_multisampled_render_to_texture) || HasGLESExtension(kGL_IMG_multisampled_render_to_texture));
}

bool HasTextureStorageGLES(int32_t level, int32_t versionFromString)
{
    if (InLevels(level, 9, 12) || IsES3Level(level))
        return true;
    if (HasGLESExtension(kGL_ARB_texture_storage))
        return true;
    if (HasGLESExtension(kGL_EXT_texture_storage))
        return level != 1 || HasGLESExtension(kGL_APPLE_texture_max_level) || versionFromString > 2;
    return false;
}

bool HasMultipleRenderTargetsGLES(int32_t level)
{
    if (InLevels(level, 2, 12))
        return true;
    return level == 1 && (HasWebGLExtension(kWEBGL_draw_buffers) || (HasGLESExtension(kGL_NV_draw_buffers) && HasGLESExtension(kGL_NV_fbo_color_attachments)));
}

bool HasDisjointTimerQueryGLES(bool clamped, bool isNVIDIA, bool isTegra, bool isAdreno)
{
    return !(isNVIDIA || isTegra || isAdreno || clamped) && HasGLESExtension(kGL_EXT_disjoint_timer_query);
}

void InitGraphicsCapsGLES(ApiGLES& api, GraphicsCaps& caps, int32_t& level, const GLESExtensionList& extensions)
{
    GraphicsCapsGLES& gles = caps.gles;
    level = std::clamp(level, 1, 12);

    // 1. Version and level.
    if (level == 1)
    {
        gles.majorVersion = 2;
        gles.minorVersion = 0;
    }
    else
    {
        gles.majorVersion = QueryGLESInteger(api, GL_MAJOR_VERSION);
        gles.minorVersion = QueryGLESInteger(api, GL_MINOR_VERSION);
        level = ClampLevelToVersion(level, gles.majorVersion, gles.minorVersion);
    }
    gles.level = level;
    caps.shaderCaps = GetLevelInfoGLES(level).shaderCaps;

    // 2. Texts.
    caps.vendorString = basic_string(api.GetDriverString(0), MemLabelIdentifier::String);
    caps.rendererString = basic_string(api.GetDriverString(1), MemLabelIdentifier::String);
    caps.driverVersionString = basic_string(api.GetDriverString(2), MemLabelIdentifier::String);
    const bool clamped = HasARGV("force-clamped");
    gles.isClamped = clamped;
    caps.driverLibraryString = basic_string("n/a", MemLabelIdentifier::String);
    gles.versionFromString = 0;

    // 3. The version text.
    ParseVersionString(caps);

    // 4. Vendors.
    SetVendorFlags(caps, level);

    // 5. Invalidation, or clears for load actions.
    gles.hasInvalidateFramebuffer = HasInvalidateFramebufferGLES(level, clamped);
    gles.useClearForLoadActions = gles.isPowerVR;
    gles.useInvalidateFramebuffer = !gles.isPowerVR && gles.hasInvalidateFramebuffer;

    // 6.
    gles.hasRenderToMipLevels = level != 1 || HasGLESExtension(kGL_OES_fbo_render_mipmap);
    caps.videoMemoryMB = float(EstimateGraphicsMemoryMB());
    gles.hasDebugLabel = HasGLESExtension(kGL_EXT_debug_label);
    gles.hasDepthNonlinear = Unclamped(clamped, kGL_NV_depth_nonlinear);
    gles.hasCoverageSample = Unclamped(clamped, kGL_NV_coverage_sample);

    // 7. The shader capability word (uniform buffers decide instancing).
    gles.hasUniformBuffers = IsDesktopLevel(level) || IsES3Level(level) || (level == 1 && Unclamped(clamped, kGL_ARB_uniform_buffer_object));
    SetComputeAndShaderBits(api, caps, level, clamped);

    // 8. Draws, the report, the buffer target.
    gles.hasDrawIndirect = InLevels(level, 7, 12) || IsES31Level(level) || Unclamped(clamped, kGL_ARB_draw_indirect);
    gles.hasDrawBaseVertex = IsDesktopLevel(level) ||
                             (!clamped && (HasGLESExtension(kGL_EXT_draw_elements_base_vertex) || HasGLESExtension(kGL_OES_draw_elements_base_vertex) || HasGLESExtension(kGL_ARB_draw_elements_base_vertex)));
    PrintCapsReport(caps, extensions);

    // 9 to 12.
    SetMultisampling(api, caps, level, clamped);
    SetBlits(gles, level, clamped);
    SetRenderTargets(api, caps, level);
    gles.hasTextureStorage = HasTextureStorageGLES(level, gles.versionFromString);

    // 13 and 15.
    SetRemainingGLESFlags(api, caps, level, clamped);
    gles.hasExternalTextures = ListsExtension(extensions, "GL_OES_EGL_image_external");
    gles.hasMultisampleTextureArrays = ListsExtension(extensions, "GL_OES_texture_storage_multisample_2d_array");
    SetSharedCaps(api, caps, level, clamped);
    ClearFlagsWithoutEntryPoints(api, caps);

    // 16. The component counts GL reads per vertex format: 16-bit floats in two or four
    // components where half-float attributes exist, the 8- and 16-bit formats only in the counts
    // that keep an attribute 4-byte aligned.
    const bool halfFloatVertices = IsDesktopLevel(level) || IsES3Level(level) || (level == 1 && Unclamped(clamped, kGL_OES_vertex_half_float));
    const uint32_t vertexDimensions[kVertexFormatCount] = {15, halfFloatVertices ? 10u : 0u, 15, 8, 8, 10, 10, 8, 8, 10, 10, 15, 15};
    std::copy(std::begin(vertexDimensions), std::end(vertexDimensions), caps.vertexFormatDimensions);

    // 14 and 17: the format words and the default formats.
    InitFormatUsagesGLES(caps, level);
    InitDefaultFormatsGLES(caps, level, GetActiveColorSpace(), IsESLevel(level) ? api.GetFramebufferBits(caps) : FramebufferBitsGLES());
    caps.singleChannelTextureFormat = caps.IsFormatSupported(kFormatR16_UNorm, kFormatUsageSample, 0) ? 9 : caps.IsFormatSupported(kFormatR16_SFloat, kFormatUsageSample, 0) ? 15 : 63;

    // 18.
    SetProgramTypes(gles, level);
}
