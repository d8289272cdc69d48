// The extension bit sets, the extension list as the driver gives it, the by-name query and
// "-no-extensions".
#include <gtest/gtest.h>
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
class GLESExtensions : public testing::Test
{
protected:
    void TearDown() override { glestest::SetExtensionBits({}); }

    static std::vector<int32_t> GLBits()
    {
        std::vector<int32_t> bits;
        for (int32_t bit = 0; bit < kGLESExtensionCount; ++bit)
            if (HasGLESExtension(bit))
                bits.push_back(bit);
        return bits;
    }
    static std::vector<int32_t> WebGLBits()
    {
        std::vector<int32_t> bits;
        for (int32_t bit = 0; bit < kWebGLExtensionCount; ++bit)
            if (HasWebGLExtension(bit))
                bits.push_back(bit);
        return bits;
    }

    ApiGLES m_Api;
};

ScriptedDriver DriverListing(std::vector<std::string> extensions, std::string renderer = "Scripted GPU")
{
    ScriptedDriver driver;
    driver.vendor = "Scripted";
    driver.renderer = std::move(renderer);
    driver.version = "OpenGL ES 3.0 Scripted";
    driver.extensions = std::move(extensions);
    driver.answersExtensions = true;
    return driver;
}
}

TEST_F(GLESExtensions, NamesSetTheBitOfTheirTableEntry)
{
    struct Case { const char* name; std::vector<int32_t> gl; std::vector<int32_t> webgl; };
    const Case cases[] = {
        {"GL_EXT_sRGB", {75}, {}},
        {"EXT_sRGB", {}, {2}},
        {"GLX_MESA_query_renderer", {103}, {}},
        {"GL_AMD_vertex_shader_layer", {0}, {}},
        {"GL_WEBGL_depth_texture", {144}, {}},
        {"WEBKIT_EXT_texture_filter_anisotropic", {}, {12}},
        {"GL_EXT_sRGBX", {}, {}},
        {"gl_EXT_sRGB", {}, {}},
        {"GL_EXT_sRG", {}, {}},
        {"", {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        glestest::SetExtensionBits({c.name});
        EXPECT_EQ(c.gl, GLBits());
        EXPECT_EQ(c.webgl, WebGLBits());
    }
    // A later parse starts from nothing.
    glestest::SetExtensionBits({"GL_EXT_sRGB", "EXT_sRGB"});
    glestest::SetExtensionBits({"GL_KHR_debug"});
    EXPECT_EQ((std::vector<int32_t>{101}), GLBits());
    EXPECT_TRUE(WebGLBits().empty());
    EXPECT_FALSE(HasGLESExtension(-1));
    EXPECT_FALSE(HasGLESExtension(kGLESExtensionCount));
}

TEST_F(GLESExtensions, JoinedNamesEachFollowABlank)
{
    GLESExtensionList list(MemLabelIdentifier::GfxDevice);
    EXPECT_STREQ("", JoinGLESExtensionNames(list).c_str());
    list.push_back(basic_string_ref("A"));
    list.push_back(basic_string_ref("B"));
    EXPECT_STREQ(" A B", JoinGLESExtensionNames(list).c_str());
}

TEST_F(GLESExtensions, QueryLooksAtTheFirstOccurrenceAtLevel1AndComparesNamesOtherwise)
{
    struct Case { int32_t level; std::string single; std::vector<std::string> indexed; bool found; };
    const char* const name = "GL_OES_texture_float";
    const Case cases[] = {
        {1, "GL_OES_texture_float_linear GL_OES_texture_float", {}, false},
        {1, "GL_OES_texture_float GL_X", {}, true},
        {1, "GL_X GL_OES_texture_float", {}, true},
        {1, "GL_X", {}, false},
        {2, "", {"GL_OES_texture_float_linear", "GL_OES_texture_float"}, true},
        {2, "", {"GL_OES_texture_float_linear"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.single + " / level " + std::to_string(c.level));
        ScriptedDriver driver = DriverListing(c.indexed);
        driver.singleString = c.single.empty() ? "GL_none" : c.single;
        GLESCallRecorder recorder(m_Api, driver);
        EXPECT_EQ(c.found, m_Api.QueryExtension(name, c.level));
        EXPECT_EQ(c.level == 1 ? 0 : 1, recorder.Count("glGetIntegerv(0x821D)"));
    }
}

TEST_F(GLESExtensions, ListComesFromTheSingleStringOnlyAtLevel1AndOnAdreno3xx)
{
    struct Case { const char* renderer; int32_t level; bool single; };
    const Case cases[] = {
        {"Adreno (TM) 330", 2, true},
        {"Adreno (TM) 540", 2, false},
        {"Mali-G72", 1, true},
        {"Mali-G72", 2, false},
        {"Adreno (TM) 330", 10, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.renderer) + " / level " + std::to_string(c.level));
        GLESCallRecorder recorder(m_Api, DriverListing({"GL_EXT_sRGB", "GL_KHR_debug"}, c.renderer));
        GLESExtensionList list(MemLabelIdentifier::GfxDevice);
        m_Api.GetExtensionStrings(list, c.level);
        ASSERT_EQ(2u, list.size());
        EXPECT_EQ(0, list[1].compare("GL_KHR_debug"));
        EXPECT_EQ(c.single ? 1 : 0, recorder.Count("glGetString(0x1F03)"));
        EXPECT_EQ(c.single ? 0 : 2, recorder.Count("glGetStringi(0x1F03"));
    }
}

TEST_F(GLESExtensions, NoExtensionsOptionLeavesTheListAndBothSetsEmpty)
{
    glestest::CommandLineScope options({"-no-extensions"});
    glestest::FillEveryEntryPoint(m_Api);
    GLESCallRecorder recorder(m_Api, DriverListing({"GL_EXT_sRGB", "EXT_sRGB"}));
    GLESExtensionList list(MemLabelIdentifier::GfxDevice);
    m_Api.GetExtensionStrings(list, 2);
    EXPECT_TRUE(list.empty());
    InitGLESExtensionBits(list);
    EXPECT_TRUE(GLBits().empty());
    EXPECT_TRUE(WebGLBits().empty());
    EXPECT_FALSE(m_Api.QueryExtension("GL_EXT_sRGB", 1));
    EXPECT_FALSE(m_Api.QueryExtension("GL_EXT_sRGB", 2));

    GraphicsCaps caps;
    int32_t level = 2;
    filetest::ConsoleCapture console;
    InitGraphicsCapsGLES(m_Api, caps, level, list);
    EXPECT_NE(std::string::npos, console.Text().find("GLES:     3\nglGetString(GL_EXTENSIONS) - failure\n")) << console.Text();
    EXPECT_FALSE(caps.gles.hasSRGBDecode);
}

TEST_F(GLESExtensions, MesaListsItsNamesWithoutARBOrWebGLOnes)
{
    glestest::SurfacelessContext context;
    KESTU_REQUIRE_GLES_CONTEXT(context);
    GLESExtensionList list(MemLabelIdentifier::GfxDevice);
    m_Api.LoadTable(2, list);
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    EXPECT_EQ(size_t(count), list.size());
    for (int32_t bit : {1, 5, 52, 55, 58, 60, 76, 83, 88, 101, 140})
        EXPECT_TRUE(HasGLESExtension(bit)) << GetGLESExtensionName(bit);
    // No ARB names, no GL_EXT_sRGB, no ATI or IMG names.
    for (int32_t bit : {12, 48, 75, 97})
        EXPECT_FALSE(HasGLESExtension(bit)) << GetGLESExtensionName(bit);
    EXPECT_TRUE(WebGLBits().empty());
    // Every bit set is a name the driver lists.
    for (int32_t bit : GLBits())
        EXPECT_TRUE(m_Api.QueryExtension(GetGLESExtensionName(bit), 2)) << GetGLESExtensionName(bit);
}
