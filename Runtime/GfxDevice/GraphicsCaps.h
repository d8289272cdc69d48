// What the graphics device and GPU can do: one process-wide record. The back end fills it while
// the device is made (the OpenGL ES device, the Metal device); afterwards every thread only
// reads it, without locks. Besides names and limits it holds, for every graphics format, a word
// of the usages the format supports (bit u: usage u), and answers format queries along the
// formats' fallback chains.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Utilities/BasicString.h"

// Bit numbers of a format's usage word.
enum FormatUsage : int32_t
{
    kFormatUsageSample = 0,
    kFormatUsageLinear = 1,
    kFormatUsageRender = 3,
    kFormatUsageBlend = 4,
    kFormatUsageRandomWrite = 8,
    kFormatUsageMSAA2 = 9,
    kFormatUsageMSAA4 = 10,
    kFormatUsageMSAA8 = 11,
    kFormatUsageMSAA16 = 12,
};

// The OpenGL ES device's part (zero until that device fills it).
// Bits of GraphicsCaps::copyTextureSupport.
enum CopyTextureSupport : uint32_t
{
    kCopyTextureSupportBasic = 0x1,
    kCopyTextureSupport3D = 0x2,
    kCopyTextureSupportDifferentTypes = 0x4,
    kCopyTextureSupportTextureToRenderTexture = 0x8,
    kCopyTextureSupportRenderTextureToTexture = 0x10,
};

struct GraphicsCapsGLES
{
    static constexpr int kMaxProgramTypes = 10;
    // Context level: 1 OpenGL ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 with the extension pack, 5 to
    // 12 the desktop core levels.
    int32_t level = 0;
    // "-force-clamped": extensions a rule tests "when not clamped" count as absent.
    bool isClamped = false;
    int32_t maxVertexAttribs = 0;       // at most 15
    int32_t maxSamples = 0;             // 1 without multisampling
    bool hasVertexTextures = false;
    int32_t maxUniformBufferBindings = 0;        // at most 64
    int32_t maxTransformFeedbackBuffers = 0;     // at most 4
    int32_t maxStorageBufferBindings = 0;        // at most 24
    int32_t maxAtomicCounterBufferBindings = 0;  // at most 8
    int32_t maxUniformBlockSize = 0;
    int32_t maxVertexUniformComponents = 0;
    // The smallest byte size the buffer pool makes GL buffers of.
    int32_t minBufferSize = 0;
    // -1: no limit.
    int32_t maxInstancesPerDraw = 0;
    // The instancing array size written into GLSL programs when they are first built.
    int32_t initialInstancingArraySize = 0;
    // The ES version of the version text ("OpenGL ES 3.2 ..." gives 3), 0 for another text.
    int32_t versionFromString = 0;
    // The GPU program types the device accepts.
    int32_t programTypeCount = 0;
    int32_t programTypes[kMaxProgramTypes] = {};
    // The call layer's buffer binding target (1 or 2) every buffer kind binds to, unless
    // bindBuffersToOwnTarget.
    int32_t genericBufferTarget = 0;
    bool isVideoCore = false;
    bool isPowerVR = false;
    bool isMali = false;
    bool isAdreno = false;
    bool isTegra = false;
    bool isIntel = false;
    bool isNVIDIA = false;
    bool isAMD = false;
    bool isAMDVega = false;
    bool isVivante = false;
    bool isLegacyES2GPU = false;
    // Load actions: invalidate what is not needed, or carry out pending load actions by clears.
    bool useInvalidateFramebuffer = false;
    bool useClearForLoadActions = false;
    bool hasSRGBDecode = false;
    bool hasTextureView = false;
    bool hasES3Compatibility = false;
    bool hasES31Compatibility = false;
    bool hasUniformBuffers = false;
    // Object labels are set only when true.
    bool hasDebugLabel = false;
    bool hasBlitFramebuffer = false;
    bool hasMultisampleResolve = false;
    bool hasMultisampleBlitScaled = false;
    bool hasInvalidateFramebuffer = false;
    bool hasMultipleRenderTargets = false;
    bool isDesktopWithoutES2Compat = false;
    bool hasDepth24 = false;
    bool hasTextureSwizzle = false;
    // GPU quirks no GPU of this platform has: GL work finished before the first texture upload
    // of a frame; the no-colour-write state keeps colour writes on and blends to no change.
    bool finishBeforeFirstTextureUpload = false;
    bool keepColorWritesForNoColorState = false;
    // GL_FRAMEBUFFER_SRGB can be switched (sRGB write control).
    bool hasSRGBWriteControl = false;
    bool hasTextureStorage = false;
    bool hasTextureBuffer = false;
    bool isES = false;
    bool hasTextureRG = false;
    bool isAboveES2 = false;
    bool hasDirectStateAccess = false;
    bool forceDesktopContext = false;
    bool hasES2TextureStorage = false;
    bool hasSamplerObjects = false;
    bool hasMapBuffer = false;
    bool hasMapBufferRange = false;
    bool hasCopyBuffer = false;
    bool isES31OrDesktop = false;
    bool isLevel31OrAbove = false;
    bool hasDrawIndirect = false;
    bool hasDrawBaseVertex = false;
    bool hasPackedDepthStencil = false;
    bool isLevelES3OrAbove = false;
    bool isDesktopLevel = false;
    bool isDesktopProfile = false;
    bool hasMultiview = false;
    bool hasClipDistance = false;
    bool hasDepthClamp = false;
    bool isES31OrCore43 = false;
    bool hasFragmentHighPrecision = false;
    bool hasShaderTextureLod = false;
    bool useVivanteWorkarounds = false;
    bool hasTextureMaxLevel = false;
    bool isAdrenoES2Legacy = false;
    // Buffers bind to the target of their own kind instead of genericBufferTarget.
    bool bindBuffersToOwnTarget = false;
    bool hasES2Compatibility = false;
    bool hasDisjointTimerQuery = false;
    bool hasES2CompatibilityExceptIntel = false;
    bool hasInternalFormatQuery = false;
    bool hasDepthNonlinear = false;
    bool hasCoverageSample = false;
    // When false, rendering into mip levels other than 0 warns.
    bool hasRenderToMipLevels = false;
    // Markers go into the GL debug output only when true; nothing sets it on this platform.
    bool hasDebugOutput = false;
    // GPUs that show the back buffer's alpha: it is made opaque before presenting. None here.
    bool clearAlphaBeforePresent = false;
    // Textures from outside may be external images (GL_OES_EGL_image_external) or multisampled
    // arrays (GL_OES_texture_storage_multisample_2d_array): their targets are told apart.
    bool hasExternalTextures = false;
    bool hasMultisampleTextureArrays = false;
    // The target surfaces attach to (GL_FRAMEBUFFER or GL_DRAW_FRAMEBUFFER).
    uint32_t drawFramebufferTarget = 0;
    int32_t majorVersion = 0;
    int32_t minorVersion = 0;
};

// The Metal device's part (zero until that device fills it, from the device's feature sets, the
// system version and the device name).
struct GraphicsCapsMetal
{
    // The GPU family that deferred shading needs on Metal.
    bool hasDeferredShadingFamily = false;
    // Attachments store and resolve at once (iOS GPU family 3 v2); with it the real store actions
    // are set when a render encoder ends.
    bool hasStoreAndMultisampleResolve = false;
    bool usesDeferredStoreActions = false;
    // Multisampled depth resolves, and indirect draws (GPU family 3 v1).
    bool hasMultisampleDepthResolve = false;
    bool hasIndirectDraw = false;
    // None of the two above.
    bool isPreFamily3Gpu = false;
    bool hasComputePipelineDescriptor = false;
    bool hasGpuFamily3v2 = false;
    // Systems before 8.1 take the stencil faces the other way round.
    bool needsStencilFaceSwap = false;
    bool hasBufferOffsetRebind = false;
    bool hasTextureViews = false;
    bool hasFunctionLabel = false;
    bool hasHeaps = false;
    // "KESTU_METAL_SPLITTING_CB_COMMITS" asks for a commit at every change of render targets.
    bool splitsCommandBufferCommits = false;
    bool isAmdGpu = false;
    bool isAppleGpu = false;
    bool isIntelGpu = false;
    bool isNvidiaGpu = false;
    bool hasWideColorFormats = false;
    bool hasMemorylessMSAARenderTargets = false;
};

struct GraphicsCaps
{
    static constexpr int kTextureFormatBytes = kTexFormatCount;
    static constexpr int kRenderTextureFormatBytes = kRTFormatCount;
    // The bits every format's word starts with: linear filtering, blending, random writes.
    static constexpr uint32_t kDefaultFormatUsage = 0x112;

    // The defaults below; the format words 0x112, and all bits for the two automatic formats.
    GraphicsCaps();

    // The GPU's name (the driver's renderer text), its vendor, a further description of the
    // back end, the graphics API version text shown to users and the driver's own version text.
    basic_string rendererString;
    basic_string vendorString;
    basic_string descriptionString;
    basic_string versionString;
    basic_string driverVersionString;
    uint32_t vendorID = 0;
    uint32_t deviceID = 0;
    // Shader features (bit 3 four render targets, 4 eight, 7 the deferred paths' needs, 10
    // texture arrays, 11 instancing, 12 geometry shaders, 14 compute, 15 random writes); the
    // shader level scripts see derives from it (GetShaderLevelFromRequirements).
    uint32_t shaderCaps = 1;
    bool SupportsInstancing() const { return (shaderCaps & (1u << 11)) != 0; }
    // Draw arguments read from a device buffer (with compute, bit 14).
    bool SupportsIndirectArgumentsBuffer() const { return (shaderCaps & (1u << 14)) != 0; }
    // The graphics tier the settings use (GfxDevice::SetActiveGraphicsTier).
    int32_t activeTier = 2;
    float videoMemoryMB = 16.0f;
    // Clip-space depth runs from -1 to 1 (OpenGL ES), and whether the depth buffer is reversed.
    bool usesMinusOneToOneClipDepth = false;
    bool usesReverseZ = false;
    uint32_t maxAnisotropy = 1;
    uint32_t maxTextureUnits = 8;
    uint32_t maxConstantBufferSize = 0;
    uint32_t maxTextureSize = 256;
    uint32_t maxCubeMapSize = 64;
    uint32_t maxRenderTextureSize = 128;
    uint32_t maxTextureArraySlices = 2048; // with the array kinds a full-featured device has by default
    // Simultaneous colour render targets.
    uint32_t maxColorRenderTargets = 1;
    bool has32BitIndexBuffers = true;
    // Vertex programs may read storage buffers (procedurally instanced draws read their instances
    // there).
    bool hasVertexStorageBuffers = false;
    // Per vertex format, the component counts the GPU reads: bit n for n + 1 components. A back
    // end that says nothing reads every count of every format.
    uint32_t vertexFormatDimensions[kVertexFormatCount] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15};
    // Non-zero when the device skins vertices on the GPU.
    uint32_t gpuSkinningCaps = 0;
    // One usage word per graphics format.
    uint32_t formatUsages[kGraphicsFormatCount];
    // The default colour, LDR render-texture, HDR render-texture, depth, shadow-map and video
    // formats.
    GraphicsFormat defaultColorFormat = kFormatRGBA8_SRGB;
    GraphicsFormat defaultLDRFormat = kFormatRGBA8_UNorm;
    GraphicsFormat defaultHDRFormat = kFormatRGBA16_SFloat;
    GraphicsFormat defaultDepthFormat = kFormatD24_UNorm_S8_UInt;
    GraphicsFormat defaultShadowFormat = kFormatD16_UNorm;
    GraphicsFormat defaultVideoFormat = kFormatYUV;
    // The sampler wrap mode "mirror once" exists (else textures fall back to mirror).
    bool hasMirrorOnceWrap = true;
    // Texture format of the built-in single-channel texture; -1 until a back end chooses.
    int32_t singleChannelTextureFormat = -1;
    bool hasNativeQuads = false;
    // The GPU renders in linear colour space (it writes sRGB framebuffers).
    bool hasLinearRendering = false;
    // The display surface can be made in a wide (Display P3) gamut.
    bool supportsWideColor = false;
    // The back end's chunk buffers are fixed (a threaded client shares them).
    bool hasFixedChunkBuffers = false;
    // The device queues asynchronous commands (the command queue exists only then).
    bool hasAsyncCommands = false;
    bool hasDynamicResolution = false;
    bool hasNativeRenderPasses = false;
    // The two deferred rendering paths; PostInitialize derives them.
    bool hasLegacyDeferred = false;
    bool hasDeferredShading = false;
    // The deferred loops' depth serves as the camera's depth texture (no depth pre-pass for a
    // deferred camera). No device of this program sets it.
    bool hasDeferredDepthTexture = false;
    // Which texture copies the device supports (kCopyTextureSupport bits).
    uint32_t copyTextureSupport = 0;
    // Grab passes a shader may use (0: none, and grab passes are unsupported).
    uint32_t grabPassCount = 1;
    // sRGB textures are sampled with their decode.
    bool hasSRGBTextures = false;
    // The single-pass stereo mode (1 side by side, 2 instancing, 3 multiview) the device is given
    // when the player settings ask for single-pass stereo; 0 when it has none.
    int32_t singlePassStereoMode = 0;
    // Render targets that live only in tile memory (Metal devices that support them).
    bool hasMemorylessRenderTargets = false;
    // Written by the OpenGL ES device; the other back ends leave the defaults.
    // The driver's library ("Mesa 22.3.6"), or "n/a".
    basic_string driverLibraryString;
    // The platform's device generation is above 17.
    bool isNewerDevice = false;
    bool hasAnisoFilter = false;
    uint32_t maxRandomWriteTargets = 0;
    bool isDesktopLevel = false;
    bool hasMipLevelLimit = false;
    bool hasStereo = false;
    // Multisampled render textures, and ones that resolve by themselves.
    bool hasMSAARenderTextures = false;
    bool hasAutoResolveMSAA = false;
    // Multisampled multiview rendering into textures, and the multiview flag before it.
    bool hasMultiviewMSAA = false;
    bool hasMultiviewLayers = false;
    bool hasPerTargetBlend = false;
    bool hasBlendMinMax = false;
    bool hasAdvancedBlend = false;
    bool hasCoherentAdvancedBlend = false;
    bool hasTimerQueries = false;
    bool hasLevel31 = false;
    bool isESLevel = false;
    bool has3DTextures = true; // volume textures; a full-featured device's default
    bool isAboveES20 = false;
    // Non-power-of-two textures: 0 none, 1 restricted, 2 full (a full-featured device's default).
    int32_t npotSupport = 2;
    int32_t npotRenderTextureSupport = 0;
    // The generic clear draws a quad instead of clearing.
    bool usesGenericClearQuad = false;
    bool hasRenderToSlices = false;
    bool hasShadowSamplers = false;
    bool hasNativeShadowMaps = false;
    bool hasShadowComparison = false;
    // Shadows filter hard only, whatever the quality level allows (set by back ends that cannot).
    bool disableSoftShadows = false;
    // Soft shadows can sample the map with a filtered comparison (a full-featured device's
    // default), and hard shadow maps ask for bilinear filtering too.
    bool hasSoftShadowSampling = true;
    bool hasBilinearShadowFiltering = false;
    // Point-light shadows: rendered at all, into a native depth cube, or as distances in an 8-bit
    // colour cube (else a float one).
    bool hasPointLightShadows = true;
    bool hasNativeCubeShadowMaps = false;
    bool hasPointLightShadowsIn8BitColor = false;
    bool hasLayerSelectionFromAnyStage = false;
    bool hasDepthTextures = false;
    bool hasDepthStencilTextures = false;
    // A render texture's depth buffer can be sampled (through a texture ID of its own).
    bool hasSampleableRenderTextureDepth = false;
    // The GPU families the render loops ask for: Adreno, PowerVR, Vivante or Mali; Adreno or PowerVR.
    bool isMobileGPUFamily = false;
    bool isTileDeferredGPUFamily = false;
    // Every clear must clear colour, depth and stencil together (a camera's depth-only clear
    // before a skybox becomes a full one).
    bool requiresFullClears = false;
    bool hasFragmentDynamicIndexing = false;
    bool isDesktopProfile = false;
    // Bit 0: keep the per-kind chunk buffers.
    uint32_t chunkBufferMode = 0;
    // 0 none, 1 desktop, 2 layer selection from any stage, 3 the multiview extension.
    int32_t multiviewMode = 0;
    bool hasSparseTextures = false;
    bool isES31OrCore42 = false;
    bool isES20 = false;
    // What the texture code asks of the device; the defaults are a full-featured device's.
    bool compressedTexturesNeedPowerOfTwo = false;
    bool keepsTextureMipCountOnGL = true; // else OpenGL renderers upload the GL size's full chain
    bool forbidsExternalImagePartialUpdates = false;
    bool hasMipStreaming = true;
    bool has2DArrayTextures = true;
    bool hasCubeArrayTextures = true;
    bool hasRenderTextureMipMaps = true;
    bool textureOriginAtTop = false;
    int32_t attenuationTextureFormat = -1; // a texture format; -1: chosen from what samples
    float skyProjectionEpsilon = 0.0f;     // x 1e-6: the sky's infinite projection's epsilon
    GraphicsCapsGLES gles;
    GraphicsCapsMetal metal;

    // Whether the format supports the usage: mode 1 also accepts a format along the format's
    // fallback chain that does, any other mode only the format itself. False for a format or
    // usage outside the table.
    bool IsFormatSupported(GraphicsFormat format, int32_t usage, int32_t mode) const;
    // The first format of the chain that starts with the format and follows each fallback that
    // supports the usage; kFormatNone when none does, for kFormatNone itself, and when the chain
    // comes back to its start or to the format it left. A chain that loops elsewhere, or longer
    // than the table, ends after 147 steps. Tests give their own fallbacks.
    GraphicsFormat IsFormatSupportedWithFallback(GraphicsFormat format, int32_t usage, GraphicsFormat (*fallbackOf)(GraphicsFormat) = &GetGraphicsFormatFallback) const;
    // The back end's format capabilities: every word becomes base | 0x112; the byte of each
    // texture format is ORed into the words of its linear and sRGB graphics formats; each render
    // texture format with a non-zero byte marks its graphics formats renderable.
    void InitFormatUsages(uint32_t base, const uint8_t (&textureFormatBytes)[kTextureFormatBytes], const uint8_t (&renderTextureFormatBytes)[kRenderTextureFormatBytes]);
    // After the device exists: derives the deferred paths from the shader bits, format 144, the
    // render targets and the physical memory (0 MB counting as enough), then runs the
    // caps-initialised callbacks.
    void PostInitialize();
    // The device's destruction: the record returns to its defaults, so that the next device
    // inherits nothing.
    void Shutdown();
};

// The process-wide capabilities. Made by the engine's start-up (or by the first reader before
// it) and freed by its shutdown.
GraphicsCaps& GetGraphicsCaps();

// Empty when the GPU meets what the player needs; else the message (the renderer of the
// main-thread device, the OpenGL ES level and version, and linear rendering when the project
// renders in linear space).
basic_string CheckGpuRequirements(const GraphicsCaps& caps);
