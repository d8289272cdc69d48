// Layers: the geometry a view's content is drawn into, and the OpenGL ES layer whose
// renderbuffer the context presents. The layer counts presents and, when capture is on, keeps
// the last presented image (RGBA, rows bottom-up as read back; an opaque layer's alpha is 255,
// as the display shows it) and writes it as PNG to the simulator's capture folder, and to the
// one-shot path of a script's "capture". CATransaction only counts nesting: nothing animates here.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Kits/CoreGraphics/CGGeometry.h"
#include "Kits/Foundation/NSCollections.h"

class CALayer : public NSObject
{
    KITS_OBJC_CLASS(CALayer, NSObject)

public:
    CGRect bounds() const { return m_Bounds; }
    void setBounds(CGRect bounds) { m_Bounds = bounds; }
    CGPoint position() const { return m_Position; }
    void setPosition(CGPoint position) { m_Position = position; }
    CGFloat contentsScale() const { return m_ContentsScale; }
    void setContentsScale(CGFloat scale) { m_ContentsScale = scale > 0 ? scale : 1; }
    bool isOpaque() const { return m_Opaque; }
    void setOpaque(bool opaque) { m_Opaque = opaque; }
    bool isHidden() const { return m_Hidden; }
    void setHidden(bool hidden) { m_Hidden = hidden; }

private:
    CGRect m_Bounds = CGRectZero;
    CGPoint m_Position = CGPointZero;
    CGFloat m_ContentsScale = 1;
    bool m_Opaque = false;
    bool m_Hidden = false;
};

extern const char* const kEAGLDrawablePropertyRetainedBacking;
extern const char* const kEAGLDrawablePropertyColorFormat;
extern const char* const kEAGLColorFormatRGBA8;
extern const char* const kEAGLColorFormatRGB565;
extern const char* const kEAGLColorFormatSRGBA8;

class CAEAGLLayer : public CALayer
{
    KITS_OBJC_CLASS(CAEAGLLayer, CALayer)

public:
    NSDictionary* drawableProperties() const { return m_DrawableProperties.get(); }
    void setDrawableProperties(NSDictionary* properties) { m_DrawableProperties = kits::Ref<NSDictionary>(properties); }

    // The pixel size of storage made from this layer: bounds × contentsScale, at least 1 × 1.
    void drawablePixelSize(int32_t& width, int32_t& height) const;

    // Set by the context that allocated the renderbuffer's storage from this layer (0: none).
    uint32_t renderbuffer() const { return m_Renderbuffer; }
    const void* renderbufferContext() const { return m_RenderbufferContext; }
    void attachRenderbuffer(const void* context, uint32_t renderbuffer, int32_t width, int32_t height);
    void detachRenderbuffer();
    int32_t renderbufferWidth() const { return m_Width; }
    int32_t renderbufferHeight() const { return m_Height; }

    // Counted by every present of the attached renderbuffer.
    uint64_t presentCount() const { return m_PresentCount; }
    // Called by the context's present; the pixels are given (and taken) when this frame was
    // captured.
    void didPresent(std::vector<uint8_t>* capturedPixels);
    // The last captured image (empty when nothing was captured) and its size.
    const std::vector<uint8_t>& capturedPixels() const;
    // The captured RGBA pixel at (x, y) from the top-left corner; 0 outside.
    uint32_t capturedPixel(int32_t x, int32_t y) const;

private:
    kits::Ref<NSDictionary> m_DrawableProperties;
    uint32_t m_Renderbuffer = 0;
    const void* m_RenderbufferContext = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint64_t m_PresentCount = 0;
    // Shared with the capture writers until the frame is on disk.
    std::shared_ptr<const std::vector<uint8_t>> m_Captured;
};

class CATransaction : public NSObject
{
    KITS_OBJC_CLASS(CATransaction, NSObject)

public:
    static void begin();
    static void commit();
    static void flush() {}
    static void setDisableActions(bool) {}
    // Open transactions (begin without commit).
    static int32_t depth();
};

// Seconds on the kits' clock (the uptime), as the display link's timestamps.
double CACurrentMediaTime();

namespace kits::quartzcore
{
// Writes RGBA pixels (rows bottom-up, as glReadPixels gives them) as an 8-bit RGBA PNG; false
// with a message on failure.
bool WriteCapturePNG(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height);
// Whether the --kits-capture options want the frame of a layer's presentCount-th present, and
// the capture of that frame (pixels as WriteCapturePNG takes them), written later.
bool WantsCapture(uint64_t presentCount);
void CapturePresentedFrame(const std::shared_ptr<const std::vector<uint8_t>>& pixels, int32_t width, int32_t height, uint64_t presentCount);
// Presented frames' captures are written on threads of their own (a file captured twice holds
// the later frame): this returns once every capture taken so far is on disk (also done at
// process exit).
void WaitForCaptureWrites();
}
