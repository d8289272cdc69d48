#include "Kits/OpenGLES/EAGL.h"
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include "Kits/Foundation/NSLog.h"
#include "Kits/QuartzCore/CALayer.h"
#include "Kits/Sim/SimConfig.h"

namespace
{
thread_local EAGLContext* t_Current = nullptr;

EGLDisplay OpenDisplay()
{
    static EGLDisplay s_Display = [] {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr)
        {
            NSLog("EAGL: eglGetPlatformDisplayEXT is missing");
            return EGL_NO_DISPLAY;
        }
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        {
            NSLog("EAGL: the surfaceless EGL display is not available (0x%x)", eglGetError());
            return EGL_NO_DISPLAY;
        }
        if (!eglBindAPI(EGL_OPENGL_ES_API))
        {
            NSLog("EAGL: OpenGL ES is not available through EGL (0x%x)", eglGetError());
            return EGL_NO_DISPLAY;
        }
        return display;
    }();
    return s_Display;
}

constexpr uint64_t kMegabyte = 1024u * 1024u;

// What the process maps now, in bytes (0 when unknown).
uint64_t MappedBytes()
{
    unsigned long long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return 0;
    if (std::fscanf(statm, "%llu", &pages) != 1)
        pages = 0;
    std::fclose(statm);
    return uint64_t(pages) * uint64_t(sysconf(_SC_PAGESIZE));
}

// The room an address-space limit (ulimit -v) leaves; false without a limit.
bool AddressSpaceLeft(uint64_t& left)
{
    rlimit limit = {};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    const uint64_t mapped = MappedBytes();
    left = uint64_t(limit.rlim_cur) > mapped ? uint64_t(limit.rlim_cur) - mapped : 0;
    return true;
}

// KITS_GLES_ADDRESS_SPACE=<MB>: a device with little memory left for its graphics driver. The
// first context caps the process's address space at what it maps then plus that many megabytes.
void ApplySimulatedAddressSpace()
{
    static std::once_flag s_Applied;
    std::call_once(s_Applied, [] {
        const char* value = std::getenv("KITS_GLES_ADDRESS_SPACE");
        char* end = nullptr;
        const unsigned long long megabytes = value != nullptr ? std::strtoull(value, &end, 10) : 0;
        if (value == nullptr || end == value || *end != '\0')
            return;
        rlimit limit = {};
        getrlimit(RLIMIT_AS, &limit);
        const uint64_t wanted = MappedBytes() + uint64_t(megabytes) * kMegabyte;
        if (limit.rlim_cur == RLIM_INFINITY || wanted < uint64_t(limit.rlim_cur))
        {
            limit.rlim_cur = rlim_t(wanted);
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                NSLog("EAGL: KITS_GLES_ADDRESS_SPACE=%s cannot be applied", value);
        }
    });
}

// Mesa's software driver does not check every allocation it makes while it creates a context: in
// an address space that a limit leaves too small it crashes there instead of failing. A context
// is only asked for when the room left holds what the driver takes. The first context starts its
// rasterising and compute threads, two per processor and one more, each with a stack and, unless
// MALLOC_ARENA_MAX caps them, a 64 MB malloc arena; with the display and the first shaders that
// is 256 MB more. Later contexts share those and take little.
std::atomic<bool> s_DriverStarted{false};

uint64_t DriverNeeds()
{
    if (s_DriverStarted.load())
        return 64 * kMegabyte;
    rlimit stack = {};
    const uint64_t stackBytes = getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY ? uint64_t(stack.rlim_cur) : 8 * kMegabyte;
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const bool arenasCapped = std::getenv("MALLOC_ARENA_MAX") != nullptr || (tunables != nullptr && std::strstr(tunables, "glibc.malloc.arena_max") != nullptr);
    const long processors = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    const uint64_t threads = 2 * uint64_t(processors) + 1;
    return 256 * kMegabyte + threads * (stackBytes + (arenasCapped ? 0 : 64 * kMegabyte));
}

// Bindings a read-back touches, saved and put back so the engine's GL state cache stays true.
struct SavedBindings
{
    GLint drawFramebuffer = 0, readFramebuffer = 0, renderbuffer = 0, packAlignment = 4;
    GLint packBuffer = 0, packRowLength = 0, packSkipRows = 0, packSkipPixels = 0;
    bool es3 = false;

    explicit SavedBindings(bool isES3) : es3(isES3)
    {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawFramebuffer);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
        if (es3)
        {
            glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
            glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
            glGetIntegerv(GL_PACK_ROW_LENGTH, &packRowLength);
            glGetIntegerv(GL_PACK_SKIP_ROWS, &packSkipRows);
            glGetIntegerv(GL_PACK_SKIP_PIXELS, &packSkipPixels);
        }
    }
    ~SavedBindings()
    {
        glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
        glBindRenderbuffer(GL_RENDERBUFFER, GLuint(renderbuffer));
        if (es3)
        {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
            glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
            glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
            glPixelStorei(GL_PACK_ROW_LENGTH, packRowLength);
            glPixelStorei(GL_PACK_SKIP_ROWS, packSkipRows);
            glPixelStorei(GL_PACK_SKIP_PIXELS, packSkipPixels);
        }
        else
            glBindFramebuffer(GL_FRAMEBUFFER, GLuint(drawFramebuffer));
    }
};
}

KITS_OBJC_IMPLEMENT_CLASS(EAGLSharegroup, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(EAGLContext, nullptr)

void* EAGLContext::eglDisplay()
{
    return OpenDisplay();
}

kits::Ref<EAGLContext> EAGLContext::initWithAPI(NSUInteger api, EAGLSharegroup* sharegroup)
{
    if (api != kEAGLRenderingAPIOpenGLES2 && api != kEAGLRenderingAPIOpenGLES3)
        return nullptr;
    ApplySimulatedAddressSpace();
    uint64_t left = 0;
    const uint64_t needed = DriverNeeds();
    if (AddressSpaceLeft(left) && left < needed)
    {
        NSLog("EAGL: cannot create an OpenGL ES %lu context: the address space limit leaves %llu MB and the driver needs about %llu MB",
            static_cast<unsigned long>(api), static_cast<unsigned long long>(left / kMegabyte), static_cast<unsigned long long>(needed / kMegabyte));
        return nullptr;
    }
    EGLDisplay display = OpenDisplay();
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    kits::Ref<EAGLSharegroup> group = sharegroup != nullptr ? kits::Ref<EAGLSharegroup>(sharegroup) : kits::New<EAGLSharegroup>();
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, EGLint(api), EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, static_cast<EGLContext>(group->shareContext()), attributes);
    if (context == EGL_NO_CONTEXT)
    {
        NSLog("EAGL: cannot create an OpenGL ES %lu context (0x%x)", static_cast<unsigned long>(api), eglGetError());
        return nullptr;
    }
    s_DriverStarted.store(true);
    group->setShareContext(context);
    kits::Ref<EAGLContext> result = kits::New<EAGLContext>();
    result->m_API = EAGLRenderingAPI(api);
    result->m_Sharegroup = group;
    result->m_Context = context;
    return result;
}

EAGLContext::~EAGLContext()
{
    for (const kits::Ref<CAEAGLLayer>& layer : m_Layers)
    {
        if (layer->renderbufferContext() == this)
            layer->detachRenderbuffer();
    }
    if (t_Current == this)
        setCurrentContext(nullptr);
    // The group's first context holds the shared objects for the others: the group ends it.
    if (m_Context != nullptr && m_Sharegroup->shareContext() != m_Context)
        eglDestroyContext(OpenDisplay(), static_cast<EGLContext>(m_Context));
}

EAGLSharegroup::~EAGLSharegroup()
{
    if (m_ShareContext != nullptr)
        eglDestroyContext(OpenDisplay(), static_cast<EGLContext>(m_ShareContext));
}

bool EAGLContext::setCurrentContext(EAGLContext* context)
{
    EGLDisplay display = OpenDisplay();
    if (display == EGL_NO_DISPLAY)
        return context == nullptr;
    EGLContext egl = context != nullptr ? static_cast<EGLContext>(context->m_Context) : EGL_NO_CONTEXT;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl))
    {
        NSLog("EAGL: cannot make the context current (0x%x)", eglGetError());
        return false;
    }
    t_Current = context;
    return true;
}

EAGLContext* EAGLContext::currentContext()
{
    return t_Current;
}

bool EAGLContext::renderbufferStorageFromDrawable(uint32_t target, CAEAGLLayer* drawable)
{
    if (target != GL_RENDERBUFFER || t_Current != this)
        return false;
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    if (bound == 0)
        return false;
    // Another layer that held this renderbuffer lets go of it.
    for (auto it = m_Layers.begin(); it != m_Layers.end();)
    {
        if ((*it)->renderbuffer() == uint32_t(bound) && (*it).get() != drawable)
        {
            (*it)->detachRenderbuffer();
            it = m_Layers.erase(it);
        }
        else
            ++it;
    }
    if (drawable == nullptr)
        return true;
    int32_t width = 0, height = 0;
    drawable->drawablePixelSize(width, height);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (width > maxSize || height > maxSize)
    {
        NSLog("EAGL: drawable %dx%d exceeds the largest renderbuffer (%d)", width, height, maxSize);
        return false;
    }
    while (glGetError() != GL_NO_ERROR)
    {
    }
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    if (glGetError() != GL_NO_ERROR)
        return false;
    drawable->attachRenderbuffer(this, uint32_t(bound), width, height);
    if (std::find(m_Layers.begin(), m_Layers.end(), kits::Ref<CAEAGLLayer>(drawable)) == m_Layers.end())
        m_Layers.push_back(kits::Ref<CAEAGLLayer>(drawable));
    return true;
}

bool EAGLContext::capturePixels(uint32_t renderbuffer, int32_t width, int32_t height, std::vector<uint8_t>& pixels)
{
    SavedBindings saved(m_API == kEAGLRenderingAPIOpenGLES3);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete)
    {
        if (saved.es3)
        {
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            glPixelStorei(GL_PACK_SKIP_ROWS, 0);
            glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        }
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        pixels.resize(size_t(width) * size_t(height) * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return complete;
}

bool EAGLContext::presentRenderbuffer(uint32_t target)
{
    if (target != GL_RENDERBUFFER || t_Current != this)
        return false;
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    for (const kits::Ref<CAEAGLLayer>& layer : m_Layers)
    {
        if (bound == 0 || layer->renderbuffer() != uint32_t(bound) || layer->renderbufferContext() != this)
            continue;
        const kits::sim::Config& config = kits::sim::GetConfig();
        const int32_t every = config.captureEveryFrames;
        std::vector<uint8_t> pixels;
        const bool capture = (every > 0 && (layer->presentCount() + 1) % uint64_t(every) == 0) || !config.captureNextPath.empty();
        if (capture && capturePixels(uint32_t(bound), layer->renderbufferWidth(), layer->renderbufferHeight(), pixels))
            layer->didPresent(&pixels);
        else
            layer->didPresent(nullptr);
        return true;
    }
    return false;
}

namespace kits::opengles
{
bool IsAvailable()
{
    return OpenDisplay() != EGL_NO_DISPLAY;
}

bool IsRequired()
{
    const char* value = std::getenv("KESTU_REQUIRE_GLES");
    return value != nullptr && std::strcmp(value, "1") == 0;
}
}
