// The software GPU's shader runner: every stage of the engine's own Metal texts compiles; what
// expressions, statements, helper functions and constant-buffer layouts compute, against values
// worked out by hand; what it refuses; and lanes running side by side as one at a time does.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Kits/Metal/Metal.h"
#include "Kits/Metal/MetalShading.h"

namespace
{
using kits::metal::shading::Bindings;
using kits::metal::shading::SampledTexture;
using kits::metal::shading::Compile;
using kits::metal::shading::Function;

std::vector<std::string> MetalTexts(const std::string& folder)
{
    std::vector<std::string> paths;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (const dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name.size() > 6 && name.compare(name.size() - 6, 6, ".metal") == 0)
                paths.push_back(folder + "/" + name);
        }
        closedir(dir);
    }
    return paths;
}

std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(MetalShading, EveryStageOfTheEnginesMetalTextsCompiles)
{
    std::vector<std::string> paths = MetalTexts(KESTU_SHADER_SOURCES_DIR);
    const std::vector<std::string> video = MetalTexts(std::string(KESTU_SHADER_SOURCES_DIR) + "/VideoDecode");
    paths.insert(paths.end(), video.begin(), video.end());
    ASSERT_GT(paths.size(), 30u);
    for (const std::string& path : paths)
    {
        const std::string text = ReadText(path);
        // The builder keeps each stage's block and its keyword defines.
        for (const char* stage : {"VERTEX", "FRAGMENT"})
            for (const char* keywords : {"", "#define KESTU_UI_ALPHACLIP 1\n"})
            {
                std::string failure;
                EXPECT_NE(nullptr, Compile(std::string("#define ") + stage + " 1\n" + keywords + text, "xlatMtlMain", failure)) << path << " " << stage << ": " << failure;
            }
    }
}

// Runs a fragment function of no inputs and answers its colour.
std::array<float, 4> FragmentColour(const std::string& body, const std::string& before = "", const Bindings& bindings = Bindings())
{
    const std::string source = "#include <metal_stdlib>\nusing namespace metal;\n" + before + "\nfragment float4 probe()\n{\n" + body + "\n}\n";
    std::string failure;
    const std::shared_ptr<const Function> function = Compile(source, "probe", failure);
    EXPECT_NE(nullptr, function) << failure << "\n" << source;
    if (function == nullptr)
        return {NAN, NAN, NAN, NAN};
    std::vector<float> registers = function->InitialRegisters();
    EXPECT_TRUE(function->Run(registers.data(), bindings));
    std::array<float, 4> colour;
    std::memcpy(colour.data(), registers.data() + function->Outputs()[0].reg, sizeof(colour));
    return colour;
}

TEST(MetalShading, ExpressionsAndStatementsComputeAsTheLanguageSays)
{
    struct Case
    {
        const char* name;
        std::string before, body;
        std::array<float, 4> expected;
    };
    const Case cases[] = {
        {"swizzles and constructors", "", "float4 v = float4(1, 2, 3, 4); return float4(v.wz, v.x, 7);", {4, 3, 1, 7}},
        {"assigned swizzle", "", "float4 v = float4(0.0); v.zx = float2(5, 6); v.y += 2; return v;", {6, 2, 5, 0}},
        {"scalar broadcast and precedence", "", "float3 v = 2 + float3(1, 2, 3) * 3 - 1; return float4(v / 2, -v.x);", {2, 3.5f, 5, -4}},
        // Columns (1, 2), (3, 4) times (5, 6): (1 * 5 + 3 * 6, 2 * 5 + 4 * 6); the vector times the
        // matrix: (5 * 1 + 6 * 2, 5 * 3 + 6 * 4).
        {"matrix products", "", "float2x2 m = float2x2(float2(1, 2), float2(3, 4)); return float4(m * float2(5, 6), float2(5, 6) * m);", {23, 34, 17, 39}},
        {"matrix column and scale", "", "float3x3 m = float3x3(2.0); m[1] = float3(7, 8, 9); return float4((m * 0.5)[1], m[0][0]);", {3.5f, 4, 4.5f, 2}},
        {"builtins", "", "return float4(clamp(1.5, 0.0, 1.0), mix(2.0, 4.0, 0.25), max(float2(1, 5), 3.0));", {1, 2.5f, 3, 5}},
        {"more builtins", "", "return float4(dot(float3(1, 2, 3), float3(4, 5, 6)), length(float2(3, 4)), fract(2.75), step(0.5, 0.25));", {32, 5, 0.75f, 0}},
        {"normalize, abs, pow, saturate", "", "return float4(normalize(float2(0, 5)), abs(-2.0) * pow(2.0, 3.0), saturate(-1.0));", {0, 1, 16, 0}},
        {"comparison, select and the conditional", "", "float a = 3; bool b = a > 2 && !(a == 4); return float4(b ? 1.0 : 0.0, select(5.0, 6.0, a < 1), a != 3 || false, 1);", {1, 5, 0, 1}},
        {"if and else", "", "float x = 0; if (x < 1) { x = 10; } else x = 20; if (x > 15) x = 30; else { x += 1; } return float4(x);", {11, 11, 11, 11}},
        {"loops with break and continue", "", "int total = 0; for (int i = 0; i < 10; ++i) { if (i == 2) continue; if (i > 4) break; total += i; } return float4(float(total));",
         {8, 8, 8, 8}},
        {"integer division and conversion", "", "int a = 7 / 2; uint b = uint(5.9); float c = float(-7 % 3); return float4(a, b, c, int(-2.7));", {3, 5, -1, -2}},
        {"helper functions", "static float Twice(float v) { return v * 2; }\nstatic float3 Mixed(float3 a, float t) { if (t > 1) return a; return a * t; }",
         "return float4(Mixed(float3(1, 2, 3), Twice(0.25)), Twice(Twice(1.5)));", {0.5f, 1, 1.5f, 6}},
        {"macros and conditionals", "#define SCALE 3\n#if defined(SCALE) && SCALE == 3\n#define ON 1\n#else\n#error not read\n#endif",
         "#ifdef ON\nreturn float4(SCALE);\n#else\nreturn float4(0.0);\n#endif", {3, 3, 3, 3}},
        {"half suffixes and casts", "", "half4 h = half4(0.5h, 1.0h, (half)2, 0.25f); return float4(h);", {0.5f, 1, 2, 0.25f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::array<float, 4> colour = FragmentColour(c.body, c.before);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(c.expected[i], colour[i], 1e-5f) << i;
    }
}

TEST(MetalShading, ConstantBuffersAreReadAsMetalLaysTheirMembersOut)
{
    // float at 0, float3 at 16 (a float3 takes 16 bytes, aligned to 16), half2 at 32, float4x4 at
    // 48, an array of 3 float2 at 112 (8 apart), bool at 136.
    const std::string before = "struct Globals { float a; float3 b; half2 c; float4x4 m; float2 list[3]; bool flag; };";
    uint8_t bytes[144] = {};
    const float a = 1.5f, b[3] = {2, 3, 4}, m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}, list[6] = {0, 0, 0, 0, 7, 8};
    const uint16_t c[2] = {0x3C00, 0xC000}; // 1 and -2
    std::memcpy(bytes, &a, 4);
    std::memcpy(bytes + 16, b, 12);
    std::memcpy(bytes + 32, c, 4);
    std::memcpy(bytes + 48, m, 64);
    std::memcpy(bytes + 112, list, 24);
    bytes[136] = 1;
    Bindings bindings;
    bindings.buffers[2] = bytes;
    bindings.bufferSizes[2] = sizeof(bytes);
    const std::string read = "constant Globals& g [[buffer(2)]]";
    const auto run = [&](const std::string& body) {
        const std::string source = "#include <metal_stdlib>\nusing namespace metal;\n" + before + "\nfragment float4 probe(" + read + ")\n{\n" + body + "\n}\n";
        std::string failure;
        const std::shared_ptr<const Function> function = Compile(source, "probe", failure);
        EXPECT_NE(nullptr, function) << failure;
        std::array<float, 4> colour{};
        if (function == nullptr)
            return colour;
        std::vector<float> registers = function->InitialRegisters();
        function->Run(registers.data(), bindings);
        std::memcpy(colour.data(), registers.data() + function->Outputs()[0].reg, sizeof(colour));
        return colour;
    };
    EXPECT_EQ((std::array<float, 4>{1.5f, 2, 3, 4}), run("return float4(g.a, g.b);"));
    EXPECT_EQ((std::array<float, 4>{1, -2, 1, 0}), run("return float4(float2(g.c), g.flag ? 1.0 : 0.0, 0);"));
    EXPECT_EQ((std::array<float, 4>{11, 22, 33, 1}), run("return g.m * float4(1, 2, 3, 1);"));
    // A variable index; an index past the array reads zeroes.
    EXPECT_EQ((std::array<float, 4>{7, 8, 0, 0}), run("int i = 2; return float4(g.list[i], g.list[i + 5]);"));
}

TEST(MetalShading, WhatTheRunnerDoesNotReadIsNamed)
{
    struct Case
    {
        std::string source;
        const char* reason;
    };
    const Case cases[] = {
        {"fragment float4 probe(texture3d<float> t [[texture(0)]]) { return float4(1); }", "the type 'texture3d'"},
        {"fragment float4 probe() { float4 v = float4(1); return v.q; }", "the swizzle q"},
        {"fragment float4 probe() { return unknown(1); }", "the function unknown"},
        {"#define F(x) x\nfragment float4 probe() { return float4(1); }", "a macro with parameters"},
        {"fragment float4 probe() { return float4(1, 2); }", "too few components"},
    };
    for (const Case& c : cases)
    {
        std::string failure;
        EXPECT_EQ(nullptr, Compile(c.source, "probe", failure)) << c.source;
        EXPECT_NE(std::string::npos, failure.find(c.reason)) << failure;
    }
    std::string failure;
    EXPECT_EQ(nullptr, Compile("fragment float4 probe() { return float4(1); }", "absent", failure));
    EXPECT_NE(std::string::npos, failure.find("no function absent")) << failure;
}

TEST(MetalShading, ALoopThatDoesNotEndDiscardsItsFragment)
{
    std::string failure;
    const std::shared_ptr<const Function> function = Compile("fragment float4 probe() { float x = 0; for (;;) { x += 1; } return float4(x); }", "probe", failure);
    ASSERT_NE(nullptr, function) << failure;
    std::vector<float> registers = function->InitialRegisters();
    EXPECT_FALSE(function->Run(registers.data(), Bindings()));
}

TEST(MetalShading, LanesSideBySideComputeWhatOneAtATimeDoes)
{
    const std::string source = "struct In { float4 position [[position]]; float2 uv; };\n"
                               "fragment float4 probe(In in [[stage_in]]) { float2 d = in.uv * 2 - 1; return float4(d, dot(d, d), in.uv.x); }\n";
    std::string failure;
    const std::shared_ptr<const Function> function = Compile(source, "probe", failure);
    ASSERT_NE(nullptr, function) << failure;
    ASSERT_FALSE(function->Branches());
    const int32_t lanes = 8, count = 5;
    const std::vector<float>& initial = function->InitialRegisters();
    std::vector<float> wide(initial.size() * lanes);
    for (size_t g = 0; g < initial.size(); ++g)
        for (int32_t l = 0; l < lanes; ++l)
            wide[g * lanes + size_t(l)] = initial[g];
    const kits::metal::shading::Slot* uv = nullptr;
    for (const kits::metal::shading::Slot& input : function->Inputs())
        if (input.name == "uv")
            uv = &input;
    ASSERT_NE(nullptr, uv);
    EXPECT_EQ(2, uv->components);
    for (int32_t l = 0; l < count; ++l)
    {
        wide[size_t(uv->reg) * lanes + size_t(l)] = 0.1f * float(l);
        wide[size_t(uv->reg + 1) * lanes + size_t(l)] = 1.0f - 0.2f * float(l);
    }
    bool kept[lanes];
    function->RunLanes(wide.data(), lanes, count, Bindings(), nullptr, nullptr, kept);
    const int32_t out = function->Outputs()[0].reg;
    for (int32_t l = 0; l < count; ++l)
    {
        std::vector<float> one = initial;
        one[size_t(uv->reg)] = 0.1f * float(l);
        one[size_t(uv->reg + 1)] = 1.0f - 0.2f * float(l);
        ASSERT_TRUE(function->Run(one.data(), Bindings()));
        EXPECT_TRUE(kept[l]);
        for (int32_t c = 0; c < 4; ++c)
            EXPECT_EQ(one[size_t(out + c)], wide[size_t(out + c) * lanes + size_t(l)]) << l << " " << c;
    }
}
} // namespace

// A shadow map's comparison: 1 where the reference lies at or before the stored depth, as the
// OpenGL ES device's shadow samplers compare (less or equal).
TEST(MetalShading, ADepthTextureComparesItsDepthWithTheReference)
{
    const std::string source = "#include <metal_stdlib>\nusing namespace metal;\n"
                               "fragment float4 probe(depth2d<float> map [[texture(0)]], sampler s [[sampler(0)]])\n"
                               "{ return float4(map.sample_compare(s, float2(0.5), 0.25), map.sample_compare(s, float2(0.5), 0.5),\n"
                               "                map.sample_compare(s, float2(0.5), 0.75), 1); }\n";
    std::string failure;
    const std::shared_ptr<const Function> function = Compile(source, "probe", failure);
    ASSERT_NE(nullptr, function) << failure;
    const float depth = 0.5f;
    Bindings bindings;
    SampledTexture& map = bindings.textures[0];
    map.pixelFormat = MTLPixelFormatDepth32Float;
    map.pixelBytes = 4;
    map.levelCount = 1;
    map.levels[0].bytes = reinterpret_cast<const uint8_t*>(&depth);
    map.levels[0].width = map.levels[0].height = 1;
    map.levels[0].rowBytes = 4;
    std::vector<float> registers = function->InitialRegisters();
    ASSERT_TRUE(function->Run(registers.data(), bindings));
    std::array<float, 4> colour;
    std::memcpy(colour.data(), registers.data() + function->Outputs()[0].reg, sizeof(colour));
    EXPECT_EQ((std::array<float, 4>{1, 1, 0, 1}), colour);
}
