// The one seam of the OpenGL ES tests: wraps chosen slots of a call layer's table to record the
// calls made through them ("glGetString(0x1F03)") and, for a scripted driver, to answer them
// from the script instead of the driver; calls the script does not answer go on to the function
// the slot held before. Also a recording name lookup for the entry-point loader, and a
// surfaceless OpenGL ES 3 context for the tests that run on Mesa.
#pragma once
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>
#include "Kits/OpenGLES/EAGL.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

class GfxDeviceGLES;

namespace glestest
{
// What a scripted driver answers.
struct ScriptedDriver
{
    std::string vendor;
    std::string renderer;
    std::string version;
    // The extension names, answered both as the single GL_EXTENSIONS string (joined by blanks)
    // and as the indexed list; singleString overrides the joined form.
    std::vector<std::string> extensions;
    std::string singleString;
    bool answersExtensions = false;
    std::map<GLenum, GLint> integers;
    // Whether what the script does not answer goes on to the wrapped function (a real driver);
    // otherwise it answers "" and 0.
    bool forward = false;
    // glGetShaderPrecisionFormat for the fragment shader's high float.
    GLint highFloatRange[2] = {127, 127};
    GLint highFloatPrecision = 23;
};

// One call's argument as recorded: unsigned integers (GL enums and names) in hexadecimal with at
// least four digits, signed ones in decimal, pointers as "null" or "ptr".
template<typename T>
std::string RecordedArgument(T value)
{
    char text[32];
    if constexpr (std::is_pointer_v<T>)
        return value == nullptr ? "null" : "ptr";
    else if constexpr (std::is_floating_point_v<T>)
        std::snprintf(text, sizeof(text), "%g", double(value));
    else if constexpr (std::is_unsigned_v<T>)
        std::snprintf(text, sizeof(text), "0x%04llX", static_cast<unsigned long long>(value));
    else
        std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
    return text;
}

class GLESCallRecorder;

// The wrap of one table slot: records each call through it, then answers from the script when
// one is set, else forwards to the function the slot held before.
template<auto Slot, typename Function>
struct GLESSlotWrap;
template<auto Slot, typename Result, typename... Arguments>
struct GLESSlotWrap<Slot, Result (*)(Arguments...)>
{
    using FunctionType = Result (*)(Arguments...);
    static inline FunctionType next = nullptr;
    static inline const char* name = nullptr;
    static inline std::function<Result(Arguments...)> script;
    static Result GL_APIENTRY Call(Arguments... arguments);
};

// Wraps glGetString, glGetStringi, glGetIntegerv and glGetShaderPrecisionFormat of the table,
// and any other slot a test asks for (Wrap, Script); puts them back when it goes. One recorder at
// a time.
class GLESCallRecorder
{
public:
    explicit GLESCallRecorder(ApiGLES& api, ScriptedDriver driver = ScriptedDriver());
    ~GLESCallRecorder();
    GLESCallRecorder(const GLESCallRecorder&) = delete;
    GLESCallRecorder& operator=(const GLESCallRecorder&) = delete;

    ScriptedDriver& Driver() { return m_Driver; }
    const std::vector<std::string>& Calls() const { return m_Calls; }
    // How many recorded calls begin with the text.
    int Count(const std::string& prefix) const;
    // Position of the first recorded call that begins with the text at or after from; -1 when
    // none does.
    int Find(const std::string& prefix, int from = 0) const;
    void ClearCalls() { m_Calls.clear(); }

    // Records the calls through the slot (as "name(arguments)") and forwards them. Wrapping a slot
    // twice keeps the first wrap.
    template<auto Slot>
    void Wrap(const char* name)
    {
        using SlotWrap = GLESSlotWrap<Slot, std::remove_reference_t<decltype(std::declval<ApiGLES&>().*Slot)>>;
        auto& slot = m_Api.*Slot;
        if (slot == &SlotWrap::Call)
            return;
        SlotWrap::next = slot;
        SlotWrap::name = name;
        SlotWrap::script = nullptr;
        slot = &SlotWrap::Call;
        m_Restore.push_back([this] {
            m_Api.*Slot = SlotWrap::next;
            SlotWrap::script = nullptr;
        });
    }
    // Records the calls through the slot and answers them with the script instead of the driver.
    template<auto Slot, typename Answer>
    void Script(const char* name, Answer script)
    {
        using SlotWrap = GLESSlotWrap<Slot, std::remove_reference_t<decltype(std::declval<ApiGLES&>().*Slot)>>;
        Wrap<Slot>(name);
        SlotWrap::script = std::move(script);
    }
    // Stops answering the slot from its script; calls go on to the driver again.
    template<auto Slot>
    void Unscript()
    {
        GLESSlotWrap<Slot, std::remove_reference_t<decltype(std::declval<ApiGLES&>().*Slot)>>::script = nullptr;
    }

    static GLESCallRecorder* Current() { return s_Current; }
    void Record(std::string call) { m_Calls.push_back(std::move(call)); }

private:
    static const GLubyte* GL_APIENTRY GetString(GLenum name);
    static const GLubyte* GL_APIENTRY GetStringi(GLenum name, GLuint index);
    static void GL_APIENTRY GetIntegerv(GLenum name, GLint* value);
    static void GL_APIENTRY GetShaderPrecisionFormat(GLenum shader, GLenum precision, GLint* range, GLint* value);

    ApiGLES& m_Api;
    ScriptedDriver m_Driver;
    std::vector<std::function<void()>> m_Restore;
    std::string m_Joined;
    std::vector<std::string> m_Calls;
    decltype(ApiGLES::glGetString) m_GetString;
    decltype(ApiGLES::glGetStringi) m_GetStringi;
    decltype(ApiGLES::glGetIntegerv) m_GetIntegerv;
    decltype(ApiGLES::glGetShaderPrecisionFormat) m_GetShaderPrecisionFormat;
    static inline GLESCallRecorder* s_Current = nullptr;
};

template<auto Slot, typename Result, typename... Arguments>
Result GL_APIENTRY GLESSlotWrap<Slot, Result (*)(Arguments...)>::Call(Arguments... arguments)
{
    std::string call = std::string(name) + "(";
    [[maybe_unused]] bool first = true;
    ((call += (first ? "" : ", ") + RecordedArgument(arguments), first = false), ...);
    if (GLESCallRecorder* recorder = GLESCallRecorder::Current())
        recorder->Record(call + ")");
    if (script)
        return script(arguments...);
    return next(arguments...);
}

// A loader lookup that records each (name, extension) it is asked and answers a distinct
// non-null address for the names it is told to find (all names when findAll).
class RecordingLookup
{
public:
    RecordingLookup();
    ~RecordingLookup();
    RecordingLookup(const RecordingLookup&) = delete;
    RecordingLookup& operator=(const RecordingLookup&) = delete;

    bool findAll = false;
    std::set<std::string> found;
    const std::vector<std::string>& Names() const { return m_Names; }
    // The address answered for a name.
    static void* AddressOf(const std::string& name);
    // The lookup to hand to the loader.
    static void* Lookup(const char* name, int32_t extension);

private:
    std::vector<std::string> m_Names;
    static inline RecordingLookup* s_Current = nullptr;
};

// Every slot of the table non-null (a distinct address per slot), for scripted drivers whose
// capability flags must not be cleared for missing entry points.
void FillEveryEntryPoint(ApiGLES& api);

// Sets the extension bits from names.
void SetExtensionBits(const std::vector<std::string>& names);

// The process's command line holds these options ("-force-clamped" ...) while it lives, and none
// after.
class CommandLineScope
{
public:
    explicit CommandLineScope(std::vector<std::string> options);
    ~CommandLineScope();
    CommandLineScope(const CommandLineScope&) = delete;
    CommandLineScope& operator=(const CommandLineScope&) = delete;

private:
    std::vector<std::string> m_Options;
    std::vector<const char*> m_Arguments;
};

// On the current context: a framebuffer of an RGBA8 and a depth-24-stencil-8 renderbuffer of the
// size (named in renderbuffers), bound as GL_FRAMEBUFFER with raw GL calls.
GLuint MakeColorDepthFramebuffer(int32_t width, int32_t height, GLuint renderbuffers[2]);

// On the current (Mesa) context: the table and extensions of the level, the caps record filled
// from them (the report kept off the console) and the translation record; answers the level.
int32_t InitCallLayer(ApiGLES& api, GraphicsCaps& caps, int32_t level = 2);

// A surfaceless OpenGL ES context on Mesa, current while it lives. Available() is false where
// EGL has no such context; KESTU_REQUIRE_GLES=1 turns that into a failure of the test.
class SurfacelessContext
{
public:
    explicit SurfacelessContext(int api = 3);
    ~SurfacelessContext();
    bool Available() const { return m_Context != nullptr; }
    EAGLContext* Context() const { return m_Context.get(); }

private:
    kits::Ref<EAGLContext> m_Context;
};
bool RequireGLES();

// The OpenGL ES device made over a surfaceless context: the shell's context calls answer that
// context (and the renderer's OpenGL ES version as the selected interface) while the scope
// lives and count the presents; the device, the engine's record of the context and the caps go
// with it. console receives what the creation printed.
class DeviceScope
{
public:
    // shellRenderingAPI: what the shell reports it chose (0: the renderer's own, 3 for ES 3; 4
    // gives an ES 3.1 device).
    explicit DeviceScope(SurfacelessContext& context, std::string* console = nullptr, int32_t renderer = 11, int32_t shellRenderingAPI = 0);
    ~DeviceScope();
    DeviceScope(const DeviceScope&) = delete;
    DeviceScope& operator=(const DeviceScope&) = delete;
    GfxDeviceGLES* Device() const { return m_Device; }
    // The shell's present calls since the scope began.
    int Presents() const;

private:
    SurfacelessContext& m_Context;
    GfxDeviceGLES* m_Device = nullptr;
};
}

// In a test: skips (or fails under KESTU_REQUIRE_GLES=1) when the context is missing.
#define KESTU_REQUIRE_GLES_CONTEXT(context)                                   \
    do                                                                        \
    {                                                                         \
        if (!(context).Available())                                           \
        {                                                                     \
            if (glestest::RequireGLES())                                      \
                FAIL() << "no OpenGL ES through EGL here (KESTU_REQUIRE_GLES=1)"; \
            GTEST_SKIP() << "no OpenGL ES through EGL here";                  \
        }                                                                     \
    } while (0)
