#include "Kits/QuartzCore/CALayer.h"
#include <pthread.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <png.h>
#include "Kits/Foundation/NSLog.h"
#include "Kits/Foundation/NSPathUtilities.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"

const char* const kEAGLDrawablePropertyRetainedBacking = "kEAGLDrawablePropertyRetainedBacking";
const char* const kEAGLDrawablePropertyColorFormat = "kEAGLDrawablePropertyColorFormat";
const char* const kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";
const char* const kEAGLColorFormatRGB565 = "EAGLColorFormat565";
const char* const kEAGLColorFormatSRGBA8 = "EAGLColorFormatSRGBA8";

namespace kits::quartzcore
{
// The alpha byte of an RGBA pixel read as a little-endian word.
constexpr uint32_t kCapturedAlphaBits = 0xFF000000u;
static_assert(std::endian::native == std::endian::little);
}

namespace
{
int32_t s_TransactionDepth = 0;

// Captured frames are encoded and written on threads of their own, so that a run that captures
// every frame does not draw at the encoder's pace: encoding a frame takes longer than drawing
// one, so several are encoded at once (each into its own file, so the files are those a single
// writer makes). A few frames may wait; the presenting thread waits for a place beyond that.
class CaptureWriter
{
public:
    static constexpr size_t kWriters = 3;
    static constexpr size_t kMostWaiting = 6;

    CaptureWriter()
    {
        for (std::thread& thread : m_Threads)
        {
            thread = std::thread([this] { Run(); });
            pthread_setname_np(thread.native_handle(), "kits.capture");
        }
    }
    ~CaptureWriter()
    {
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Stop = true;
        }
        m_Wake.notify_all();
        for (std::thread& thread : m_Threads)
            thread.join();
    }

    void Add(std::string path, std::shared_ptr<const std::vector<uint8_t>> pixels, int32_t width, int32_t height)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Done.wait(lock, [this] { return m_Waiting.size() < kMostWaiting; });
        m_Waiting.push_back(Frame{std::move(path), std::move(pixels), width, height});
        lock.unlock();
        m_Wake.notify_one();
    }

    void WaitUntilWritten()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Done.wait(lock, [this] { return m_Waiting.empty() && m_Writing == 0; });
    }

private:
    struct Frame
    {
        std::string path;
        std::shared_ptr<const std::vector<uint8_t>> pixels;
        int32_t width;
        int32_t height;
    };

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            // A file captured again is written after its earlier frame: the later one stays.
            m_Wake.wait(lock, [this] { return (m_Stop && m_Waiting.empty()) || (!m_Waiting.empty() && !IsBeingWritten(m_Waiting.front().path)); });
            if (m_Waiting.empty())
                return;
            Frame frame = std::move(m_Waiting.front());
            m_Waiting.pop_front();
            m_BeingWritten.push_back(frame.path);
            ++m_Writing;
            lock.unlock();
            kits::quartzcore::WriteCapturePNG(frame.path, frame.pixels->data(), frame.width, frame.height);
            frame.pixels.reset();
            lock.lock();
            --m_Writing;
            m_BeingWritten.erase(std::find(m_BeingWritten.begin(), m_BeingWritten.end(), frame.path));
            m_Done.notify_all();
            m_Wake.notify_all();
        }
    }

    bool IsBeingWritten(const std::string& path) const { return std::find(m_BeingWritten.begin(), m_BeingWritten.end(), path) != m_BeingWritten.end(); }

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Done;
    std::deque<Frame> m_Waiting;
    std::vector<std::string> m_BeingWritten;
    size_t m_Writing = 0;
    bool m_Stop = false;
    std::thread m_Threads[kWriters];
};

CaptureWriter& Writer()
{
    static CaptureWriter writer;
    // Registered after the writer exists, so it runs before the writer goes: every frame
    // captured is on disk when the process ends.
    static const bool flushedAtExit = (std::atexit([] { kits::quartzcore::WaitForCaptureWrites(); }), true);
    (void)flushedAtExit;
    return writer;
}

bool s_WriterStarted = false;

void WriteCaptureLater(const std::string& path, const std::shared_ptr<const std::vector<uint8_t>>& pixels, int32_t width, int32_t height)
{
    s_WriterStarted = true;
    Writer().Add(path, pixels, width, height);
}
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

void CAEAGLLayer::didPresent(std::vector<uint8_t>* capturedPixels)
{
    ++m_PresentCount;
    if (capturedPixels == nullptr)
        return;
    // The compositor shows an opaque layer without its alpha: what the display shows is opaque
    // whatever alpha the frame's clears and blends left in the renderbuffer.
    if (isOpaque())
    {
        uint8_t* pixels = capturedPixels->data();
        for (size_t i = 0; i + 4 <= capturedPixels->size(); i += 4)
        {
            uint32_t pixel;
            std::memcpy(&pixel, pixels + i, 4);
            pixel |= kits::quartzcore::kCapturedAlphaBits;
            std::memcpy(pixels + i, &pixel, 4);
        }
    }
    m_Captured = std::make_shared<const std::vector<uint8_t>>(std::move(*capturedPixels));
    kits::quartzcore::CapturePresentedFrame(m_Captured, m_Width, m_Height, m_PresentCount);
}

const std::vector<uint8_t>& CAEAGLLayer::capturedPixels() const
{
    static const std::vector<uint8_t> kNone;
    return m_Captured != nullptr ? *m_Captured : kNone;
}

uint32_t CAEAGLLayer::capturedPixel(int32_t x, int32_t y) const
{
    const std::vector<uint8_t>& captured = capturedPixels();
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height || captured.size() != size_t(m_Width) * size_t(m_Height) * 4)
        return 0;
    const uint8_t* p = &captured[(size_t(m_Height - 1 - y) * size_t(m_Width) + size_t(x)) * 4];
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
void WaitForCaptureWrites()
{
    if (s_WriterStarted)
        Writer().WaitUntilWritten();
}

bool WantsCapture(uint64_t presentCount)
{
    const kits::sim::Config& config = kits::sim::GetConfig();
    const int32_t every = config.captureEveryFrames;
    return (!config.captureDirectory.empty() && every > 0 && presentCount % uint64_t(every) == 0) || !config.captureNextPath.empty();
}

void CapturePresentedFrame(const std::shared_ptr<const std::vector<uint8_t>>& pixels, int32_t width, int32_t height, uint64_t presentCount)
{
    kits::sim::Config& config = kits::sim::GetConfig();
    const int32_t every = config.captureEveryFrames;
    if (!config.captureDirectory.empty() && every > 0 && presentCount % uint64_t(every) == 0)
    {
        char name[64];
        snprintf(name, sizeof(name), "/frame-%06llu.png", static_cast<unsigned long long>(presentCount));
        WriteCaptureLater(config.captureDirectory + name, pixels, width, height);
    }
    if (!config.captureNextPath.empty())
    {
        const std::string path = config.captureNextPath;
        config.captureNextPath.clear();
        WriteCaptureLater(path, pixels, width, height);
    }
}

bool WriteCapturePNG(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return false;
    // A script's capture may name a folder of its own, made as --kits-capture makes its folder.
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        kits::MakeFolders(path.substr(0, slash));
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
