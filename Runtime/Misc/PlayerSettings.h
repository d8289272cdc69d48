// The project's player configuration as it was built (global manager of table slot 0): company
// and product names, the default cursor, the splash screen, screen, orientation and rendering
// options, per-platform options of every platform the format knows, the stack-trace setting of
// each log type, assets to keep loaded, virtual-reality device options and cloud identifiers.
//
// The fields are plain members named as they are stored, listed below in serialized order
// (version 18). Most are read by other subsystems when they need them; the fields of platforms
// this player does not run on are only held and transferred, so that data written back equals
// the data read.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Misc/SplashScreenSettings.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/GUID.h"

class Texture2D;

// The aspect ratios a standalone player offers ("AspectRatios").
struct AspectRatios
{
    bool m_4_3 = true;
    bool m_5_4 = true;
    bool m_16_10 = true;
    bool m_16_9 = true;
    bool m_Others = true;

    static const char* GetTypeString() { return "AspectRatios"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_4_3, "4:3");
        transfer.Transfer(m_5_4, "5:4");
        transfer.Transfer(m_16_10, "16:10");
        transfer.Transfer(m_16_9, "16:9");
        transfer.Transfer(m_Others, "Others");
        transfer.Align();
    }
};

// The virtual-reality device options ("VRSettings"); held and transferred only.
struct VRSettings
{
    struct DeviceNone
    {
        static const char* GetTypeString() { return "DeviceNone"; }
        template<class TransferFunction>
        void Transfer(TransferFunction&)
        {
        }
    };

    struct Cardboard
    {
        int32_t depthFormat = 0;
        bool enableTransitionView = false;

        static const char* GetTypeString() { return "Google"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(depthFormat, "depthFormat");
            transfer.Align();
            transfer.Transfer(enableTransitionView, "enableTransitionView");
            transfer.Align();
        }
    };

    struct Daydream
    {
        int32_t depthFormat = 0;
        bool useSustainedPerformanceMode = false;
        bool enableVideoLayer = false;
        bool useProtectedVideoMemory = false;
        int32_t minimumSupportedHeadTracking = 0;
        int32_t maximumSupportedHeadTracking = 1;

        static const char* GetTypeString() { return "Google"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(depthFormat, "depthFormat");
            transfer.Transfer(useSustainedPerformanceMode, "useSustainedPerformanceMode");
            transfer.Transfer(enableVideoLayer, "enableVideoLayer");
            transfer.Transfer(useProtectedVideoMemory, "useProtectedVideoMemory");
            transfer.Align();
            transfer.Transfer(minimumSupportedHeadTracking, "minimumSupportedHeadTracking");
            transfer.Transfer(maximumSupportedHeadTracking, "maximumSupportedHeadTracking");
        }
    };

    struct HoloLens
    {
        int32_t depthFormat = 1;
        bool depthBufferSharingEnabled = true;

        static const char* GetTypeString() { return "HoloLens"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(depthFormat, "depthFormat");
            transfer.Transfer(depthBufferSharingEnabled, "depthBufferSharingEnabled");
            transfer.Align();
        }
    };

    struct Oculus
    {
        bool sharedDepthBuffer = true;
        bool dashSupport = true;
        bool lowOverheadMode = false;
        bool protectedContext = false;
        bool v2Signing = false;

        static const char* GetTypeString() { return "Oculus"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(sharedDepthBuffer, "sharedDepthBuffer");
            transfer.Transfer(dashSupport, "dashSupport");
            transfer.Transfer(lowOverheadMode, "lowOverheadMode");
            transfer.Transfer(protectedContext, "protectedContext");
            transfer.Transfer(v2Signing, "v2Signing");
        }
    };

    DeviceNone none;
    Cardboard cardboard;
    Daydream daydream;
    HoloLens hololens;
    Oculus oculus;
    bool enable360StereoCapture = false;

    static const char* GetTypeString() { return "VRSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(none, "none");
        transfer.Align();
        transfer.Transfer(cardboard, "cardboard");
        transfer.Transfer(daydream, "daydream");
        transfer.Align();
        transfer.Transfer(hololens, "hololens");
        transfer.Transfer(oculus, "oculus");
        transfer.Align();
        transfer.Transfer(enable360StereoCapture, "enable360StereoCapture");
    }
};

// The number of log types that have a stack-trace setting ("m_StackTraceTypes").
constexpr int kPlayerSettingsStackTraceTypeCount = 6;

class PlayerSettings : public GlobalGameManager
{
    REGISTER_CLASS(PlayerSettings, GlobalGameManager);
    DECLARE_OBJECT_SERIALIZE()

public:
    PlayerSettings(MemLabelId label, ObjectCreationMode mode);
    ~PlayerSettings() override;

    // With the graphics device up, a load (modes 1 and 2) installs the default cursor; then each
    // log type takes its stack-trace setting.
    void PostLoad(int32_t mode) override;
    // Clamps loaded values into their legal ranges.
    void CheckConsistency() override;
    // The defaults, the splash block's included.
    void Reset() override;
    // Nothing: the settings have no scene-dependent defaults.
    void SmartReset() override;

    // Serialized version 18. Data of version 12 or older with the old default splash colour
    // takes the current default.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Class callbacks: the former field names, and the default cursor once the classes are up.
    static void InitializeClass();
    static void PostInitializeClass();

    // 0 gamma, 1 linear.
    int32_t GetColorSpace() const { return m_ActiveColorSpace; }
    // The autorotation flag of an orientation: 0 portrait, 1 portrait upside down, 2 landscape
    // right, 3 landscape left. Anything else logs "orientation out of range" and gives false.
    bool GetAutoRotationAllowed(int32_t orientation) const;

    // The splash-screen block, read by the start-up splash screen.
    bool GetShowSplashScreen() const { return m_SplashScreen.m_ShowKestuSplashScreen; }
    float GetSplashScreenBackgroundLandscapeAspect() const { return m_SplashScreen.m_SplashScreenBackgroundLandscapeAspect; }
    float GetSplashScreenBackgroundPortraitAspect() const { return m_SplashScreen.m_SplashScreenBackgroundPortraitAspect; }
    // Raised to 0 when negative; values above 1 come back unchanged.
    float GetSplashScreenOverlayOpacity() const;
    const Rectf& GetSplashScreenBackgroundLandscapeUvs() const { return m_SplashScreen.m_SplashScreenBackgroundLandscapeUvs; }
    const Rectf& GetSplashScreenBackgroundPortraitUvs() const { return m_SplashScreen.m_SplashScreenBackgroundPortraitUvs; }
    // Instance IDs of the background textures (0 for none).
    int32_t GetSplashScreenBackgroundLandscape() const { return m_SplashScreen.m_SplashScreenBackgroundLandscape.GetInstanceID(); }
    int32_t GetSplashScreenBackgroundPortrait() const { return m_SplashScreen.m_SplashScreenBackgroundPortrait.GetInstanceID(); }

    const SplashScreenSettings& GetSplashScreenSettings() const { return m_SplashScreen; }
    SplashScreenSettings& GetSplashScreenSettings() { return m_SplashScreen; }

    // The stored fields, in serialized order.
    GUID productGUID;
    bool AndroidProfiler;
    bool AndroidFilterTouchesWhenObscured;
    bool AndroidEnableSustainedPerformanceMode;
    int32_t defaultScreenOrientation;
    int32_t targetDevice;
    bool useOnDemandResources;
    int32_t accelerometerFrequency;
    basic_string companyName;
    basic_string productName;
    PPtr<Texture2D> defaultCursor;
    Vector2f cursorHotspot;
    // (the splash-screen block, m_SplashScreen, follows here)
    PPtr<Texture2D> m_HolographicTrackingLossScreen;
    int32_t defaultScreenWidth;
    int32_t defaultScreenHeight;
    int32_t defaultScreenWidthWeb;
    int32_t defaultScreenHeightWeb;
    int32_t m_StereoRenderingPath;
    int32_t m_ActiveColorSpace;
    bool m_MTRendering;
    dynamic_array<int32_t> m_StackTraceTypes;
    int32_t iosShowActivityIndicatorOnLoading;
    int32_t androidShowActivityIndicatorOnLoading;
    int32_t displayResolutionDialog;
    bool iosUseCustomAppBackgroundBehavior;
    bool iosAllowHTTPDownload;
    bool allowedAutorotateToPortrait;
    bool allowedAutorotateToPortraitUpsideDown;
    bool allowedAutorotateToLandscapeRight;
    bool allowedAutorotateToLandscapeLeft;
    bool useOSAutorotation;
    bool use32BitDisplayBuffer;
    bool preserveFramebufferAlpha;
    bool disableDepthAndStencilBuffers;
    bool androidStartInFullscreen;
    bool androidRenderOutsideSafeArea;
    int32_t androidBlitType;
    bool defaultIsNativeResolution;
    bool macRetinaSupport;
    bool runInBackground;
    bool captureSingleScreen;
    bool muteOtherAudioSources;
    bool prepareIOSForRecording;         // "Prepare IOS For Recording"
    bool forceIOSSpeakersWhenRecording;  // "Force IOS Speakers When Recording"
    int32_t deferSystemGesturesMode;
    bool hideHomeButton;
    bool submitAnalytics;
    bool usePlayerLog;
    bool bakeCollisionMeshes;
    bool forceSingleInstance;
    bool resizableWindow;
    basic_string macAppStoreCategory;
    bool gpuSkinning;
    bool graphicsJobs;
    bool xboxPIXTextureCapture;
    bool xboxEnableAvatar;
    bool xboxEnableKinect;
    bool xboxEnableKinectAutoTracking;
    bool xboxEnableFitness;
    bool visibleInBackground;
    bool allowFullscreenSwitch;
    int32_t graphicsJobMode;
    int32_t fullscreenMode;
    uint32_t xboxSpeechDB;
    bool xboxEnableHeadOrientation;
    bool xboxEnableGuest;
    bool xboxEnablePIXSampling;
    bool metalFramebufferOnly;
    int32_t xboxOneResolution;
    int32_t xboxOneSResolution;
    int32_t xboxOneXResolution;
    int32_t xboxOneMonoLoggingLevel;
    int32_t xboxOneLoggingLevel;
    bool xboxOneDisableEsram;
    bool xboxOneEnableTypeOptimization;
    uint32_t xboxOnePresentImmediateThreshold;
    int32_t switchQueueCommandMemory;
    int32_t switchQueueControlMemory;
    int32_t switchQueueComputeMemory;
    int32_t switchNVNShaderPoolsGranularity;
    int32_t switchNVNDefaultPoolsGranularity;
    int32_t switchNVNOtherPoolsGranularity;
    int32_t switchNVNMaxPublicTextureIDCount;
    int32_t switchNVNMaxPublicSamplerIDCount;
    bool vulkanEnableSetSRGBWrite;
    AspectRatios m_SupportedAspectRatios;
    basic_string bundleVersion;
    dynamic_array<PPtr<Object>> preloadedAssets;
    int32_t metroInputSource;
    bool wsaTransparentSwapchain;
    bool m_HolographicPauseOnTrackingLoss;
    bool xboxOneDisableKinectGpuReservation;
    bool xboxOneEnable7thCore;
    bool isWsaHolographicRemotingEnabled;
    VRSettings vrSettings;
    bool protectGraphicsMemory;
    bool enableFrameTimingStats;
    bool useHDRDisplay;
    dynamic_array<int32_t> m_ColorGamuts;
    int32_t targetPixelDensity;
    int32_t resolutionScalingMode;
    int32_t androidSupportedAspectRatio;
    float androidMaxAspectRatio;
    basic_string cloudProjectId;
    int32_t framebufferDepthMemorylessMode;
    basic_string projectName;
    basic_string organizationId;
    bool cloudEnabled;
    bool enableNativePlatformBackendsForNewInputSystem;
    bool disableOldInputManagerSupport;
    bool legacyClampBlendShapeWeights;

private:
    SplashScreenSettings m_SplashScreen;
};

// The player settings of table slot 0; callers assume they exist.
PlayerSettings& GetPlayerSettings();
// The same, or null before the managers exist.
PlayerSettings* GetPlayerSettingsPtr();

// The cursor the platform layer shows: made on first use, main thread only.
struct CursorState
{
    int32_t mode;
    int32_t texture; // instance ID, 0 for none
    Vector2f hotspot;
    // What was last set, kept beside the values above.
    int32_t setMode;
    int32_t setTexture;
    Vector2f setHotspot;
    bool changed;
};
CursorState& GetCursorState();
// Mode 0 with the texture (a texture object) and hotspot, kept twice, and the changed flag set;
// with no texture only the record is made.
void SetDefaultCursor(Object* texture, const Vector2f& hotspot);

template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(18);
    transfer.Transfer(productGUID, "productGUID");
    transfer.Transfer(AndroidProfiler, "AndroidProfiler");
    transfer.Transfer(AndroidFilterTouchesWhenObscured, "AndroidFilterTouchesWhenObscured");
    transfer.Transfer(AndroidEnableSustainedPerformanceMode, "AndroidEnableSustainedPerformanceMode");
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(useOnDemandResources, "useOnDemandResources");
    transfer.Align();
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    transfer.Align();
    transfer.Transfer(productName, "productName");
    transfer.Align();
    transfer.TransferWithTypeString(defaultCursor, "defaultCursor", "PPtr<Texture2D>");
    transfer.Transfer(cursorHotspot, "cursorHotspot");

    m_SplashScreen.Transfer(transfer);
    // Version 12 and older stored a different default background colour.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(12) &&
        m_SplashScreen.m_SplashScreenBackgroundColor == ColorRGBAf(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f))
        m_SplashScreen.m_SplashScreenBackgroundColor = kDefaultSplashScreenBackgroundColor;

    transfer.TransferWithTypeString(m_HolographicTrackingLossScreen, "m_HolographicTrackingLossScreen", "PPtr<Texture2D>");
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_StereoRenderingPath, "m_StereoRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    transfer.Align();
    transfer.Transfer(m_StackTraceTypes, "m_StackTraceTypes");
    transfer.Align();
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(iosUseCustomAppBackgroundBehavior, "iosUseCustomAppBackgroundBehavior");
    transfer.Transfer(iosAllowHTTPDownload, "iosAllowHTTPDownload");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(preserveFramebufferAlpha, "preserveFramebufferAlpha");
    transfer.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Transfer(androidStartInFullscreen, "androidStartInFullscreen");
    transfer.Transfer(androidRenderOutsideSafeArea, "androidRenderOutsideSafeArea");
    transfer.Align();
    transfer.Transfer(androidBlitType, "androidBlitType");
    transfer.Align();
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(macRetinaSupport, "macRetinaSupport");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    transfer.Transfer(muteOtherAudioSources, "muteOtherAudioSources");
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(forceIOSSpeakersWhenRecording, "Force IOS Speakers When Recording");
    transfer.Align();
    transfer.Transfer(deferSystemGesturesMode, "deferSystemGesturesMode");
    transfer.Transfer(hideHomeButton, "hideHomeButton");
    transfer.Transfer(submitAnalytics, "submitAnalytics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(bakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    transfer.Align();
    transfer.Transfer(macAppStoreCategory, "macAppStoreCategory");
    transfer.Align();
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(graphicsJobs, "graphicsJobs");
    transfer.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(visibleInBackground, "visibleInBackground");
    transfer.Transfer(allowFullscreenSwitch, "allowFullscreenSwitch");
    transfer.Align();
    transfer.Transfer(graphicsJobMode, "graphicsJobMode");
    transfer.Transfer(fullscreenMode, "fullscreenMode");
    transfer.Align();
    transfer.Transfer(xboxSpeechDB, "xboxSpeechDB");
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Align();
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(xboxEnablePIXSampling, "xboxEnablePIXSampling");
    transfer.Align();
    transfer.Transfer(metalFramebufferOnly, "metalFramebufferOnly");
    transfer.Align();
    transfer.Transfer(xboxOneResolution, "xboxOneResolution");
    transfer.Transfer(xboxOneSResolution, "xboxOneSResolution");
    transfer.Transfer(xboxOneXResolution, "xboxOneXResolution");
    transfer.Transfer(xboxOneMonoLoggingLevel, "xboxOneMonoLoggingLevel");
    transfer.Transfer(xboxOneLoggingLevel, "xboxOneLoggingLevel");
    transfer.Transfer(xboxOneDisableEsram, "xboxOneDisableEsram");
    transfer.Align();
    transfer.Transfer(xboxOneEnableTypeOptimization, "xboxOneEnableTypeOptimization");
    transfer.Align();
    transfer.Transfer(xboxOnePresentImmediateThreshold, "xboxOnePresentImmediateThreshold");
    transfer.Transfer(switchQueueCommandMemory, "switchQueueCommandMemory");
    transfer.Transfer(switchQueueControlMemory, "switchQueueControlMemory");
    transfer.Transfer(switchQueueComputeMemory, "switchQueueComputeMemory");
    transfer.Transfer(switchNVNShaderPoolsGranularity, "switchNVNShaderPoolsGranularity");
    transfer.Transfer(switchNVNDefaultPoolsGranularity, "switchNVNDefaultPoolsGranularity");
    transfer.Transfer(switchNVNOtherPoolsGranularity, "switchNVNOtherPoolsGranularity");
    transfer.Transfer(switchNVNMaxPublicTextureIDCount, "switchNVNMaxPublicTextureIDCount");
    transfer.Transfer(switchNVNMaxPublicSamplerIDCount, "switchNVNMaxPublicSamplerIDCount");
    transfer.Align();
    transfer.Transfer(vulkanEnableSetSRGBWrite, "vulkanEnableSetSRGBWrite");
    transfer.Align();
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(bundleVersion, "bundleVersion");
    transfer.Align();
    transfer.Transfer(preloadedAssets, "preloadedAssets");
    transfer.Align();
    transfer.Transfer(metroInputSource, "metroInputSource");
    transfer.Transfer(wsaTransparentSwapchain, "wsaTransparentSwapchain");
    transfer.Align();
    transfer.Transfer(m_HolographicPauseOnTrackingLoss, "m_HolographicPauseOnTrackingLoss");
    transfer.Transfer(xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Transfer(xboxOneEnable7thCore, "xboxOneEnable7thCore");
    transfer.Align();
    transfer.Transfer(isWsaHolographicRemotingEnabled, "isWsaHolographicRemotingEnabled");
    transfer.Align();
    transfer.Transfer(vrSettings, "vrSettings");
    transfer.Align();
    transfer.Transfer(protectGraphicsMemory, "protectGraphicsMemory");
    transfer.Transfer(enableFrameTimingStats, "enableFrameTimingStats");
    transfer.Align();
    transfer.Transfer(useHDRDisplay, "useHDRDisplay");
    transfer.Align();
    transfer.Transfer(m_ColorGamuts, "m_ColorGamuts");
    transfer.Align();
    transfer.Transfer(targetPixelDensity, "targetPixelDensity");
    transfer.Transfer(resolutionScalingMode, "resolutionScalingMode");
    transfer.Transfer(androidSupportedAspectRatio, "androidSupportedAspectRatio");
    transfer.Transfer(androidMaxAspectRatio, "androidMaxAspectRatio");
    transfer.Align();
    transfer.Transfer(cloudProjectId, "cloudProjectId");
    transfer.Align();
    transfer.Transfer(framebufferDepthMemorylessMode, "framebufferDepthMemorylessMode");
    transfer.Transfer(projectName, "projectName");
    transfer.Align();
    transfer.Transfer(organizationId, "organizationId");
    transfer.Align();
    transfer.Transfer(cloudEnabled, "cloudEnabled");
    transfer.Transfer(enableNativePlatformBackendsForNewInputSystem, "enableNativePlatformBackendsForNewInputSystem");
    transfer.Transfer(disableOldInputManagerSupport, "disableOldInputManagerSupport");
    transfer.Transfer(legacyClampBlendShapeWeights, "legacyClampBlendShapeWeights");
}
