#include "Kits/QuartzCore/CALayer.h"
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <png.h>
#include "Kits/Foundation/NSLog.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"

const char* const kEAGLDrawablePropertyRetainedBacking = "kEAGLDrawablePropertyRetainedBacking";
const char* const kEAGLDrawablePropertyColorFormat = "kEAGLDrawablePropertyColorFormat";
const char* const kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";
const char* const kEAGLColorFormatRGB565 = "EAGLColorFormat565";
const char* const kEAGLColorFormatSRGBA8 = "EAGLColorFormatSRGBA8";

namespace
{
int32_t s_TransactionDepth = 0;
}

KITS_OBJC_IMPLEMENT_CLASS(CALayer, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(CAEAGLLayer, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(CATransaction, [](kits::objc::Class*) { kits::sim::AddResetHook([] { s_TransactionDepth = 0; }); })

void CAEAGLLayer::drawablePixelSize(int32_t& width, int32_t& height) const
{
    const CGRect bounds = CGRectStandardize(this->bounds());
    width = std::max(1, int32_t(std::lround(bounds.size.width * contentsScale())));
    height = std::max(1, int32_t(std::lround(bounds.size.height * contentsScale())));
}

void CAEAGLLayer::attachRenderbuffer(const void* context, uint32_t renderbuffer, int32_t width, int32_t height)
{
    m_RenderbufferContext = context;
    m_Renderbuffer = renderbuffer;
    m_Width = width;
    m_Height = height;
}

void CAEAGLLayer::detachRenderbuffer()
{
    attachRenderbuffer(nullptr, 0, 0, 0);
}

void CAEAGLLayer::didPresent(const std::vector<uint8_t>* capturedPixels)
{
    ++m_PresentCount;
    if (capturedPixels == nullptr)
        return;
    m_Captured = *capturedPixels;
    // The compositor shows an opaque layer without its alpha: what the display shows is opaque
    // whatever alpha the frame's clears and blends left in the renderbuffer.
    if (isOpaque())
    {
        for (size_t i = 3; i < m_Captured.size(); i += 4)
            m_Captured[i] = 255;
    }
    kits::sim::Config& config = kits::sim::GetConfig();
    const int32_t every = config.captureEveryFrames;
    if (!config.captureDirectory.empty() && every > 0 && m_PresentCount % uint64_t(every) == 0)
    {
        char name[64];
        snprintf(name, sizeof(name), "/frame-%06llu.png", static_cast<unsigned long long>(m_PresentCount));
        kits::quartzcore::WriteCapturePNG(config.captureDirectory + name, m_Captured.data(), m_Width, m_Height);
    }
    if (!config.captureNextPath.empty())
    {
        const std::string path = config.captureNextPath;
        config.captureNextPath.clear();
        kits::quartzcore::WriteCapturePNG(path, m_Captured.data(), m_Width, m_Height);
    }
}

uint32_t CAEAGLLayer::capturedPixel(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height || m_Captured.size() != size_t(m_Width) * size_t(m_Height) * 4)
        return 0;
    const uint8_t* p = &m_Captured[(size_t(m_Height - 1 - y) * size_t(m_Width) + size_t(x)) * 4];
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void CATransaction::begin()
{
    ++s_TransactionDepth;
}

void CATransaction::commit()
{
    if (s_TransactionDepth > 0)
        --s_TransactionDepth;
}

int32_t CATransaction::depth()
{
    return s_TransactionDepth;
}

double CACurrentMediaTime()
{
    return kits::sim::Uptime();
}

namespace kits::quartzcore
{
bool WriteCapturePNG(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return false;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        NSLog("kits: cannot write the captured frame \"%s\"", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    volatile bool written = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, uint32_t(width), uint32_t(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // A play-through captures every frame: the fastest deflate level with the cheap "up"
        // filter keeps writing well below the frame's drawing time.
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_write_info(png, info);
        for (int32_t row = height; row-- > 0;)
            png_write_row(png, pixels + size_t(row) * size_t(width) * 4);
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    fclose(file);
    if (!written)
        NSLog("kits: failed to encode the captured frame \"%s\"", path.c_str());
    return written;
}
}
