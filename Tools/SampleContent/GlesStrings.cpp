// kestu-gles-strings: prints the report lines the player's OpenGL ES device must print, read from
// a surfaceless OpenGL ES 3 context of its own ("Renderer: ...", "Vendor:   ...", "Version:  ...").
// Exit status 1 when EGL offers no such context.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <cstdio>
#include "Tools/Common/ToolUsage.h"

int main(int argc, char** argv)
{
    if (IsToolHelpRequest(argc, argv))
        return ToolUsageHelp(argv[0], "", "Prints the renderer, vendor and version of a surfaceless OpenGL ES 3 context.");
    if (argc > 1)
        return ToolUsageError(argv[0], "", "unexpected argument '%s'", argv[1]);
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = getPlatformDisplay != nullptr ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) : EGL_NO_DISPLAY;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_ES_API))
    {
        std::fprintf(stderr, "kestu-gles-strings: no surfaceless EGL display\n");
        return 1;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    {
        std::fprintf(stderr, "kestu-gles-strings: no OpenGL ES 3 context\n");
        return 1;
    }
    std::printf("Renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("Vendor:   %s\n", reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    std::printf("Version:  %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return 0;
}
