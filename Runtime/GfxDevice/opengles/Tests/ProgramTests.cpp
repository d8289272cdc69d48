// GLSL programs made from one text on the real OpenGL ES 3 device (Mesa, surfaceless EGL): the
// stage split, the patches, attribute binding, instancing variants and the build failures; the
// reflection of their uniforms and the uniform cache. Caps a test needs otherwise are set for the
// test and put back.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
const char* const kProgramFragment =
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "out vec4 result;\n"
    "void main() { result = vec4(1.0); }\n"
    "#endif\n";

std::string Program(const std::string& vertexBody, const std::string& fragment = kProgramFragment)
{
    return "#version 300 es\n#ifdef VERTEX\n" + vertexBody + "\n#endif\n" + fragment;
}

class GLSLProgramTest : public glestest::GLESTargetTest
{
protected:
    GLSLProgramTest() : GLESTargetTest(4, 0, 0, 0, 1) {}
    void SetUp() override
    {
        glestest::GLESTargetTest::SetUp();
        if (HasDevice())
            m_SavedCaps = GetGraphicsCaps();
    }
    void TearDown() override
    {
        if (HasDevice())
            GetGraphicsCaps() = m_SavedCaps;
        glestest::GLESTargetTest::TearDown();
    }

    GlslGpuProgramGLES* Make(const std::string& text, const char* shaderName = nullptr)
    {
        m_Last = MakeProgram(text, shaderName);
        return dynamic_cast<GlslGpuProgramGLES*>(m_Last);
    }
    const GpuProgramParameters& Parameters() const { return ParametersOf(m_Last); }
    int32_t ReportedInputMask() const { return OutputOf(m_Last).vertexInputMask; }
    GLuint GLProgram(const GlslGpuProgramGLES& program) const { return program.GetCurrentVariant()->program; }

    GraphicsCaps m_SavedCaps;
    GpuProgram* m_Last = nullptr;
};

using GlslProgramGLES = GLSLProgramTest;
using GlslParamsGLES = GLSLProgramTest;

const GpuProgramValueParameter* FindValue(const GpuProgramParameters& parameters, const char* name)
{
    for (const GpuProgramValueParameter& value : parameters.GetValueParams())
        if (value.name == FastPropertyName(name))
            return &value;
    return nullptr;
}
}

TEST_F(GlslProgramGLES, BothSpellingsOfAnInputBindInTableOrder)
{
    GlslGpuProgramGLES* program = Make(Program("in vec4 _glesVertex;\nin vec4 in_POSITION0;\nin vec2 in_TEXCOORD0;\n"
                                               "void main() { gl_Position = _glesVertex + in_POSITION0 + vec4(in_TEXCOORD0, 0.0, 0.0); }"));
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    EXPECT_EQ(0x11, program->m_VertexInputMask);
    EXPECT_EQ(0x11, ReportedInputMask());
    EXPECT_EQ(0, glGetAttribLocation(GLProgram(*program), "_glesVertex"));
    EXPECT_EQ(1, glGetAttribLocation(GLProgram(*program), "in_POSITION0"));
    EXPECT_EQ(2, glGetAttribLocation(GLProgram(*program), "in_TEXCOORD0"));
    EXPECT_TRUE(program->HasStage(kGlslVertexGLES));
    EXPECT_TRUE(program->HasStage(kGlslFragmentGLES));
    EXPECT_FALSE(program->HasStage(kGlslGeometryGLES));
    // Each stage is the common text followed by its own block, trimmed.
    EXPECT_EQ(0u, program->GetStageSource(kGlslFragmentGLES).find("#version 300 es\n"));
    EXPECT_EQ(std::string::npos, std::string(program->GetStageSource(kGlslFragmentGLES).c_str()).find("in_POSITION0"));
}

TEST_F(GlslProgramGLES, AnEmptyFragmentBlockIsNotCompiledAndTheProgramDoesNotLink)
{
    LogCollector log(LogCollector::kQuietConsole);
    filetest::ConsoleCapture console;
    GlslGpuProgramGLES* program = Make(Program("in vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }", "#ifdef FRAGMENT\n\n#endif\n"));
    ASSERT_NE(nullptr, program);
    EXPECT_FALSE(program->IsSupported());
    EXPECT_TRUE(program->GetStageSource(kGlslFragmentGLES).empty());
    EXPECT_NE(std::string::npos, console.Text().find("Note: Creation of internal variant of shader '<unknown>' failed.\n"));
    EXPECT_EQ(0u, program->GetVariantCount());
}

TEST_F(GlslProgramGLES, InstancingSizesArePatchedInPlaceAndVariantsBuiltOnce)
{
    GetGraphicsCaps().gles.initialInstancingArraySize = 2;
    const std::string body =
        "#ifndef KESTU_RUNTIME_INSTANCING_ARRAY_SIZE\n"
        "#define KESTU_RUNTIME_INSTANCING_ARRAY_SIZE 1\n"
        "#endif\n"
        "uniform vec4 _Offsets[KESTU_RUNTIME_INSTANCING_ARRAY_SIZE];\n"
        "in vec4 in_POSITION0;\n"
        "void main() { gl_Position = in_POSITION0 + _Offsets[gl_InstanceID % KESTU_RUNTIME_INSTANCING_ARRAY_SIZE]; }";
    GlslGpuProgramGLES* program = Make(Program(body));
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    const std::string compiled = program->GetStageSource(kGlslVertexGLES).c_str();
    const std::string patched = "2" + std::string(34, ' ');
    EXPECT_EQ(2u, [&] {
        size_t count = 0;
        for (size_t at = compiled.find(patched); at != std::string::npos; at = compiled.find(patched, at + 1))
            ++count;
        return count;
    }());
    EXPECT_NE(std::string::npos, compiled.find("#define KESTU_RUNTIME_INSTANCING_ARRAY_SIZE 1"));

    glestest::GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glLinkProgram>("glLinkProgram");
    EXPECT_TRUE(program->SelectInstancingVariant(64));
    EXPECT_EQ(2u, program->GetVariantCount());
    EXPECT_EQ(64, program->GetCurrentVariant()->instancingSize);
    EXPECT_TRUE(program->SelectInstancingVariant(2));
    EXPECT_FALSE(program->SelectInstancingVariant(2));
    EXPECT_EQ(2, program->GetCurrentVariant()->instancingSize);
    EXPECT_EQ(1, recorder.Count("glLinkProgram("));
    // The new variant found its uniform by the first program's name.
    EXPECT_TRUE(program->SelectInstancingVariant(64));
    EXPECT_GE(program->GetCurrentVariant()->locations[0], 0);
}

TEST_F(GlslProgramGLES, TheVersionDirectiveTakesTheContextsVersion)
{
    struct Case
    {
        const char* source;
        int32_t major, minor;
        const char* expected;
    };
    const Case cases[] = {
        {"#version 100\nvoid main() {}", 3, 1, "#version 100\nvoid main() {}"},
        {"#version 300 es\nvoid main() {}", 3, 0, "#version 300 es\nvoid main() {}"},
        {"#version 300 es\nvoid main() {}", 3, 1, "#version 310 es\nvoid main() {}"},
        {"void main() {}", 3, 1, "void main() {}"},
        {"#version ", 3, 1, "#version "},
    };
    for (const Case& c : cases)
    {
        basic_string text(c.source);
        PatchGlslVersion(text, c.major, c.minor);
        EXPECT_STREQ(c.expected, text.c_str());
    }
}

TEST_F(GlslProgramGLES, BuildFailuresAreLoggedAndLeaveTheProgramUnsupported)
{
    struct Case
    {
        std::string vertex;
        const char* error;
    };
    std::string sixteen = "// ";
    const char* const names[16] = {"_glesVertex", "in_POSITION0", "_glesInternalTessPos", "in_INTERNALTESSPOS0", "_glesNormal", "in_NORMAL0", "_glesTANGENT", "in_TANGENT0",
                                   "_glesColor", "in_COLOR0", "_glesMultiTexCoord0", "in_TEXCOORD0", "_glesMultiTexCoord1", "in_TEXCOORD1", "_glesMultiTexCoord2", "in_TEXCOORD2"};
    for (const char* name : names)
        sixteen += std::string(name) + " ";
    const Case cases[] = {
        {sixteen + "\nvoid main() { gl_Position = vec4(0.0); }", "Shader uses too many vertex attributes for this platform (max is 15)"},
        {"// texture2D\nvoid main() { gl_Position = vec4(0.0); }", "GLES20: vprog textures are used, but not supported.\n"},
    };
    GetGraphicsCaps().gles.maxVertexAttribs = 15;
    GetGraphicsCaps().gles.hasVertexTextures = false;
    for (const Case& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        filetest::ConsoleCapture console;
        GlslGpuProgramGLES* program = Make(Program(c.vertex), "Test/Failing");
        ASSERT_NE(nullptr, program);
        EXPECT_FALSE(program->IsSupported());
        EXPECT_TRUE(log.Contains(c.error)) << c.error;
        EXPECT_NE(std::string::npos, console.Text().find("Note: Creation of internal variant of shader 'Test/Failing' failed.\n"));
    }
}

TEST_F(GlslProgramGLES, MoreTexturesThanUnitsMarkTheProgramUnsupported)
{
    GetGraphicsCaps().maxTextureUnits = 1;
    const std::string fragment =
        "#ifdef FRAGMENT\nprecision mediump float;\nuniform sampler2D _A;\nuniform sampler2D _B;\nout vec4 result;\n"
        "void main() { result = texture(_A, vec2(0.5)) + texture(_B, vec2(0.5)); }\n#endif\n";
    filetest::ConsoleCapture console;
    GlslGpuProgramGLES* program = Make(Program("void main() { gl_Position = vec4(0.0); }", fragment), "Test/Textures");
    ASSERT_NE(nullptr, program);
    EXPECT_FALSE(program->IsSupported());
    EXPECT_NE(std::string::npos, console.Text().find("Warning: Shader 'Test/Textures' exceeds the number of texture image units, marking as unsupported.\n"));
}

TEST_F(GlslParamsGLES, VectorisedMatricesShadowSamplersAndBuiltInsAreReflected)
{
    const std::string body =
        "uniform vec4 kxlate_mtx4x4kestu_ObjectToWorld[4];\n"
        "uniform vec4 kxlate_mtx4x4_Bones[8];\n"
        "in vec4 in_POSITION0;\n"
        "void main() {\n"
        "  mat4 world = mat4(kxlate_mtx4x4kestu_ObjectToWorld[0], kxlate_mtx4x4kestu_ObjectToWorld[1], kxlate_mtx4x4kestu_ObjectToWorld[2], kxlate_mtx4x4kestu_ObjectToWorld[3]);\n"
        "  gl_Position = world * in_POSITION0 + kxlate_mtx4x4_Bones[7] * gl_DepthRange.near; }";
    const std::string fragment =
        "#ifdef FRAGMENT\nprecision mediump float;\nprecision mediump sampler2DShadow;\nuniform sampler2DShadow kxlate_zcmp_ShadowTex;\nout vec4 result;\n"
        "void main() { result = vec4(texture(kxlate_zcmp_ShadowTex, vec3(0.5))); }\n#endif\n";
    GlslGpuProgramGLES* program = Make(Program(body, fragment));
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& parameters = Parameters();
    const BuiltinMatrixSlot& world = parameters.GetBuiltinMatrixSlot(0);
    EXPECT_EQ(glGetUniformLocation(GLProgram(*program), "kxlate_mtx4x4kestu_ObjectToWorld"), world.index);
    EXPECT_EQ(1, world.vectorized);
    const GpuProgramValueParameter* bones = FindValue(parameters, "_Bones");
    ASSERT_NE(nullptr, bones);
    EXPECT_EQ(2, bones->arraySize);
    EXPECT_EQ(4, bones->rows);
    EXPECT_EQ(4, bones->columns);
    ASSERT_EQ(1u, parameters.GetTextureParams().size());
    EXPECT_EQ(FastPropertyName("_ShadowTex"), parameters.GetTextureParams()[0].name);
    for (const GpuProgramValueParameter& value : parameters.GetValueParams())
        EXPECT_NE(0, std::strncmp(value.name.GetName(), "gl_", 3)) << value.name.GetName();
}

TEST_F(GlslParamsGLES, ArraysNeedTheirFirstElementsName)
{
    GlslGpuProgramGLES* program = Make(Program("uniform vec4 _Colors[3];\nvoid main() { gl_Position = _Colors[0] + _Colors[2]; }"));
    ASSERT_NE(nullptr, program);
    const GpuProgramValueParameter* colors = FindValue(Parameters(), "_Colors");
    ASSERT_NE(nullptr, colors);
    EXPECT_EQ(3, colors->arraySize);

    // A driver naming an array without "[0]".
    glestest::GLESCallRecorder recorder(*gGL);
    recorder.Script<&ApiGLES::glGetActiveUniform>("glGetActiveUniform", [](GLuint, GLuint, GLsizei, GLsizei* length, GLint* size, GLenum* type, GLchar* name) {
        std::strcpy(name, "foo");
        *length = 3;
        *size = 2;
        *type = GL_FLOAT_VEC4;
    });
    LogCollector log(LogCollector::kQuietConsole);
    GpuProgramParameters parameters;
    ReflectGLSLProgramParameters(GLProgram(*program), parameters, nullptr, nullptr);
    EXPECT_TRUE(log.Contains("GLSL: unsupported array parameter 'foo'"));
    EXPECT_TRUE(parameters.GetValueParams().empty());
}

TEST_F(GlslParamsGLES, SamplersTakeUnitsInUniformOrderAndInstancingBlocksAreMarked)
{
    const std::string body =
        "layout(std140) uniform KestuInstancingProps { vec4 _Tints[2]; };\n"
        "in vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0 + _Tints[gl_InstanceID]; }";
    const std::string fragment =
        "#ifdef FRAGMENT\nprecision mediump float;\nuniform sampler2D _A;\nuniform sampler2D _B;\nuniform sampler2D _C;\nout vec4 result;\n"
        "void main() { result = texture(_A, vec2(0.5)) + texture(_B, vec2(0.5)) + texture(_C, vec2(0.5)); }\n#endif\n";
    GlslGpuProgramGLES* program = Make(Program(body, fragment));
    ASSERT_NE(nullptr, program);
    const GLuint gl = GLProgram(*program);
    const GpuProgramParameters& parameters = Parameters();
    ASSERT_EQ(3u, parameters.GetTextureParams().size());
    std::vector<int32_t> units;
    for (const GpuProgramTextureParameter& texture : parameters.GetTextureParams())
    {
        GLint unit = -1;
        glGetUniformiv(gl, glGetUniformLocation(gl, texture.name.GetName()), &unit);
        EXPECT_EQ(texture.index, unit) << texture.name.GetName();
        units.push_back(texture.index);
    }
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), units);
    ASSERT_EQ(1u, parameters.GetConstantBuffers().size());
    const GpuProgramConstantBuffer& block = parameters.GetConstantBuffers()[0];
    EXPECT_EQ(uint32_t(kConstantBufferInstancing), block.kind);
    EXPECT_EQ(int32_t(glGetUniformBlockIndex(gl, "KestuInstancingProps")), block.bindIndex);
    EXPECT_EQ(32u, block.size);
}

// Struct arrays of an instancing block are read only while the device draws instanced, whatever
// the raw shader caps say.
TEST_F(GlslParamsGLES, StructArraysAreReflectedOnlyWhileInstancingIsSupported)
{
    if (!HasDevice())
        return;
    const std::string body =
        "struct KestuInstanceData { vec4 kestu_Tint; };\n"
        "layout(std140) uniform KestuInstancingProps { KestuInstanceData kestu_Instances[2]; };\n"
        "in vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0 + kestu_Instances[gl_InstanceID].kestu_Tint; }";
    const InstancingCaps saved = GetInstancingCaps();
    for (const bool supported : {true, false})
    {
        SCOPED_TRACE(supported);
        InstancingCaps caps = saved;
        caps.flags = supported ? kInstancingSupported : 0u;
        SetInstancingCaps(caps);
        LogCollector log(LogCollector::kQuietConsole);
        ASSERT_NE(nullptr, Make(Program(body)));
        ASSERT_EQ(1u, Parameters().GetConstantBuffers().size());
        const GpuProgramConstantBuffer& block = Parameters().GetConstantBuffers()[0];
        if (supported)
        {
            ASSERT_EQ(1u, block.structs.size());
            EXPECT_EQ(2, block.structs[0].arraySize);
            EXPECT_TRUE(log.Entries().empty());
            continue;
        }
        EXPECT_TRUE(block.structs.empty());
        ASSERT_FALSE(log.Entries().empty());
        EXPECT_EQ("GLSL: ignoring struct parameter 'kestu_Instances[0].kestu_Tint'.", log.Entries()[0].message);
    }
    SetInstancingCaps(saved);
}

TEST_F(GlslParamsGLES, TheUniformCacheUploadsOnlyChangesAndConvertsInts)
{
    GlslGpuProgramGLES* program = Make(Program("uniform vec4 _Tint;\nuniform int _Count;\nvoid main() { gl_Position = _Tint * float(_Count); }"));
    ASSERT_NE(nullptr, program);
    const GLuint gl = GLProgram(*program);
    glestest::GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glUniform4fv>("glUniform4fv");
    recorder.Wrap<&ApiGLES::glUniform1iv>("glUniform1iv");
    // Zeros are uploaded the first time: the cache starts as NaN.
    ShaderPropertySheet sheet;
    sheet.SetVector(FastPropertyName("_Tint"), Vector4f(0, 0, 0, 0));
    sheet.SetFloat(FastPropertyName("_Count"), 2.7f);
    BindProgram(program, sheet);
    Device().DrawNullGeometry(kPrimitivePoints, 1, 1);
    EXPECT_EQ(1, recorder.Count("glUniform4fv("));
    EXPECT_EQ(1, recorder.Count("glUniform1iv("));
    GLint count = 0;
    glGetUniformiv(gl, glGetUniformLocation(gl, "_Count"), &count);
    EXPECT_EQ(2, count);

    // The same values again: nothing goes out; a changed tint does.
    BindProgram(program, sheet);
    Device().DrawNullGeometry(kPrimitivePoints, 1, 1);
    EXPECT_EQ(1, recorder.Count("glUniform4fv("));
    ShaderPropertySheet changed;
    changed.SetVector(FastPropertyName("_Tint"), Vector4f(1, 0, 0, 0));
    Device().SetShaderPropertiesCopied(changed);
    Device().DrawNullGeometry(kPrimitivePoints, 1, 1);
    EXPECT_EQ(2, recorder.Count("glUniform4fv("));
    EXPECT_EQ(1, recorder.Count("glUniform1iv("));
    glGetError();
}

// A draw's values that end where the program's are (a pass applying the material's value, then a
// draw setting its own back) send nothing; an array of 17 floats and more the same.
TEST_F(GlslParamsGLES, AValueSetAndSetBackBeforeTheDrawIsNotSentAgain)
{
    GlslGpuProgramGLES* program = Make(Program("uniform vec4 _Flip;\nuniform vec4 _Rows[5];\nvoid main() { gl_Position = _Flip + _Rows[4]; }"));
    ASSERT_NE(nullptr, program);
    const GLuint gl = GLProgram(*program);
    glestest::GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glUniform4fv>("glUniform4fv");
    const FastPropertyName flip("_Flip"), rows("_Rows");
    const auto fill = [&](ShaderPropertySheet& sheet, float x, float row) {
        sheet.SetVector(flip, Vector4f(x, 1, 0, 0));
        const Vector4f values[5] = {Vector4f(row, 0, 0, 0), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, row)};
        sheet.SetArrayProperty(rows, kShaderPropertyVector, values, 5);
    };
    ShaderPropertySheet material, drawn;
    fill(material, 1, 1);
    fill(drawn, -1, 2);
    BindProgram(program, material);
    Device().SetShaderPropertiesCopied(drawn);
    Device().DrawNullGeometry(kPrimitivePoints, 1, 1);
    const int sent = recorder.Count("glUniform4fv(");
    EXPECT_EQ(2, sent) << "both values go out once";

    struct Case
    {
        const char* what;
        bool again;
        int more;
    } const cases[] = {
        {"the pass's values, then the draw's again", true, 0},
        {"the pass's values alone", false, 2},
        {"the draw's values after the pass's", true, 2},
    };
    int expected = sent;
    for (const Case& c : cases)
    {
        BindProgram(program, material);
        if (c.again)
            Device().SetShaderPropertiesCopied(drawn);
        Device().DrawNullGeometry(kPrimitivePoints, 1, 1);
        expected += c.more;
        EXPECT_EQ(expected, recorder.Count("glUniform4fv(")) << c.what;
        GLfloat value[4] = {};
        glGetUniformfv(gl, glGetUniformLocation(gl, "_Flip"), value);
        EXPECT_EQ(c.again ? -1.0f : 1.0f, value[0]) << c.what;
        glGetUniformfv(gl, glGetUniformLocation(gl, "_Rows[4]"), value);
        EXPECT_EQ(c.again ? 2.0f : 1.0f, value[3]) << c.what;
    }
    glGetError();
}

TEST_F(GlslProgramGLES, NamesLabelTheProgramAndBindingMakesItsStagesActive)
{
    GlslGpuProgramGLES* program = Make(Program("in vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }"));
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(GetGraphicsCaps().gles.hasDebugLabel);
    Device().SetGpuProgramName(program, "Test/Named");
    char label[32] = {};
    GLsizei length = 0;
    gGL->GetObjectLabel(kLabelProgram, GLProgram(*program), sizeof(label), &length, label);
    EXPECT_STREQ("Test/Named", label);

    BindProgram(program, ShaderPropertySheet());
    EXPECT_TRUE(Device().IsShaderActive(kShaderVertex));
    EXPECT_TRUE(Device().IsShaderActive(kShaderFragment));
    EXPECT_FALSE(Device().IsShaderActive(kShaderGeometry));
    EXPECT_EQ(program, Device().GetBoundProgram());
}

TEST_F(GlslProgramGLES, DriverQuirksPatchTheStagesAndAFailedLinkRetriesWithoutHighPrecision)
{
    // A driver without high precision in fragment shaders, an NVIDIA GPU without vertex textures,
    // and dynamic indexing in fragment shaders.
    GetGraphicsCaps().gles.hasFragmentHighPrecision = false;
    GetGraphicsCaps().gles.isNVIDIA = true;
    GetGraphicsCaps().gles.hasVertexTextures = false;
    GetGraphicsCaps().hasFragmentDynamicIndexing = true;
    const std::string vertex =
        "#extension GL_OES_EGL_image_external : enable\n"
        "in vec4 in_POSITION0;\n"
        "void main() { gl_Position = in_POSITION0; }";
    const std::string fragment =
        "#ifdef FRAGMENT\n"
        "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"
        "precision highp float;\n"
        "#else\n"
        "precision mediump float;\n"
        "#endif\n"
        "#define KESTU_DYNAMIC_INDEX_ES2 0\n"
        "out vec4 result;\n"
        "void main() { result = vec4(float(KESTU_DYNAMIC_INDEX_ES2)); }\n"
        "#endif\n";

    // The texts the driver is given, and a first link the driver refuses.
    std::vector<std::string> sources;
    const auto shaderSource = gGL->glShaderSource;
    const auto getProgramiv = gGL->glGetProgramiv;
    bool refused = false;
    glestest::GLESCallRecorder recorder(*gGL);
    recorder.Script<&ApiGLES::glShaderSource>("glShaderSource", [&](GLuint shader, GLsizei count, const GLchar* const* text, const GLint* lengths) {
        sources.push_back(text[0]);
        shaderSource(shader, count, text, lengths);
    });
    recorder.Script<&ApiGLES::glGetProgramiv>("glGetProgramiv", [&](GLuint program, GLenum name, GLint* value) {
        getProgramiv(program, name, value);
        if (name == GL_LINK_STATUS && !refused)
        {
            refused = true;
            *value = GL_FALSE;
        }
    });
    LogCollector log(LogCollector::kQuietConsole);
    filetest::ConsoleCapture console;
    GlslGpuProgramGLES* program = Make(Program(vertex, fragment), "Test/Quirks");
    ASSERT_NE(nullptr, program);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(std::string::npos, console.Text().find("Note: Creation of internal variant"));

    // Two runs of vertex then fragment.
    ASSERT_EQ(4u, sources.size());
    const std::string retried = "#if 1" + std::string(28, ' ') + "\nprecision highp float;";
    for (size_t run = 0; run < 2; ++run)
    {
        const std::string& vertexText = sources[run * 2];
        const std::string& fragmentText = sources[run * 2 + 1];
        // The directive's line is left empty (after the common text's line feed and the block's);
        // its line feed stays.
        EXPECT_EQ(std::string::npos, vertexText.find("GL_OES_EGL_image_external")) << vertexText;
        EXPECT_NE(std::string::npos, vertexText.find("#version 300 es\n\n\nin vec4 in_POSITION0;")) << vertexText;
        EXPECT_NE(std::string::npos, fragmentText.find("#define KESTU_DYNAMIC_INDEX_ES2 1\n")) << fragmentText;
        EXPECT_EQ(run == 1, fragmentText.find(retried) != std::string::npos) << fragmentText;
        EXPECT_EQ(run == 0, fragmentText.find("#ifdef GL_FRAGMENT_PRECISION_HIGH") != std::string::npos) << fragmentText;
    }
    // Both patches overwrite in place.
    EXPECT_EQ(sources[1].size(), sources[3].size());
}

TEST_F(GlslProgramGLES, ALinkFailureIsFinalWhenTheDriverHasHighPrecision)
{
    GetGraphicsCaps().gles.hasFragmentHighPrecision = true;
    const auto getProgramiv = gGL->glGetProgramiv;
    glestest::GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glLinkProgram>("glLinkProgram");
    recorder.Script<&ApiGLES::glGetProgramiv>("glGetProgramiv", [&](GLuint program, GLenum name, GLint* value) {
        getProgramiv(program, name, value);
        if (name == GL_LINK_STATUS)
            *value = GL_FALSE;
    });
    LogCollector log(LogCollector::kQuietConsole);
    filetest::ConsoleCapture console;
    GlslGpuProgramGLES* program = Make(Program("void main() { gl_Position = vec4(0.0); }"), "Test/Refused");
    ASSERT_NE(nullptr, program);
    EXPECT_FALSE(program->IsSupported());
    EXPECT_EQ(1, recorder.Count("glLinkProgram("));
    EXPECT_NE(std::string::npos, console.Text().find("Note: Creation of internal variant of shader 'Test/Refused' failed.\n"));
}
