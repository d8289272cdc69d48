/* The anchor of the frame-cost benchmark: a plain C program on EGL (Mesa's surfaceless platform)
 * and OpenGL ES 3 that draws the benchmark's sprite scenes (SpriteScene.h) the way a good
 * hand-written 2D renderer does: an RGBA8 colour and a depth-stencil renderbuffer of the
 * screen's size, cleared each frame; the sprites' quads written into one dynamic vertex buffer
 * per frame (orphaned, then filled), one draw per run of sprites on the same texture over a
 * static index buffer, blended One, OneMinusSrcAlpha by the same shader text as the engine's
 * sprites; and one flush per frame.
 *
 *   kestu_frame_anchor --screen WxH --sprites N --textures T --frames F [--draws D]
 *                      [--capture FILE]
 *
 * --draws splits the sprites into D runs of equal length instead, run r on texture r mod T (the
 * game frame's anchor draws as many quads in as many draws as the game's frames do); --capture
 * writes the last frame as a binary PAM (RGBA, top row first) for a pixel comparison with the
 * player's capture. */
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "SpriteScene.h"

static const char* const kVertexShader =
    "#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\n"
    "uniform highp mat4 kestu_MatrixVP;\n"
    "uniform mediump vec4 _Color;\n"
    "uniform mediump vec4 _RendererColor;\n"
    "uniform highp vec4 _Flip;\n"
    "in highp vec4 in_POSITION0;\n"
    "in mediump vec4 in_COLOR0;\n"
    "in highp vec2 in_TEXCOORD0;\n"
    "out mediump vec4 vs_COLOR0;\n"
    "out highp vec2 vs_TEXCOORD0;\n"
    "void main()\n"
    "{\n"
    "    vs_COLOR0 = in_COLOR0 * _Color * _RendererColor;\n"
    "    vs_TEXCOORD0 = in_TEXCOORD0;\n"
    "    vec3 position = in_POSITION0.xyz * vec3(_Flip.xy, 1.0);\n"
    "    gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(position, 1.0));\n"
    "}\n";

static const char* const kFragmentShader =
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform mediump sampler2D _MainTex;\n"
    "in mediump vec4 vs_COLOR0;\n"
    "in highp vec2 vs_TEXCOORD0;\n"
    "layout(location = 0) out mediump vec4 out_Color;\n"
    "void main()\n"
    "{\n"
    "    mediump vec4 color = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;\n"
    "    out_Color = vec4(color.rgb * color.a, color.a);\n"
    "}\n";

typedef struct Vertex
{
    float x, y, z;
    uint8_t colour[4];
    float u, v;
} Vertex;

/* At most this many quads in one draw: 16-bit indices. */
#define MAX_QUADS_PER_DRAW 16384

static int Fail(const char* what)
{
    fprintf(stderr, "kestu_frame_anchor: %s (EGL 0x%x, GL 0x%x)\n", what, eglGetError(), glGetError());
    return 1;
}

static GLuint CompileShader(GLenum kind, const char* text)
{
    GLint compiled = 0;
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, NULL);
    glCompileShader(shader);
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    return compiled ? shader : 0;
}

static int WriteCapture(const char* path, int width, int height)
{
    uint8_t* pixels = (uint8_t*)malloc((size_t)width * (size_t)height * 4);
    FILE* file = fopen(path, "wb");
    int y;
    if (pixels == NULL || file == NULL)
    {
        free(pixels);
        if (file != NULL)
            fclose(file);
        return Fail("cannot write the capture");
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    fprintf(file, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", width, height);
    for (y = height - 1; y >= 0; --y)
        fwrite(pixels + (size_t)y * (size_t)width * 4, 1, (size_t)width * 4, file);
    fclose(file);
    free(pixels);
    return 0;
}

int main(int argc, char** argv)
{
    int width = 320, height = 240, sprites = 0, textures = 1, frames = 10, draws = 0;
    const char* capture = NULL;
    int i, frame;
    for (i = 1; i + 1 < argc; i += 2)
    {
        if (strcmp(argv[i], "--screen") == 0 && sscanf(argv[i + 1], "%dx%d", &width, &height) == 2)
            continue;
        if (strcmp(argv[i], "--sprites") == 0)
            sprites = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--textures") == 0)
            textures = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--frames") == 0)
            frames = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--draws") == 0)
            draws = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--capture") == 0)
            capture = argv[i + 1];
        else
        {
            fprintf(stderr, "usage: kestu_frame_anchor --screen WxH --sprites N --textures T --frames F [--draws D] [--capture FILE]\n");
            return 2;
        }
    }
    if (width < 1 || height < 1 || sprites < 0 || draws < 0 || textures < 1 || textures > FRAME_SPRITE_TEXTURES || frames < 0)
        return Fail("bad arguments");
    const int total = sprites;
    const int runLength = draws > 0 ? (total + draws - 1) / draws : 0;

    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (getPlatformDisplay == NULL)
        return Fail("no eglGetPlatformDisplayEXT");
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, NULL);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_ES_API))
        return Fail("no surfaceless EGL display");
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return Fail("no OpenGL ES 3 context");

    /* The surface. */
    GLuint renderbuffers[2], framebuffer;
    glGenRenderbuffers(2, renderbuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return Fail("incomplete framebuffer");
    glViewport(0, 0, width, height);

    /* The program, the textures and the buffers (only when something is drawn). */
    GLuint program = 0, textureNames[FRAME_SPRITE_TEXTURES] = {0}, vertexBuffer = 0, indexBuffer = 0, vertexArray = 0;
    Vertex* vertices = NULL;
    if (total > 0)
    {
        GLuint vertex = CompileShader(GL_VERTEX_SHADER, kVertexShader), fragment = CompileShader(GL_FRAGMENT_SHADER, kFragmentShader);
        GLint linked = 0;
        if (vertex == 0 || fragment == 0)
            return Fail("shader compilation failed");
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glBindAttribLocation(program, 0, "in_POSITION0");
        glBindAttribLocation(program, 1, "in_COLOR0");
        glBindAttribLocation(program, 2, "in_TEXCOORD0");
        glLinkProgram(program);
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked)
            return Fail("program link failed");
        glUseProgram(program);
        /* Orthographic, one unit a pixel, the origin at the screen's centre. */
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const float viewProjection[16] = {2.0f / (float)width, 0, 0, 0, 0, 2.0f / (float)height, 0, 0, 0, 0, -0.001f, 0, 0, 0, 0, 1};
        const float white[4] = {1, 1, 1, 1};
        glUniformMatrix4fv(glGetUniformLocation(program, "kestu_ObjectToWorld"), 1, GL_FALSE, identity);
        glUniformMatrix4fv(glGetUniformLocation(program, "kestu_MatrixVP"), 1, GL_FALSE, viewProjection);
        glUniform4fv(glGetUniformLocation(program, "_Color"), 1, white);
        glUniform4fv(glGetUniformLocation(program, "_RendererColor"), 1, white);
        glUniform4fv(glGetUniformLocation(program, "_Flip"), 1, white);
        glUniform1i(glGetUniformLocation(program, "_MainTex"), 0);

        glGenTextures(textures, textureNames);
        for (i = 0; i < textures; ++i)
        {
            uint8_t colours[2][4], pixels[FRAME_SPRITE_SIDE * FRAME_SPRITE_SIDE * 4];
            int x, y;
            FrameTextureColours(i, colours);
            for (y = 0; y < FRAME_SPRITE_SIDE; ++y)
                for (x = 0; x < FRAME_SPRITE_SIDE; ++x)
                    memcpy(pixels + (y * FRAME_SPRITE_SIDE + x) * 4, colours[(x / 2 + y / 2) % 2], 4);
            glBindTexture(GL_TEXTURE_2D, textureNames[i]);
            glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, FRAME_SPRITE_SIDE, FRAME_SPRITE_SIDE);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, FRAME_SPRITE_SIDE, FRAME_SPRITE_SIDE, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }

        const int indexQuads = total < MAX_QUADS_PER_DRAW ? total : MAX_QUADS_PER_DRAW;
        uint16_t* indices = (uint16_t*)malloc((size_t)indexQuads * 6 * sizeof(uint16_t));
        vertices = (Vertex*)malloc((size_t)total * 4 * sizeof(Vertex));
        if (indices == NULL || vertices == NULL)
            return Fail("out of memory");
        for (i = 0; i < indexQuads; ++i)
        {
            const uint16_t base = (uint16_t)(i * 4);
            const uint16_t quad[6] = {base, (uint16_t)(base + 1), (uint16_t)(base + 2), base, (uint16_t)(base + 2), (uint16_t)(base + 3)};
            memcpy(indices + i * 6, quad, sizeof(quad));
        }
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(1, &indexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)indexQuads * 6 * sizeof(uint16_t), indices, GL_STATIC_DRAW);
        free(indices);
        glGenBuffers(1, &vertexBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glActiveTexture(GL_TEXTURE0);
    }

    const FrameSpriteGrid grid = FrameSpriteGridFor(sprites, width, height);
    for (frame = 0; frame < frames; ++frame)
    {
        glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        if (total > 0)
        {
            /* The frame's quads, as a 2D renderer rebuilds them from its sprites every frame. */
            const float half = FRAME_SPRITE_SIDE / 2.0f;
            for (i = 0; i < total; ++i)
            {
                int x, y;
                FrameSpriteCentre(&grid, i, &x, &y);
                const float corners[4][4] = {{-half, -half, 0, 0}, {half, -half, 1, 0}, {half, half, 1, 1}, {-half, half, 0, 1}};
                int k;
                for (k = 0; k < 4; ++k)
                {
                    Vertex* v = &vertices[i * 4 + k];
                    v->x = (float)x + corners[k][0];
                    v->y = (float)y + corners[k][1];
                    v->z = 0.0f;
                    memset(v->colour, 255, 4);
                    v->u = corners[k][2];
                    v->v = corners[k][3];
                }
            }
            glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
            glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)total * 4 * (GLsizeiptr)sizeof(Vertex), NULL, GL_STREAM_DRAW);
            glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)total * 4 * (GLsizeiptr)sizeof(Vertex), vertices);
            /* One draw per run of one texture (and per 16-bit index range). */
            int first = 0;
            while (first < total)
            {
                const int texture = runLength > 0 ? (first / runLength) % textures : first % textures;
                int end = first + 1;
                if (runLength > 0)
                    end = first + runLength < total ? first + runLength : total;
                else
                    while (end < total && end - first < MAX_QUADS_PER_DRAW && end % textures == texture)
                        ++end;
                if (end - first > MAX_QUADS_PER_DRAW)
                    end = first + MAX_QUADS_PER_DRAW;
                const GLintptr offset = (GLintptr)first * 4 * (GLintptr)sizeof(Vertex);
                glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (const void*)offset);
                glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), (const void*)(offset + 12));
                glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (const void*)(offset + 16));
                glBindTexture(GL_TEXTURE_2D, textureNames[texture]);
                glDrawElements(GL_TRIANGLES, (end - first) * 6, GL_UNSIGNED_SHORT, NULL);
                first = end;
            }
        }
        glFlush();
    }
    if (capture != NULL && WriteCapture(capture, width, height) != 0)
        return 1;
    glFinish();
    free(vertices);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return 0;
}
