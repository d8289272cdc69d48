#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Serialize/FieldRenameRegistry.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(PlayerSettings, 129, .initialize = &PlayerSettings::InitializeClass, .postInitialize = &PlayerSettings::PostInitializeClass);
IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)

namespace
{
// The cursor texture the settings name, loaded when needed.
Object* DefaultCursorTexture(const PPtr<Texture2D>& cursor)
{
    return PPtr<Object>(cursor.GetInstanceID());
}
} // namespace

PlayerSettings::PlayerSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , productGUID()
    , AndroidProfiler(false)
    , AndroidFilterTouchesWhenObscured(false)
    , AndroidEnableSustainedPerformanceMode(false)
    , defaultScreenOrientation(0)
    , targetDevice(0)
    , useOnDemandResources(false)
    , accelerometerFrequency(0)
    , companyName(label)
    , productName(label)
    , cursorHotspot(0.0f, 0.0f)
    , defaultScreenWidth(0)
    , defaultScreenHeight(0)
    , defaultScreenWidthWeb(0)
    , defaultScreenHeightWeb(0)
    , m_StereoRenderingPath(0)
    , m_ActiveColorSpace(0)
    , m_MTRendering(false)
    , m_StackTraceTypes(label)
    , iosShowActivityIndicatorOnLoading(0)
    , androidShowActivityIndicatorOnLoading(0)
    , displayResolutionDialog(0)
    , iosUseCustomAppBackgroundBehavior(false)
    , iosAllowHTTPDownload(false)
    , allowedAutorotateToPortrait(false)
    , allowedAutorotateToPortraitUpsideDown(false)
    , allowedAutorotateToLandscapeRight(false)
    , allowedAutorotateToLandscapeLeft(false)
    , useOSAutorotation(false)
    , use32BitDisplayBuffer(false)
    , preserveFramebufferAlpha(false)
    , disableDepthAndStencilBuffers(false)
    , androidStartInFullscreen(false)
    , androidRenderOutsideSafeArea(false)
    , androidBlitType(0)
    , defaultIsNativeResolution(false)
    , macRetinaSupport(false)
    , runInBackground(false)
    , captureSingleScreen(false)
    , muteOtherAudioSources(false)
    , prepareIOSForRecording(false)
    , forceIOSSpeakersWhenRecording(false)
    , deferSystemGesturesMode(0)
    , hideHomeButton(false)
    , submitAnalytics(false)
    , usePlayerLog(false)
    , bakeCollisionMeshes(false)
    , forceSingleInstance(false)
    , resizableWindow(false)
    , macAppStoreCategory(label)
    , gpuSkinning(false)
    , graphicsJobs(false)
    , xboxPIXTextureCapture(false)
    , xboxEnableAvatar(false)
    , xboxEnableKinect(false)
    , xboxEnableKinectAutoTracking(false)
    , xboxEnableFitness(false)
    , visibleInBackground(false)
    , allowFullscreenSwitch(false)
    , graphicsJobMode(0)
    , fullscreenMode(0)
    , xboxSpeechDB(0)
    , xboxEnableHeadOrientation(false)
    , xboxEnableGuest(false)
    , xboxEnablePIXSampling(false)
    , metalFramebufferOnly(false)
    , xboxOneResolution(0)
    , xboxOneSResolution(0)
    , xboxOneXResolution(0)
    , xboxOneMonoLoggingLevel(0)
    , xboxOneLoggingLevel(0)
    , xboxOneDisableEsram(false)
    , xboxOneEnableTypeOptimization(false)
    , xboxOnePresentImmediateThreshold(0)
    , switchQueueCommandMemory(0)
    , switchQueueControlMemory(0)
    , switchQueueComputeMemory(0)
    , switchNVNShaderPoolsGranularity(0)
    , switchNVNDefaultPoolsGranularity(0)
    , switchNVNOtherPoolsGranularity(0)
    , switchNVNMaxPublicTextureIDCount(0)
    , switchNVNMaxPublicSamplerIDCount(0)
    , vulkanEnableSetSRGBWrite(false)
    , bundleVersion(label)
    , preloadedAssets(label)
    , metroInputSource(0)
    , wsaTransparentSwapchain(false)
    , m_HolographicPauseOnTrackingLoss(false)
    , xboxOneDisableKinectGpuReservation(false)
    , xboxOneEnable7thCore(false)
    , isWsaHolographicRemotingEnabled(false)
    , protectGraphicsMemory(false)
    , enableFrameTimingStats(false)
    , useHDRDisplay(false)
    , m_ColorGamuts(label)
    , targetPixelDensity(0)
    , resolutionScalingMode(0)
    , androidSupportedAspectRatio(0)
    , androidMaxAspectRatio(0.0f)
    , cloudProjectId(label)
    , framebufferDepthMemorylessMode(0)
    , projectName(label)
    , organizationId(label)
    , cloudEnabled(false)
    , enableNativePlatformBackendsForNewInputSystem(false)
    , disableOldInputManagerSupport(false)
    , legacyClampBlendShapeWeights(false)
    , m_SplashScreen(this)
{
}

PlayerSettings::~PlayerSettings() = default;

void PlayerSettings::Reset()
{
    GlobalGameManager::Reset();
    productGUID = GUID();
    AndroidProfiler = false;
    AndroidFilterTouchesWhenObscured = false;
    AndroidEnableSustainedPerformanceMode = false;
    defaultScreenOrientation = 4;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    companyName.assign("");
    productName.assign("");
    defaultCursor = PPtr<Texture2D>();
    cursorHotspot = Vector2f(0.0f, 0.0f);
    m_SplashScreen.Reset();
    m_HolographicTrackingLossScreen = PPtr<Texture2D>();
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    m_StereoRenderingPath = 0;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    m_StackTraceTypes.clear();
    m_StackTraceTypes.resize_initialized(kPlayerSettingsStackTraceTypeCount, 1);
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    displayResolutionDialog = 1;
    iosUseCustomAppBackgroundBehavior = false;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    preserveFramebufferAlpha = false;
    disableDepthAndStencilBuffers = false;
    androidStartInFullscreen = true;
    androidRenderOutsideSafeArea = false;
    androidBlitType = 0;
    defaultIsNativeResolution = true;
    macRetinaSupport = true;
    runInBackground = false;
    captureSingleScreen = false;
    muteOtherAudioSources = false;
    prepareIOSForRecording = false;
    forceIOSSpeakersWhenRecording = false;
    deferSystemGesturesMode = 0;
    hideHomeButton = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    resizableWindow = false;
    macAppStoreCategory.assign("public.app-category.games");
    gpuSkinning = false;
    graphicsJobs = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = true;
    allowFullscreenSwitch = true;
    graphicsJobMode = 0;
    fullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    metalFramebufferOnly = false;
    xboxOneResolution = 0;
    xboxOneSResolution = 0;
    xboxOneXResolution = 3;
    xboxOneMonoLoggingLevel = 0;
    xboxOneLoggingLevel = 1;
    xboxOneDisableEsram = false;
    xboxOneEnableTypeOptimization = false;
    xboxOnePresentImmediateThreshold = 0;
    switchQueueCommandMemory = 1048576;
    switchQueueControlMemory = 16384;
    switchQueueComputeMemory = 262144;
    switchNVNShaderPoolsGranularity = 33554432;
    switchNVNDefaultPoolsGranularity = 16777216;
    switchNVNOtherPoolsGranularity = 16777216;
    switchNVNMaxPublicTextureIDCount = 0;
    switchNVNMaxPublicSamplerIDCount = 0;
    vulkanEnableSetSRGBWrite = false;
    m_SupportedAspectRatios = AspectRatios();
    bundleVersion.assign("1.0");
    preloadedAssets.clear();
    metroInputSource = 0;
    wsaTransparentSwapchain = false;
    m_HolographicPauseOnTrackingLoss = true;
    xboxOneDisableKinectGpuReservation = false;
    xboxOneEnable7thCore = true;
    isWsaHolographicRemotingEnabled = false;
    vrSettings = VRSettings();
    protectGraphicsMemory = false;
    enableFrameTimingStats = false;
    useHDRDisplay = false;
    m_ColorGamuts.clear();
    m_ColorGamuts.push_back(0);
    targetPixelDensity = 0;
    resolutionScalingMode = 0;
    androidSupportedAspectRatio = 1;
    androidMaxAspectRatio = 2.1f;
    cloudProjectId.assign("");
    framebufferDepthMemorylessMode = 0;
    projectName.assign("");
    organizationId.assign("");
    cloudEnabled = false;
    enableNativePlatformBackendsForNewInputSystem = false;
    disableOldInputManagerSupport = false;
    legacyClampBlendShapeWeights = false;
}

void PlayerSettings::SmartReset()
{
}

void PlayerSettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    if (m_ActiveColorSpace < 0)
        m_ActiveColorSpace = 0;
    else if (m_ActiveColorSpace > 1)
        m_ActiveColorSpace = 1;
    if (targetPixelDensity < 30)
        targetPixelDensity = 30;
    else if (targetPixelDensity > 1000)
        targetPixelDensity = 1000;
    if (m_StackTraceTypes.size() != size_t(kPlayerSettingsStackTraceTypeCount))
        m_StackTraceTypes.resize_initialized(kPlayerSettingsStackTraceTypeCount, 1);
    if (xboxOnePresentImmediateThreshold > 100)
        xboxOnePresentImmediateThreshold = 100;
}

void PlayerSettings::PostLoad(int32_t mode)
{
    GlobalGameManager::PostLoad(mode);
    if ((mode == 1 || mode == 2) && IsRenderingFrame())
        SetDefaultCursor(DefaultCursorTexture(defaultCursor), cursorHotspot);
    // Data that skipped the consistency check may hold fewer entries: the rest keep theirs.
    for (int type = 0; type < kPlayerSettingsStackTraceTypeCount && size_t(type) < m_StackTraceTypes.size(); ++type)
        SetStackTraceLogType(LogType(type), m_StackTraceTypes[size_t(type)]);
}

bool PlayerSettings::GetAutoRotationAllowed(int32_t orientation) const
{
    switch (orientation)
    {
        case 0: return allowedAutorotateToPortrait;
        case 1: return allowedAutorotateToPortraitUpsideDown;
        case 2: return allowedAutorotateToLandscapeRight;
        case 3: return allowedAutorotateToLandscapeLeft;
        default:
            DebugStringToFile("orientation out of range", kLogModeError, "", 0);
            return false;
    }
}

float PlayerSettings::GetSplashScreenOverlayOpacity() const
{
    const float opacity = m_SplashScreen.m_SplashScreenOverlayOpacity;
    return opacity < 0.0f ? 0.0f : opacity;
}

void PlayerSettings::InitializeClass()
{
    RegisterFieldRename("PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterFieldRename("PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb");
    RegisterFieldRename("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");
    RegisterFieldRename("PlayerSettings", "enableHWStatistics", "submitAnalytics");
    RegisterFieldRename("PlayerSettings", "preloadShaders", "keepLoadedShadersAlive");
    RegisterFieldRename("PlayerSettings", "Override IPod Music", "muteOtherAudioSources");
    RegisterFieldRename("PlayerSettings", "singlePassStereoRendering", "m_StereoRenderingPath");
}

void PlayerSettings::PostInitializeClass()
{
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        SetDefaultCursor(DefaultCursorTexture(settings->defaultCursor), settings->cursorHotspot);
}

PlayerSettings& GetPlayerSettings()
{
    return *static_cast<PlayerSettings*>(GetManagerByIndex(kPlayerSettings));
}

PlayerSettings* GetPlayerSettingsPtr()
{
    return static_cast<PlayerSettings*>(GetManagerPtrFromContext(kPlayerSettings));
}

CursorState& GetCursorState()
{
    static CursorState s_State = {0, 0, Vector2f(0.0f, 0.0f), 0, 0, Vector2f(0.0f, 0.0f), false};
    return s_State;
}

void SetDefaultCursor(Object* texture, const Vector2f& hotspot)
{
    CursorState& state = GetCursorState();
    if (texture == nullptr)
        return;
    state.mode = 0;
    state.texture = texture->GetInstanceID();
    state.hotspot = hotspot;
    state.setMode = state.mode;
    state.setTexture = state.texture;
    state.setHotspot = state.hotspot;
    state.changed = true;
}
