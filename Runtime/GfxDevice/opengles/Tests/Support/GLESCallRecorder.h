// The one seam of the OpenGL ES tests: wraps chosen slots of a call layer's table to record the
// calls made through them ("glGetString(0x1F03)") and, for a scripted driver, to answer them
// from the script instead of the driver; calls the script does not answer go on to the function
// the slot held before. Also a recording name lookup for the entry-point loader, and a
// surfaceless OpenGL ES 3 context for the tests that run on Mesa.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>
#include "Kits/OpenGLES/EAGL.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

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

// Wraps glGetString, glGetStringi, glGetIntegerv and glGetShaderPrecisionFormat of the table;
// puts them back when it goes. One recorder at a time.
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

private:
    static const GLubyte* GL_APIENTRY GetString(GLenum name);
    static const GLubyte* GL_APIENTRY GetStringi(GLenum name, GLuint index);
    static void GL_APIENTRY GetIntegerv(GLenum name, GLint* value);
    static void GL_APIENTRY GetShaderPrecisionFormat(GLenum shader, GLenum precision, GLint* range, GLint* value);

    ApiGLES& m_Api;
    ScriptedDriver m_Driver;
    std::string m_Joined;
    std::vector<std::string> m_Calls;
    decltype(ApiGLES::glGetString) m_GetString;
    decltype(ApiGLES::glGetStringi) m_GetStringi;
    decltype(ApiGLES::glGetIntegerv) m_GetIntegerv;
    decltype(ApiGLES::glGetShaderPrecisionFormat) m_GetShaderPrecisionFormat;
    static inline GLESCallRecorder* s_Current = nullptr;
};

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
