// Camera stacks: neighbouring cameras that draw to the same place (same viewport rectangle,
// target texture or buffers, display and stereo state) render as one stack. While a stack
// renders, its rendering state says where each camera draws (the back buffer, the camera's own
// target or a shared intermediate texture), makes that intermediate texture on demand and keeps
// the built-in temporary render textures the render loops ask for by type, for the stack's
// length. A camera rendered alone gets the same state through CameraStackRenderingScope.
//
// Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"

class Camera;
class RenderTexture;
struct RenderSurfaceBase;

// What the cameras of one stack share.
struct CameraStackKey
{
    Rectf viewport;
    RenderTexture* targetTexture = nullptr;
    RenderSurfaceBase* colorBuffers[8] = {};
    RenderSurfaceBase* depthBuffer = nullptr;
    int32_t targetDisplay = 0;
    // Colour buffers set that are not the back buffer's (derived: not compared).
    int32_t colorBufferCount = 0;
    int32_t stereoEnabled = 0;
    int32_t stereoEyeCount = 0;

    static CameraStackKey Of(const Camera& camera);
    bool operator==(const CameraStackKey& other) const;
    bool operator!=(const CameraStackKey& other) const { return !(*this == other); }
};

struct CameraStack
{
    explicit CameraStack(MemLabelId label) : cameras(label) {}

    dynamic_array<int32_t> cameras;
    CameraStackKey key;
    bool needsIntermediate = false;
    bool hdr = false;
    bool deferred = false;
    bool antiAliased = false;
    bool dynamicResolution = false;
    bool hasCommandBuffers = false;
};

// Where the cameras of a stack draw.
enum CameraStackTargetType : int32_t
{
    kCameraStackTargetIntermediate = 0,
    kCameraStackTargetCameraTarget = 1,
    kCameraStackTargetBackBuffer = 2,
    // Stereo kinds; the stereo module that chooses them is absent.
    kCameraStackTargetStereoIntermediate = 3,
    kCameraStackTargetStereoEyeTextures = 4,
    kCameraStackTargetStereoArray = 5,
};

// The enabled, existing cameras of the instance IDs, in order, split where the key changes.
void BuildCameraStacks(const dynamic_array<int32_t>& cameraIDs, dynamic_array<CameraStack>& stacks);
// 1 when render textures cannot be anti-aliased; else the quality level's anti-aliasing in 1..8.
int32_t GetMSAASampleCount();

struct CameraStackRenderingState
{
    static constexpr int32_t kBuiltinRTCount = 20;
    // The built-in type that stands for the active render target.
    static constexpr int32_t kBuiltinRTCurrentActive = 1;

    CameraStackRenderingState();
    ~CameraStackRenderingState();
    CameraStackRenderingState(const CameraStackRenderingState&) = delete;
    CameraStackRenderingState& operator=(const CameraStackRenderingState&) = delete;

    void SetupForStack(const CameraStack& stack, bool firstStack);
    // One camera as a stack of its own; the camera's current target becomes the intermediate.
    void SetupForSingleCamera(Camera& camera);
    void SetCurrentCamera(Camera* camera);
    Camera* GetCurrentCamera() const;
    // A camera that changes its target while it renders hands the new texture to the state.
    void SetExplicitTarget(RenderTexture* texture) { key.targetTexture = texture; }

    // Where the current camera draws its scene (intermediate set) or its final output (clear);
    // null is the back buffer.
    RenderTexture* GetTargetForCamera(bool intermediate) const;
    RenderTexture* GetFinalTarget() const;
    // The intermediate texture, made on first use (types 0, 3 to 5); the key's target for type 1,
    // null for type 2.
    RenderTexture* GetOrCreateIntermediateTarget();
    bool IsLastCameraInStack() const;
    // The first camera of a stack drawing through an intermediate texture, clearing depth only
    // or nothing: the final target's earlier contents must be copied in first.
    bool NeedsTargetInitialization() const;
    bool IsTargetDynamicallyScalable() const;
    // A temporary of the built-in type, the same one for the rest of the stack; type 1 is the
    // active target. Null (with a warning) when the pool gives none.
    RenderTexture* GetTemporaryBuiltinRT(int32_t type, int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat, int32_t readWrite,
        uint32_t creationFlags, int32_t antiAliasing);
    RenderTexture* GetCachedBuiltinRT(int32_t type) const;
    // The slots back to the pool, then the intermediate texture.
    void ReleaseTemporaries();

    RenderTexture* builtinRTs[kBuiltinRTCount];
    RenderTexture* intermediate;
    bool intermediateAllocated;
    int32_t targetType;
    int32_t currentCamera;
    int32_t firstCamera;
    int32_t lastCamera;
    CameraStackKey key;
    int32_t eyeIndex;
    bool needsIntermediate;
    bool hdr;
    bool deferred;
    bool antiAliased;
    bool dynamicResolution;
    bool firstStack;
    bool hasCommandBuffers;

private:
    void ComputeTargetType();
};

// The state for one camera rendered by itself: the registry's camera and stack are put back and
// the temporaries released when the scope ends.
class CameraStackRenderingScope
{
public:
    explicit CameraStackRenderingScope(Camera& camera);
    ~CameraStackRenderingScope();
    CameraStackRenderingScope(const CameraStackRenderingScope&) = delete;
    CameraStackRenderingScope& operator=(const CameraStackRenderingScope&) = delete;

private:
    CameraStackRenderingState m_State;
    Camera* m_PreviousCamera;
    CameraStackRenderingState* m_PreviousStack;
};
