// The capability record from scripted drivers (through the call recorder) and from Mesa.
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESCallRecorder.h"
#include "Runtime/Misc/ColorSpace.h"

using glestest::GLESCallRecorder;
using glestest::ScriptedDriver;

namespace
{
ScriptedDriver Driver(const char* renderer, const char* version = "OpenGL ES 3.0 Scripted", int major = 3, int minor = 0)
{
    ScriptedDriver driver;
    driver.vendor = "Scripted";
    driver.renderer = renderer;
    driver.version = version;
    driver.answersExtensions = true;
    driver.integers = {
        {GL_MAJOR_VERSION, major}, {GL_MINOR_VERSION, minor}, {GL_MAX_VERTEX_ATTRIBS, 16}, {GL_MAX_COLOR_ATTACHMENTS, 4},
        {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 16}, {GL_MAX_UNIFORM_BUFFER_BINDINGS, 24}, {GL_MAX_SAMPLES, 4},
        {GL_MAX_TEXTURE_SIZE, 4096}, {GL_MAX_CUBE_MAP_TEXTURE_SIZE, 4096}, {GL_MAX_RENDERBUFFER_SIZE, 4096},
        {GL_MAX_UNIFORM_BLOCK_SIZE, 16384}, {GL_MAX_ARRAY_TEXTURE_LAYERS, 256},
    };
    return driver;
}

// Fills a record from the scripted driver at the requested level: every entry point exists, the
// driver's extensions are the bit sets and the list.
class GLESCaps : public testing::Test
{
protected:
    void TearDown() override { glestest::SetExtensionBits({}); }

    int32_t Fill(const ScriptedDriver& driver, int32_t level, std::vector<std::string> options = {})
    {
        glestest::CommandLineScope commandLine(std::move(options));
        glestest::FillEveryEntryPoint(m_Api);
        GLESCallRecorder recorder(m_Api, driver);
        glestest::SetExtensionBits(driver.extensions);
        GLESExtensionList list(MemLabelIdentifier::GfxDevice);
        for (const std::string& name : driver.extensions)
            list.push_back(basic_string_ref(name.c_str(), name.size()));
        m_Caps = GraphicsCaps();
        filetest::ConsoleCapture console;
        InitGraphicsCapsGLES(m_Api, m_Caps, level, list);
        m_Console = console.Text();
        m_Calls = recorder.Calls();
        return level;
    }

    ApiGLES m_Api;
    GraphicsCaps m_Caps;
    std::string m_Console;
    std::vector<std::string> m_Calls;
};
}

TEST_F(GLESCaps, LevelIsLoweredToWhatTheVersionAllows)
{
    struct Case { int32_t requested; int major, minor; int32_t level; };
    const Case cases[] = {
        {2, 3, 1, 2}, {3, 3, 0, 2}, {3, 3, 1, 3}, {4, 3, 2, 4}, {2, 2, 0, 1},
        {12, 4, 3, 10}, {12, 3, 3, 6}, {6, 3, 2, 5}, {8, 4, 5, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.requested) + " on " + std::to_string(c.major) + "." + std::to_string(c.minor));
        EXPECT_EQ(c.level, Fill(Driver("Scripted GPU", "OpenGL ES 3.0 Scripted", c.major, c.minor), c.requested));
        EXPECT_EQ(c.level, m_Caps.gles.level);
    }
    // Level 1 is 2.0 without asking.
    EXPECT_EQ(1, Fill(Driver("Scripted GPU", "OpenGL ES 2.0 Scripted", 3, 1), 1));
    EXPECT_EQ(2, m_Caps.gles.majorVersion);
    EXPECT_EQ(0, m_Caps.gles.minorVersion);
    EXPECT_EQ(m_Calls.end(), std::find(m_Calls.begin(), m_Calls.end(), "glGetIntegerv(0x821B)"));
}

TEST_F(GLESCaps, VersionTextGivesTheESVersionAndTheDriverLibrary)
{
    struct Case { const char* version; int32_t fromString; const char* display; const char* library; };
    const Case cases[] = {
        {"OpenGL ES 3.2 Mesa 22.3.6", 3, "OpenGL ES 3.2 Mesa 22.3.6", "Mesa 22.3.6"},
        {"ES 3.0 x", 0, "OpenGL ES 3.0 x", "n/a"},
        {"OpenGL ES 2.0", 2, "OpenGL ES 2.0", "n/a"},
        {"OpenGL 4.5 core", 0, "OpenGL 4.5 core", "n/a"},
        {"OpenGL ES x.1 lib", 0, "OpenGL ES x.1 lib", "lib"},
        {"", 0, "OpenGL ", "n/a"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        ScriptedDriver driver = Driver("Scripted GPU");
        driver.version = c.version;
        driver.forward = false;
        Fill(driver, 2);
        EXPECT_EQ(c.fromString, m_Caps.gles.versionFromString);
        EXPECT_STREQ(c.display, m_Caps.versionString.c_str());
        EXPECT_STREQ(c.version, m_Caps.driverVersionString.c_str());
        EXPECT_STREQ(c.library, m_Caps.driverLibraryString.c_str());
    }
}

TEST_F(GLESCaps, VendorsDecideTheirQuirksAndEveryGPUCountsAsPowerVR)
{
    struct Case
    {
        const char* renderer;
        const char* vendor;
        int32_t level;
        std::function<void(const GraphicsCaps&)> check;
    };
    const Case cases[] = {
        {"Mali-G72", "ARM", 2, [](const GraphicsCaps& caps) {
             EXPECT_TRUE(caps.gles.isMali);
             EXPECT_TRUE(caps.gles.bindBuffersToOwnTarget);
             EXPECT_EQ(-1, caps.gles.maxInstancesPerDraw);
             EXPECT_EQ(2, caps.gles.initialInstancingArraySize);
             EXPECT_TRUE(caps.gles.hasDisjointTimerQuery);
         }},
        {"GC2000", "Vivante Corporation", 2, [](const GraphicsCaps& caps) {
             EXPECT_TRUE(caps.gles.isVivante);
             EXPECT_EQ(0u, caps.shaderCaps & (1u << 10));
             EXPECT_TRUE(caps.gles.useVivanteWorkarounds);
             EXPECT_EQ(uint32_t(GL_DRAW_FRAMEBUFFER), caps.gles.drawFramebufferTarget);
         }},
        {"Adreno (TM) 540", "Qualcomm", 2, [](const GraphicsCaps& caps) {
             EXPECT_TRUE(caps.gles.isAdreno);
             EXPECT_EQ(128, caps.gles.maxInstancesPerDraw);
             EXPECT_EQ(128, caps.gles.initialInstancingArraySize);
             EXPECT_FALSE(caps.gles.hasDisjointTimerQuery);
         }},
        {"PowerVR SGX 543", "Imagination Technologies", 1, [](const GraphicsCaps& caps) { EXPECT_TRUE(caps.gles.isLegacyES2GPU); }},
        {"PowerVR SGX 543", "Imagination Technologies", 2, [](const GraphicsCaps& caps) { EXPECT_FALSE(caps.gles.isLegacyES2GPU); }},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa/X.org", 2, [](const GraphicsCaps& caps) {
             EXPECT_TRUE(caps.gles.isPowerVR);
             EXPECT_TRUE(caps.gles.useClearForLoadActions);
             EXPECT_FALSE(caps.gles.useInvalidateFramebuffer);
             EXPECT_TRUE(caps.gles.hasInvalidateFramebuffer);
             EXPECT_TRUE(caps.isMobileGPUFamily);
             EXPECT_TRUE(caps.isTileDeferredGPUFamily);
             EXPECT_EQ(uint32_t(GL_FRAMEBUFFER), caps.gles.drawFramebufferTarget);
         }},
        {"AMD Radeon HD 4850", "ATI", 1, [](const GraphicsCaps& caps) {
             EXPECT_TRUE(caps.gles.isAMD);
             EXPECT_FALSE(caps.gles.hasTextureSwizzle);
         }},
        {"Radeon RX Vega 64", "AMD", 2, [](const GraphicsCaps& caps) { EXPECT_TRUE(caps.gles.isAMDVega); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.renderer) + " / level " + std::to_string(c.level));
        ScriptedDriver driver = Driver(c.renderer);
        driver.vendor = c.vendor;
        driver.extensions = {"GL_EXT_disjoint_timer_query", "GL_EXT_discard_framebuffer"};
        Fill(driver, c.level);
        c.check(m_Caps);
    }
}

TEST_F(GLESCaps, LimitsAreClampedToWhatTheDeviceHandles)
{
    ScriptedDriver driver = Driver("Scripted GPU");
    driver.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 192;
    driver.integers[GL_MAX_UNIFORM_BUFFER_BINDINGS] = 90;
    driver.integers[GL_MAX_COLOR_ATTACHMENTS] = 9;
    Fill(driver, 2);
    EXPECT_EQ(15, m_Caps.gles.maxVertexAttribs);
    EXPECT_EQ(32u, m_Caps.maxTextureUnits);
    EXPECT_EQ(64, m_Caps.gles.maxUniformBufferBindings);
    EXPECT_EQ(8u, m_Caps.maxColorRenderTargets);
    EXPECT_EQ(0x18u, m_Caps.shaderCaps & 0x18u);
    EXPECT_EQ(16384u, m_Caps.maxConstantBufferSize);
    EXPECT_EQ(4, m_Caps.gles.maxSamples);

    driver.integers[GL_MAX_COLOR_ATTACHMENTS] = 0;
    driver.integers[GL_MAX_SAMPLES] = 0;
    driver.extensions = {"GL_EXT_multisampled_render_to_texture"};
    Fill(driver, 2);
    EXPECT_EQ(1u, m_Caps.maxColorRenderTargets);
    EXPECT_EQ(0u, m_Caps.shaderCaps & 0x18u);
    EXPECT_EQ(1, m_Caps.gles.maxSamples);
    EXPECT_FALSE(m_Caps.hasMSAARenderTextures);
    EXPECT_FALSE(m_Caps.hasAutoResolveMSAA);

    driver.integers[GL_MAX_COLOR_ATTACHMENTS] = 4;
    Fill(driver, 2);
    EXPECT_EQ(4u, m_Caps.maxColorRenderTargets);
    EXPECT_EQ(0x8u, m_Caps.shaderCaps & 0x18u);
}

TEST_F(GLESCaps, ProgramTypesFollowTheLevel)
{
    struct Case { int32_t level; std::vector<int32_t> types; };
    const Case cases[] = {
        {1, {5}}, {2, {4}}, {3, {4, 3}}, {4, {4, 3, 2}}, {5, {6}}, {8, {6, 7}}, {10, {6, 7, 8}}, {12, {6, 7, 8}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        const GLESLevelInfo info = GetLevelInfoGLES(c.level);
        ASSERT_EQ(c.level, Fill(Driver("Scripted GPU", "OpenGL ES 3.2 Scripted", info.majorVersion, info.minorVersion), c.level));
        EXPECT_EQ(c.types, std::vector<int32_t>(m_Caps.gles.programTypes, m_Caps.gles.programTypes + m_Caps.gles.programTypeCount));
    }
}

TEST_F(GLESCaps, HalfFloatVerticesNeedES3OrTheirExtension)
{
    struct Case { int32_t level; std::vector<std::string> extensions; std::vector<std::string> options; uint32_t halfFloat; };
    const Case cases[] = {
        {2, {}, {}, 10}, {1, {}, {}, 0}, {1, {"GL_OES_vertex_half_float"}, {}, 10}, {1, {"GL_OES_vertex_half_float"}, {"-force-clamped"}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.level) + (c.extensions.empty() ? "" : " with the extension") + (c.options.empty() ? "" : ", clamped"));
        ScriptedDriver driver = Driver("Scripted GPU");
        driver.extensions = c.extensions;
        Fill(driver, c.level, c.options);
        EXPECT_EQ((std::vector<uint32_t>{15, c.halfFloat, 15, 8, 8, 10, 10, 8, 8, 10, 10, 15, 15}),
                  std::vector<uint32_t>(m_Caps.vertexFormatDimensions, m_Caps.vertexFormatDimensions + kVertexFormatCount));
    }
}

TEST_F(GLESCaps, ClampedLevelKeepsItsBaselineAndTheAlwaysTestedExtensions)
{
    ScriptedDriver driver = Driver("Scripted GPU");
    driver.integers[GL_MAX_COLOR_ATTACHMENTS] = 8;
    driver.extensions = {"GL_OES_geometry_shader", "GL_EXT_texture_cube_map_array", "GL_OES_tessellation_shader", "GL_EXT_texture_sRGB_decode",
                         "GL_EXT_debug_label", "GL_EXT_render_snorm", "GL_EXT_disjoint_timer_query", "GL_OES_copy_image"};
    Fill(driver, 2);
    EXPECT_EQ(0x33FFBu, m_Caps.shaderCaps);
    EXPECT_TRUE(m_Caps.gles.hasSRGBDecode);
    EXPECT_EQ(31u, m_Caps.copyTextureSupport);

    Fill(driver, 2, {"-force-clamped"});
    EXPECT_TRUE(m_Caps.gles.isClamped);
    EXPECT_EQ(0xFFBu, m_Caps.shaderCaps);
    EXPECT_FALSE(m_Caps.gles.hasSRGBDecode);
    EXPECT_FALSE(m_Caps.gles.hasDisjointTimerQuery);
    EXPECT_EQ(0u, m_Caps.copyTextureSupport);
    EXPECT_TRUE(m_Caps.gles.hasDebugLabel) << "tested even when clamped";
}

TEST_F(GLESCaps, FlagsThatPromiseAMissingEntryPointAreCleared)
{
    ScriptedDriver driver = Driver("Scripted GPU");
    driver.extensions = {"GL_EXT_debug_label", "GL_EXT_disjoint_timer_query", "GL_OES_copy_image"};
    glestest::CommandLineScope none({});
    glestest::FillEveryEntryPoint(m_Api);
    m_Api.glLabelObjectEXT = nullptr;
    m_Api.glGetQueryObjectui64v = nullptr;
    m_Api.glCopyImageSubData = nullptr;
    GLESCallRecorder recorder(m_Api, driver);
    glestest::SetExtensionBits(driver.extensions);
    GLESExtensionList list(MemLabelIdentifier::GfxDevice);
    int32_t level = 2;
    InitGraphicsCapsGLES(m_Api, m_Caps, level, list);
    EXPECT_FALSE(m_Caps.gles.hasDebugLabel);
    EXPECT_FALSE(m_Caps.gles.hasDisjointTimerQuery);
    EXPECT_FALSE(m_Caps.hasTimerQueries);
    EXPECT_EQ(0u, m_Caps.copyTextureSupport);
}

TEST_F(GLESCaps, ReportPrintsTheDriverTextsAndTheExtensionsInShortLines)
{
    ScriptedDriver driver = Driver("Scripted GPU 7", "OpenGL ES 3.1 Scripted 1.2");
    for (int i = 0; i < 150; ++i)
        driver.extensions.push_back("GL_SCRIPTED_extension_" + std::to_string(1000 + i));
    Fill(driver, 2);
    const std::string head = "Renderer: Scripted GPU 7\nVendor:   Scripted\nVersion:  OpenGL ES 3.1 Scripted 1.2\nGLES:     3\n";
    ASSERT_EQ(0u, m_Console.find(head)) << m_Console;
    std::istringstream rest(m_Console.substr(head.size()));
    std::string line, joined;
    int lines = 0;
    while (std::getline(rest, line))
    {
        EXPECT_LE(line.size(), 1023u);
        joined += line;
        ++lines;
    }
    EXPECT_GE(lines, 4);
    std::string expected;
    for (const std::string& name : driver.extensions)
        expected += " " + name;
    EXPECT_EQ(expected, joined);
}

TEST_F(GLESCaps, MesaAtLevel2GetsItsMeasuredWord)
{
    glestest::SurfacelessContext context;
    KESTU_REQUIRE_GLES_CONTEXT(context);
    struct Case { std::vector<std::string> options; uint32_t word; bool sRGBDecode; };
    const Case cases[] = {{{}, 0x33FFBu, true}, {{"-force-clamped"}, 0xFFBu, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.options.empty() ? "not clamped" : "clamped");
        glestest::CommandLineScope commandLine(c.options);
        ApiGLES api;
        GraphicsCaps caps;
        GLESExtensionList list(MemLabelIdentifier::GfxDevice);
        api.LoadTable(2, list);
        int32_t level = 2;
        filetest::ConsoleCapture console;
        InitGraphicsCapsGLES(api, caps, level, list);
        EXPECT_EQ(2, level);
        EXPECT_EQ(c.word, caps.shaderCaps);
        EXPECT_EQ(c.sRGBDecode, caps.gles.hasSRGBDecode);
        EXPECT_TRUE(caps.gles.hasDebugLabel);
        EXPECT_EQ(8u, caps.maxColorRenderTargets);
        EXPECT_EQ(15, caps.gles.maxVertexAttribs);
        EXPECT_EQ(32u, caps.maxTextureUnits);
        EXPECT_EQ(64, caps.gles.maxUniformBufferBindings);
        EXPECT_EQ(3, caps.gles.versionFromString);
        EXPECT_TRUE(caps.gles.useClearForLoadActions);
        EXPECT_FALSE(caps.gles.useInvalidateFramebuffer);
        const std::string report = std::string("Renderer: ") + reinterpret_cast<const char*>(glGetString(GL_RENDERER)) + "\n";
        EXPECT_EQ(0u, console.Text().find(report));
    }
}

TEST_F(GLESCaps, MirrorOnceIsClaimedOnlyWhereTheDriverTakesIt)
{
    glestest::SurfacelessContext context;
    KESTU_REQUIRE_GLES_CONTEXT(context);
    // Mesa lists GL_EXT_texture_mirror_clamp_to_edge, yet refuses the mode at ES levels.
    struct Case { const char* what; bool scriptedAccepts; bool claimed; };
    for (const Case& c : {Case{"Mesa", false, false}, Case{"a driver that takes it", true, true}})
    {
        SCOPED_TRACE(c.what);
        glestest::CommandLineScope none({});
        ApiGLES api;
        GraphicsCaps caps;
        GLESExtensionList list(MemLabelIdentifier::GfxDevice);
        api.LoadTable(2, list);
        ASSERT_TRUE(HasGLESExtension(kGL_EXT_texture_mirror_clamp_to_edge));
        glBindTexture(GL_TEXTURE_2D, 0);
        ScriptedDriver forward;
        forward.forward = true;
        GLESCallRecorder recorder(api, forward);
        recorder.Wrap<&ApiGLES::glTexParameteri>("glTexParameteri");
        GLint stored = 0;
        if (c.scriptedAccepts)
        {
            recorder.Script<&ApiGLES::glTexParameteri>("glTexParameteri", [&stored](GLenum, GLenum, GLint value) { stored = value; });
            recorder.Script<&ApiGLES::glGetTexParameteriv>("glGetTexParameteriv", [&stored](GLenum, GLenum, GLint* value) { *value = stored; });
        }
        int32_t level = 2;
        filetest::ConsoleCapture console;
        InitGraphicsCapsGLES(api, caps, level, list);
        EXPECT_EQ(c.claimed, caps.hasMirrorOnceWrap);
        EXPECT_EQ(1, recorder.Count("glTexParameteri(0x0DE1, 0x2802, " + std::to_string(GL_MIRROR_CLAMP_TO_EDGE_EXT) + ")")) << "one probe";
        EXPECT_EQ(0u, glGetError()) << "the probe's error is drained";
        EXPECT_EQ(0, [] { GLint bound = -1; glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound); return bound; }()) << "and its texture unbound";
    }
}

// ---------------------------------------------------------------------------------------------
// The format half: usage words (bits S 1, L 2, R 8, B 0x10, W 0x100; every renderable word gets
// the multisampled renders 0x1E00, and 0x80 where its descriptor asks) and the default formats.

namespace
{
constexpr uint32_t kS = 0x1, kL = 0x2, kR = 0x8, kB = 0x10, kW = 0x100, kMS = 0x1E00, kD = 0x80;

class GLESFormatUsage : public GLESCaps
{
protected:
    uint32_t Word(GraphicsFormat format) const { return m_Caps.formatUsages[format]; }
};
}

TEST_F(GLESFormatUsage, RulesFollowLevelExtensionsAndVendor)
{
    struct Case
    {
        const char* name;
        const char* renderer;
        int32_t level;
        std::vector<std::string> extensions;
        std::vector<std::string> options;
        GraphicsFormat format;
        uint32_t word;
    };
    const Case cases[] = {
        {"sRGB at level 1 without GL_EXT_sRGB", "Scripted GPU", 1, {}, {}, kFormatRGBA8_SRGB, kL},
        {"sRGB at level 1 with GL_EXT_sRGB, also clamped", "Scripted GPU", 1, {"GL_EXT_sRGB"}, {"-force-clamped"}, kFormatRGB8_SRGB, kS | kL | kR | kB | kMS},
        {"half floats at level 1 without extensions", "Scripted GPU", 1, {}, {}, kFormatR16_SFloat, 0},
        {"RGBA16F at level 2 without a colour-buffer extension", "Scripted GPU", 2, {}, {}, kFormatRGBA16_SFloat, kS | kL},
        {"RGBA16F with half-float colour buffers", "Scripted GPU", 2, {"GL_EXT_color_buffer_half_float"}, {}, kFormatRGBA16_SFloat, kS | kL | kR | kB | kMS | kD},
        {"R16F on Adreno 3 at level 1 needs half-float colour buffers", "Adreno (TM) 330", 1,
         {"GL_EXT_color_buffer_float", "GL_EXT_texture_rg", "GL_OES_texture_half_float", "GL_OES_texture_half_float_linear"}, {}, kFormatR16_SFloat, kS | kL},
        {"R16F on Adreno 3 with half-float colour buffers", "Adreno (TM) 330", 1,
         {"GL_EXT_color_buffer_float", "GL_EXT_color_buffer_half_float", "GL_EXT_texture_rg", "GL_OES_texture_half_float"}, {}, kFormatR16_SFloat, kS | kR | kB | kMS},
        {"R32F blends only with float blending", "Scripted GPU", 2, {"GL_EXT_color_buffer_float", "GL_OES_texture_float_linear"}, {}, kFormatR32_SFloat, kS | kL | kR | kMS},
        {"ETC2 never on AMD", "AMD Radeon Pro", 2, {}, {}, kFormatRGB_ETC2_UNorm, kL},
        {"ETC1 through its extension at level 1", "Scripted GPU", 1, {"GL_OES_compressed_ETC1_RGB8_texture"}, {}, kFormatRGB_ETC_UNorm, kS | kL},
        {"DXT sRGB needs DXT and an sRGB enabler", "Scripted GPU", 2, {"GL_EXT_sRGB"}, {}, kFormatRGBA_DXT1_SRGB, kL},
        {"DXT sRGB with both", "Scripted GPU", 2, {"GL_EXT_sRGB", "GL_EXT_texture_compression_s3tc"}, {}, kFormatRGBA_DXT5_SRGB, kS | kL},
        {"PVRTC through its extension", "Scripted GPU", 2, {"GL_IMG_texture_compression_pvrtc"}, {}, kFormatRGBA_PVRTC_2BPP_UNorm, kS | kL},
        {"BGRA8 at level 1 through the BGRA extension", "Scripted GPU", 1, {"GL_EXT_texture_format_BGRA8888"}, {}, kFormatBGRA8_UNorm, kS | kL},
        {"BGRA8 at level 1 without it", "Scripted GPU", 1, {}, {}, kFormatBGRA8_UNorm, kL},
        {"depth-stencil at level 1 without packed depth-stencil", "Scripted GPU", 1, {}, {}, kFormatD24_UNorm_S8_UInt, kR | kMS},
        {"L8 samples at level 1 only", "Scripted GPU", 1, {}, {}, kFormatL8_UNorm, kS | kL},
        {"RGBA8 writes randomly with compute", "Scripted GPU", 3, {}, {}, kFormatRGBA8_UNorm, kS | kL | kR | kB | kW | kMS | kD},
        {"R8 writes randomly only on desktop levels", "Scripted GPU", 3, {}, {}, kFormatR8_UNorm, kS | kL | kR | kB | kMS},
        {"R16 UNorm renders through norm16 even clamped", "Scripted GPU", 2, {"GL_EXT_texture_norm16"}, {"-force-clamped"}, kFormatR16_UNorm, kS | kL | kR | kB | kMS},
        {"RG11B10 renders at level 2 with float colour buffers", "Scripted GPU", 2, {"GL_EXT_color_buffer_float"}, {}, kFormatRG11B10_UFloat, kS | kL | kR | kB | kMS},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const GLESLevelInfo info = GetLevelInfoGLES(c.level);
        ScriptedDriver driver = Driver(c.renderer, "OpenGL ES 3.1 Scripted", info.majorVersion, info.minorVersion);
        driver.integers[GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS] = 8;
        driver.integers[GL_MAX_IMAGE_UNITS] = 8;
        driver.extensions = c.extensions;
        ASSERT_EQ(c.level, Fill(driver, c.level, c.options));
        EXPECT_EQ(c.word, Word(c.format)) << std::hex << Word(c.format);
    }
}

TEST_F(GLESFormatUsage, DefaultFormatsFollowTheFramebufferAndColourSpace)
{
    struct Case
    {
        int32_t level;
        int32_t colorSpace;
        int32_t red, green, blue;
        bool hdrRenders;
        GraphicsFormat framebuffer, renderTexture, hdr;
    };
    const Case cases[] = {
        {2, kLinearColorSpace, 0, 0, 0, true, kFormatRGBA8_SRGB, kFormatRGBA8_UNorm, kFormatRGBA16_SFloat},
        {2, kGammaColorSpace, 8, 8, 8, true, kFormatRGBA8_UNorm, kFormatRGBA8_UNorm, kFormatRGBA16_SFloat},
        {2, kUninitializedColorSpace, 0, 0, 0, false, kFormatRGBA8_UNorm, kFormatRGBA8_UNorm, kFormatRGBA8_UNorm},
        {1, kLinearColorSpace, 5, 6, 5, false, kFormatBGR5A1_UNorm, kFormatBGR5A1_UNorm, kFormatBGR5A1_UNorm},
        {2, kGammaColorSpace, 5, 6, 5, true, kFormatBGR5A1_UNorm, kFormatBGR5A1_UNorm, kFormatRGBA16_SFloat},
        {6, kLinearColorSpace, 5, 6, 5, true, kFormatRGBA8_SRGB, kFormatRGBA8_UNorm, kFormatRGBA16_SFloat},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", bits " + std::to_string(c.red) + std::to_string(c.green) + std::to_string(c.blue));
        GraphicsCaps caps;
        caps.formatUsages[kFormatRGBA16_SFloat] = c.hdrRenders ? kR : 0u;
        FramebufferBitsGLES bits;
        bits.red = c.red;
        bits.green = c.green;
        bits.blue = c.blue;
        InitDefaultFormatsGLES(caps, c.level, c.colorSpace, bits);
        EXPECT_EQ(c.framebuffer, caps.defaultColorFormat);
        EXPECT_EQ(c.renderTexture, caps.defaultLDRFormat);
        EXPECT_EQ(c.hdr, caps.defaultHDRFormat);
    }

    // A scripted driver whose default framebuffer has 5-6-5 bits.
    ScriptedDriver driver = Driver("Scripted GPU");
    driver.integers[GL_RED_BITS] = 5;
    driver.integers[GL_GREEN_BITS] = 6;
    driver.integers[GL_BLUE_BITS] = 5;
    Fill(driver, 2);
    EXPECT_EQ(kFormatBGR5A1_UNorm, m_Caps.defaultColorFormat);
    EXPECT_EQ(kFormatBGR5A1_UNorm, m_Caps.defaultLDRFormat);
}

TEST_F(GLESFormatUsage, TheSingleChannelTextureFormatIsTheFirstThatSamples)
{
    struct Case { int32_t level; std::vector<std::string> extensions; int32_t format; };
    const Case cases[] = {{2, {"GL_EXT_texture_norm16"}, 9}, {2, {}, 15}, {1, {}, 63}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        const GLESLevelInfo info = GetLevelInfoGLES(c.level);
        ScriptedDriver driver = Driver("Scripted GPU", "OpenGL ES 3.0 Scripted", info.majorVersion, info.minorVersion);
        driver.extensions = c.extensions;
        Fill(driver, c.level);
        EXPECT_EQ(c.format, m_Caps.singleChannelTextureFormat);
    }
}

TEST_F(GLESFormatUsage, MesaAtLevel2GetsItsMeasuredWords)
{
    glestest::SurfacelessContext context;
    KESTU_REQUIRE_GLES_CONTEXT(context);
    struct Case { GraphicsFormat format; uint32_t word; uint32_t clampedWord; };
    const Case cases[] = {
        {kFormatRGBA8_UNorm, kS | kL | kR | kB | kMS | kD, kS | kL | kR | kB | kMS | kD},
        {kFormatRGBA8_SRGB, kS | kL | kR | kB | kMS | kD, kS | kL | kR | kB | kMS | kD},
        {kFormatR16_SFloat, kS | kL | kR | kB | kMS, kS | kL},
        {kFormatRGBA16_SFloat, kS | kL | kR | kB | kMS | kD, kS | kL},
        {kFormatL8_UNorm, kL, kL},
        {kFormatRGBA_DXT1_UNorm, kS | kL, kL},
        {kFormatRGB_BC6H_UFloat, kL, kL},
        {kFormatRGBA_BC7_UNorm, kL, kL},
        {kFormatRGB_PVRTC_4BPP_UNorm, kL, kL},
        {kFormatRGB_ETC2_UNorm, kS | kL, kS | kL},
        {kFormatRGBA_ASTC4X4_UNorm, kS | kL, kL},
        {kFormatR16_UNorm, kS | kL | kR | kB | kMS, kS | kL | kR | kB | kMS},
    };
    for (bool clamped : {false, true})
    {
        SCOPED_TRACE(clamped ? "clamped" : "not clamped");
        glestest::CommandLineScope commandLine(clamped ? std::vector<std::string>{"-force-clamped"} : std::vector<std::string>{});
        ApiGLES api;
        GraphicsCaps caps;
        ASSERT_EQ(2, glestest::InitCallLayer(api, caps));
        for (const Case& c : cases)
            EXPECT_EQ(clamped ? c.clampedWord : c.word, caps.formatUsages[c.format]) << "format " << c.format << ": " << std::hex << caps.formatUsages[c.format];
        // The surfaceless context has no default framebuffer: 0 bits for every channel.
        const FramebufferBitsGLES bits = api.GetFramebufferBits(caps);
        EXPECT_EQ(0, bits.red + bits.green + bits.blue + bits.alpha);
        EXPECT_EQ(GetActiveColorSpace() == kLinearColorSpace ? kFormatRGBA8_SRGB : kFormatRGBA8_UNorm, caps.defaultColorFormat);
        EXPECT_EQ(kFormatRGBA8_UNorm, caps.defaultLDRFormat);
        EXPECT_EQ(clamped ? caps.defaultColorFormat : kFormatRGBA16_SFloat, caps.defaultHDRFormat);
        EXPECT_EQ(9, caps.singleChannelTextureFormat) << "R16 samples through GL_EXT_texture_norm16, tested even when clamped";
        EXPECT_EQ((std::vector<uint32_t>{15, 10, 15, 8, 8, 10, 10, 8, 8, 10, 10, 15, 15}),
                  std::vector<uint32_t>(caps.vertexFormatDimensions, caps.vertexFormatDimensions + kVertexFormatCount));
        EXPECT_TRUE(caps.gles.hasExternalTextures);
        EXPECT_TRUE(caps.gles.hasMultisampleTextureArrays);
    }
}
