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
        GLESExtensionList list(MemLabelIdentifier::GfxDevice);
        api.LoadTable(2, list);
        GraphicsCaps caps;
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
