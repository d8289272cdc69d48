#include "Runtime/GfxDevice/opengles/Tests/Support/GLESCallRecorder.h"
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/CommandLine.h"

namespace glestest
{
namespace
{
std::string Hex(GLenum value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04X", unsigned(value));
    return text;
}

const GLubyte* AsGL(const std::string& text)
{
    return reinterpret_cast<const GLubyte*>(text.c_str());
}
}

GLESCallRecorder::GLESCallRecorder(ApiGLES& api, ScriptedDriver driver)
    : m_Api(api)
    , m_Driver(std::move(driver))
    , m_GetString(api.glGetString)
    , m_GetStringi(api.glGetStringi)
    , m_GetIntegerv(api.glGetIntegerv)
    , m_GetShaderPrecisionFormat(api.glGetShaderPrecisionFormat)
{
    s_Current = this;
    api.glGetString = &GetString;
    api.glGetStringi = &GetStringi;
    api.glGetIntegerv = &GetIntegerv;
    api.glGetShaderPrecisionFormat = &GetShaderPrecisionFormat;
}

GLESCallRecorder::~GLESCallRecorder()
{
    for (auto it = m_Restore.rbegin(); it != m_Restore.rend(); ++it)
        (*it)();
    m_Api.glGetString = m_GetString;
    m_Api.glGetStringi = m_GetStringi;
    m_Api.glGetIntegerv = m_GetIntegerv;
    m_Api.glGetShaderPrecisionFormat = m_GetShaderPrecisionFormat;
    s_Current = nullptr;
}

int GLESCallRecorder::Count(const std::string& prefix) const
{
    int count = 0;
    for (const std::string& call : m_Calls)
        count += call.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return count;
}

int GLESCallRecorder::Find(const std::string& prefix, int from) const
{
    for (size_t i = size_t(std::max(from, 0)); i < m_Calls.size(); ++i)
    {
        if (m_Calls[i].compare(0, prefix.size(), prefix) == 0)
            return int(i);
    }
    return -1;
}

const GLubyte* GL_APIENTRY GLESCallRecorder::GetString(GLenum name)
{
    GLESCallRecorder& self = *s_Current;
    self.m_Calls.push_back("glGetString(" + Hex(name) + ")");
    const ScriptedDriver& driver = self.m_Driver;
    const std::string* scripted = nullptr;
    switch (name)
    {
        case GL_VENDOR: scripted = driver.vendor.empty() ? nullptr : &driver.vendor; break;
        case GL_RENDERER: scripted = driver.renderer.empty() ? nullptr : &driver.renderer; break;
        case GL_VERSION: scripted = driver.version.empty() ? nullptr : &driver.version; break;
        case GL_EXTENSIONS:
            if (driver.answersExtensions)
            {
                if (!driver.singleString.empty())
                    return AsGL(driver.singleString);
                self.m_Joined.clear();
                for (const std::string& extension : driver.extensions)
                    self.m_Joined += (self.m_Joined.empty() ? "" : " ") + extension;
                return AsGL(self.m_Joined);
            }
            break;
        default: break;
    }
    if (scripted != nullptr)
        return AsGL(*scripted);
    static const std::string s_Empty;
    return self.m_Driver.forward && self.m_GetString != nullptr ? self.m_GetString(name) : AsGL(s_Empty);
}

const GLubyte* GL_APIENTRY GLESCallRecorder::GetStringi(GLenum name, GLuint index)
{
    GLESCallRecorder& self = *s_Current;
    self.m_Calls.push_back("glGetStringi(" + Hex(name) + ", " + std::to_string(index) + ")");
    if (name == GL_EXTENSIONS && self.m_Driver.answersExtensions)
        return index < self.m_Driver.extensions.size() ? AsGL(self.m_Driver.extensions[index]) : nullptr;
    return self.m_Driver.forward && self.m_GetStringi != nullptr ? self.m_GetStringi(name, index) : nullptr;
}

void GL_APIENTRY GLESCallRecorder::GetIntegerv(GLenum name, GLint* value)
{
    GLESCallRecorder& self = *s_Current;
    self.m_Calls.push_back("glGetIntegerv(" + Hex(name) + ")");
    const ScriptedDriver& driver = self.m_Driver;
    if (name == GL_NUM_EXTENSIONS && driver.answersExtensions)
    {
        *value = GLint(driver.extensions.size());
        return;
    }
    if (auto it = driver.integers.find(name); it != driver.integers.end())
    {
        *value = it->second;
        return;
    }
    if (driver.forward && self.m_GetIntegerv != nullptr)
        self.m_GetIntegerv(name, value);
    else
        *value = 0;
}

void GL_APIENTRY GLESCallRecorder::GetShaderPrecisionFormat(GLenum shader, GLenum precision, GLint* range, GLint* value)
{
    GLESCallRecorder& self = *s_Current;
    self.m_Calls.push_back("glGetShaderPrecisionFormat(" + Hex(shader) + ", " + Hex(precision) + ")");
    range[0] = self.m_Driver.highFloatRange[0];
    range[1] = self.m_Driver.highFloatRange[1];
    *value = self.m_Driver.highFloatPrecision;
}

RecordingLookup::RecordingLookup()
{
    s_Current = this;
}

RecordingLookup::~RecordingLookup()
{
    s_Current = nullptr;
}

void* RecordingLookup::AddressOf(const std::string& name)
{
    // Distinct per name, never called: entries of one static table, handed out in order.
    static char s_Addresses[1024];
    static std::map<std::string, size_t> s_Indices;
    const size_t index = s_Indices.emplace(name, s_Indices.size()).first->second;
    return &s_Addresses[index % sizeof(s_Addresses)];
}

void* RecordingLookup::Lookup(const char* name, int32_t)
{
    RecordingLookup& self = *s_Current;
    self.m_Names.push_back(name);
    return self.findAll || self.found.count(name) != 0 ? AddressOf(name) : nullptr;
}

void FillEveryEntryPoint(ApiGLES& api)
{
    static char s_Slots[1024];
    int slot = 0;
#define KESTU_GLES_ENTRY(name) api.name = reinterpret_cast<decltype(api.name)>(&s_Slots[slot++]);
#define KESTU_GLES_ENTRY_TYPED(name, type) api.name = reinterpret_cast<decltype(api.name)>(&s_Slots[slot++]);
#define KESTU_GLES_SLOT(name, type) api.name = reinterpret_cast<decltype(api.name)>(&s_Slots[slot++]);
#include "Runtime/GfxDevice/opengles/ApiGLESEntryPoints.def"
}

void SetExtensionBits(const std::vector<std::string>& names)
{
    GLESExtensionList list(MemLabelIdentifier::GfxDevice);
    for (const std::string& name : names)
        list.push_back(basic_string_ref(name.c_str(), name.size()));
    InitGLESExtensionBits(list);
}

CommandLineScope::CommandLineScope(std::vector<std::string> options)
    : m_Options(std::move(options))
{
    m_Arguments.push_back("player");
    for (const std::string& option : m_Options)
        m_Arguments.push_back(option.c_str());
    ParseCommandLine(int(m_Arguments.size()), m_Arguments.data());
}

CommandLineScope::~CommandLineScope()
{
    static const char* const kNone[] = {"player"};
    ParseCommandLine(1, kNone);
}

int32_t InitCallLayer(ApiGLES& api, GraphicsCaps& caps, int32_t level)
{
    GLESExtensionList extensions(MemLabelIdentifier::GfxDevice);
    api.LoadTable(level, extensions);
    filetest::ConsoleCapture quiet;
    InitGraphicsCapsGLES(api, caps, level, extensions);
    InitTranslateGLES(api.GetTranslate(), caps, level);
    return level;
}

SurfacelessContext::SurfacelessContext(int api)
{
    if (!kits::opengles::IsAvailable())
        return;
    m_Context = EAGLContext::initWithAPI(NSUInteger(api));
    if (m_Context && !EAGLContext::setCurrentContext(m_Context.get()))
        m_Context = nullptr;
}

SurfacelessContext::~SurfacelessContext()
{
    if (m_Context && EAGLContext::currentContext() == m_Context.get())
        EAGLContext::setCurrentContext(nullptr);
}

bool RequireGLES()
{
    return kits::opengles::IsRequired();
}

namespace
{
EAGLContext* s_DeviceScopeContext = nullptr;

void* DeviceScopeContext()
{
    return s_DeviceScopeContext;
}

void DeviceScopeInitRendering()
{
}

bool DeviceScopeSetCurrent(void* context)
{
    return EAGLContext::setCurrentContext(static_cast<EAGLContext*>(context));
}

void* DeviceScopeGetCurrent()
{
    return EAGLContext::currentContext();
}

int s_DeviceScopePresents = 0;

void DeviceScopePresent(const KestuFrameStats*)
{
    ++s_DeviceScopePresents;
}

int32_t s_DeviceScopeAPI = 3;

int32_t DeviceScopeRenderingAPI()
{
    return s_DeviceScopeAPI;
}

const ContextShellCallsGLES kDeviceScopeShellCalls = {
    &DeviceScopeContext, &DeviceScopeInitRendering, &DeviceScopeContext, &DeviceScopeSetCurrent, &DeviceScopeGetCurrent, &DeviceScopePresent, &DeviceScopeRenderingAPI,
};
}

GLuint MakeColorDepthFramebuffer(int32_t width, int32_t height, GLuint renderbuffers[2])
{
    GLuint framebuffer = 0;
    glGenRenderbuffers(2, renderbuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
    return framebuffer;
}

DeviceScope::DeviceScope(SurfacelessContext& context, std::string* console, int32_t renderer, int32_t shellRenderingAPI)
    : m_Context(context)
{
    if (!context.Available())
        return;
    s_DeviceScopeContext = context.Context();
    s_DeviceScopePresents = 0;
    s_DeviceScopeAPI = shellRenderingAPI != 0 ? shellRenderingAPI : renderer == kGfxRendererOpenGLES20 ? 2 : 3;
    ContextGLES::SetShellCallsForTesting(&kDeviceScopeShellCalls);
    filetest::ConsoleCapture quiet;
    m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(renderer));
    if (console != nullptr)
        *console = quiet.Text();
}

int DeviceScope::Presents() const
{
    return s_DeviceScopePresents;
}

DeviceScope::~DeviceScope()
{
    if (m_Device != nullptr)
        KESTU_DELETE(m_Device, MemLabelIdentifier::GfxDevice);
    if (s_DeviceScopeContext == nullptr)
        return;
    ContextGLES::SetShellCallsForTesting(nullptr);
    SelectGLESContextState(nullptr);
    DestroyGLESContextState(s_DeviceScopeContext);
    s_DeviceScopeContext = nullptr;
    GetGraphicsCaps().Shutdown();
    // The device's context is current again for the test's own GL calls.
    EAGLContext::setCurrentContext(m_Context.Context());
}
}
