// The Metal layer: hands out drawables (a texture of the drawable size and the layer's pixel
// format) from its device and counts the ones presented, keeping the last presented texture.
// Tests can make the layer run out of drawables, so that nextDrawable answers nil. Drawables are
// presented on the thread that commits their command buffer.
#pragma once
#include <cstdint>
#include "Kits/Metal/Metal.h"
#include "Kits/QuartzCore/CALayer.h"

class CAMetalLayer;

class CAMetalDrawable : public MTLDrawable
{
    KITS_OBJC_CLASS(CAMetalDrawable, MTLDrawable)

public:
    CAMetalDrawable() = default;
    CAMetalDrawable(CAMetalLayer* layer, kits::Ref<MTLTexture> texture);
    MTLTexture* texture() const { return m_Texture.get(); }
    CAMetalLayer* layer() const;
    bool presented() const { return m_Presented; }
    // Presented once; later presents do nothing.
    void present() override;

private:
    kits::Ref<CALayer> m_Layer;
    kits::Ref<MTLTexture> m_Texture;
    bool m_Presented = false;
};

class CAMetalLayer : public CALayer
{
    KITS_OBJC_CLASS(CAMetalLayer, CALayer)

public:
    MTLDevice* device() const { return m_Device.get(); }
    void setDevice(MTLDevice* device) { m_Device = kits::Ref<MTLDevice>(device); }
    MTLPixelFormat pixelFormat() const { return m_PixelFormat; }
    void setPixelFormat(MTLPixelFormat format) { m_PixelFormat = format; }
    bool framebufferOnly() const { return m_FramebufferOnly; }
    void setFramebufferOnly(bool value) { m_FramebufferOnly = value; }
    bool presentsWithTransaction() const { return m_PresentsWithTransaction; }
    void setPresentsWithTransaction(bool value) { m_PresentsWithTransaction = value; }
    bool drawsAsynchronously() const { return m_DrawsAsynchronously; }
    void setDrawsAsynchronously(bool value) { m_DrawsAsynchronously = value; }
    // Until set: bounds × contentsScale.
    CGSize drawableSize() const;
    void setDrawableSize(CGSize size)
    {
        m_DrawableSize = size;
        m_DrawableSizeSet = true;
    }

    // A new drawable, or nil without a device, with a zero size or while drawables are withheld.
    kits::Ref<CAMetalDrawable> nextDrawable();
    void setWithholdsDrawables(bool withhold) { m_WithholdsDrawables = withhold; }
    uint64_t drawablesHandedOut() const { return m_DrawablesHandedOut; }

    uint64_t presentCount() const { return m_PresentCount; }
    // The texture of the last presented drawable (nil before the first present).
    MTLTexture* lastPresentedTexture() const { return m_LastPresented.get(); }
    void didPresent(CAMetalDrawable* drawable);

private:
    kits::Ref<MTLDevice> m_Device;
    MTLPixelFormat m_PixelFormat = MTLPixelFormatBGRA8Unorm;
    bool m_FramebufferOnly = true;
    bool m_PresentsWithTransaction = false;
    bool m_DrawsAsynchronously = false;
    bool m_WithholdsDrawables = false;
    CGSize m_DrawableSize = CGSizeZero;
    bool m_DrawableSizeSet = false;
    uint64_t m_DrawablesHandedOut = 0;
    uint64_t m_PresentCount = 0;
    kits::Ref<MTLTexture> m_LastPresented;
};

namespace kits::quartzcore
{
// Drawables presented in the process, by every Metal layer (any thread).
uint64_t PresentedDrawableCount();
}
