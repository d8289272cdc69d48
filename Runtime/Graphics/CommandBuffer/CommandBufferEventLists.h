// The command buffers attached to a camera's or a light's numbered events, and the execution of
// one event. Per event the buffers run in attachment order, each with a pass mask that chooses
// the passes it runs in; a buffer bound to an asynchronous queue is fenced off from the graphics
// queue when the device has such queues.
//
// Main thread. Buffers are shared by reference: one can sit in several events or objects and is
// freed when the last list drops it.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

class RenderNodeQueue;
class RenderingCommandBuffer;
struct ShaderPassContext;

// Where a camera runs its events (each "before" or "after" the stage named).
enum CameraEvent : int32_t
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeDepthNormalsTexture = 2,
    kCameraEventAfterDepthNormalsTexture = 3,
    kCameraEventBeforeGBuffer = 4,
    kCameraEventAfterGBuffer = 5,
    kCameraEventBeforeLighting = 6,
    kCameraEventAfterLighting = 7,
    kCameraEventBeforeFinalPass = 8,
    kCameraEventAfterFinalPass = 9,
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
    kCameraEventBeforeReflections = 21,
    kCameraEventAfterReflections = 22,
    kCameraEventBeforeHaloAndLensFlares = 23,
    kCameraEventAfterHaloAndLensFlares = 24,
    kCameraEventCount = 25,
};

// Where a light runs its events.
enum LightEvent : int32_t
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenSpaceMask = 2,
    kLightEventAfterScreenSpaceMask = 3,
    kLightEventBeforeShadowMapPass = 4,
    kLightEventAfterShadowMapPass = 5,
    kLightEventCount = 6,
};

// The passes a buffer runs in: a point light's cube face f is 1 << f, a directional light's
// cascade k is 64 << k, a spot light's one pass 1024.
enum ShadowMapPassMask : int32_t
{
    kShadowMapPassPointAll = 63,
    kShadowMapPassDirectionalCascade0 = 64,
    kShadowMapPassDirectionalAll = 960,
    kShadowMapPassSpot = 1024,
    kShadowMapPassAll = -1,
};

class CommandBufferEventLists
{
public:
    // count empty events: kCameraEventCount for a camera, kLightEventCount for a light.
    explicit CommandBufferEventLists(int32_t count);
    // Every buffer of the source is copied into a new buffer of the source buffer's memory
    // label, which the new lists hold; the masks are copied. The source keeps its own buffers.
    CommandBufferEventLists(const CommandBufferEventLists& source);
    ~CommandBufferEventLists();
    CommandBufferEventLists& operator=(const CommandBufferEventLists&) = delete;

    int32_t GetEventCount() const { return m_Count; }
    bool IsValidEvent(int32_t event) const { return event >= 0 && event < m_Count; }

    // Appends the buffer and its mask to the event, holding one reference. Nothing for a null
    // buffer or an event outside the lists.
    void AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, int32_t mask);
    // Drops the list's reference to each attachment of the buffer to the event; true when any.
    bool RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer);
    // Drops the list's reference to each buffer of the event and frees the event's storage.
    void ClearEvent(int32_t event);
    void ClearAll();

    // Empty for an event outside the lists.
    const dynamic_array<RenderingCommandBuffer*>& GetCommandBuffers(int32_t event) const;
    const dynamic_array<int32_t>& GetMasks(int32_t event) const;
    // Over every event.
    size_t GetCommandBufferCount() const;

private:
    void Allocate(int32_t count);

    dynamic_array<RenderingCommandBuffer*>* m_Buffers;
    dynamic_array<int32_t>* m_Masks;
    int32_t m_Count;
};

// Runs the event's buffers whose masks meet mask, in attachment order, with the pass context and
// the caller's node queue (the render nodes the buffers add stay in it).
void ExecuteCommandBuffersForEvent(const CommandBufferEventLists& lists, int32_t event, int32_t mask, ShaderPassContext& passContext,
    RenderNodeQueue& queue);
