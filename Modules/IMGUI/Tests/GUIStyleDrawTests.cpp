// What a style does with content, on a text module that answers every request with a text 7
// units wide per character and 18 tall: the state drawn for a control's flags, where image and
// text go, the text request's fields, and the measurements.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUIStyleDraw.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Misc/TextRenderingInterface.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"

using TextRendering::CachedTextMesh;
using TextRendering::Font;

namespace
{
struct TextRequest
{
    std::u16string text;
    Font* font = nullptr;
    int32_t anchor = -1;
    int32_t alignment = -1;
    bool richText = false;
    float wrapWidth = -1.0f;
    float tabSize = 0.0f;
    float pixelScale = 0.0f;
    int32_t size = -1;
    int32_t style = -1;
    int32_t keepFrames = 0;
};

class RecordingTextModule : public TextRendering::ITextRendering
{
public:
    CachedTextMesh* GetTextMeshGenerator(const uint16_t* text, int32_t length, Font* font, int32_t anchor, int32_t alignment, bool richText, bool,
        ColorRGBA32, float wrapWidth, float tabSize, float, float pixelScale, int32_t size, int32_t style, int32_t keepFrames) override
    {
        last.text.assign(reinterpret_cast<const char16_t*>(text), size_t(length));
        last.font = font;
        last.anchor = anchor;
        last.alignment = alignment;
        last.richText = richText;
        last.wrapWidth = wrapWidth;
        last.tabSize = tabSize;
        last.pixelScale = pixelScale;
        last.size = size;
        last.style = style;
        last.keepFrames = keepFrames;
        ++requests;
        mesh.bounds = Rectf(0.0f, 0.0f, 7.0f * float(length), 18.0f);
        return &mesh;
    }
    Vector2f GetCursorPosition(const CachedTextMesh&, const Rectf&, int32_t) override { return Vector2f(); }
    int32_t GetCursorIndexAtPosition(const CachedTextMesh&, const Rectf&, const Vector2f&) override { return 0; }
    void FlushCachedTextMeshes() override {}
    int32_t CountCharactersThatFit(Font*, const uint16_t*, int32_t, int32_t, int32_t, float) override { return 0; }

    TextRequest last;
    int32_t requests = 0;
    CachedTextMesh mesh;
};

const TestModules kStyleTestModules = {.modules = {"IMGUI", "Graphics", "Shaders", "Camera", "Misc"}};

class GUIStyleDraw : public ::testing::Test
{
protected:
    // One module set for both suites of this file: a process registers its classes once, so
    // the drawing suite's graphics classes must be there whichever suite runs first.
    static void SetUpTestSuite() { SetUpTestModules(kStyleTestModules); }
    void SetUp() override
    {
        m_Font = ProduceObject<Font>();
        m_Font->Reset();
        m_Font->SetFontSize(16);
        m_Font->SetLineSpacing(18.0f);
        m_Style.m_Font.SetInstanceID(m_Font->GetInstanceID());
        m_Context.text = &m_Text;
    }
    void TearDown() override { DestroySingleObject(m_Font); }

    GUIContent Text(const char* text)
    {
        GUIContent content;
        content.m_Text.Assign(text, std::char_traits<char>::length(text));
        return content;
    }

    Font* m_Font = nullptr;
    GUIStyle m_Style;
    RecordingTextModule m_Text;
    GUIMeasureContext m_Context;
};

// A background for a state: any non-zero reference counts.
void GiveBackground(GUIStyleState& state, int32_t id)
{
    state.m_Background.SetInstanceID(id);
}
}

TEST_F(GUIStyleDraw, TheStateDrawnFollowsTheControlsFlags)
{
    GUIStyle withHover;
    GiveBackground(withHover.m_Hover, 2);
    GiveBackground(withHover.m_Active, 3);
    GUIStyle withFocus = withHover;
    GiveBackground(withFocus.m_Focused, 4);
    GUIStyle withOn = withHover;
    GiveBackground(withOn.m_OnNormal, 5);
    GiveBackground(withOn.m_OnHover, 6);

    const struct
    {
        const GUIStyle* style;
        GUIStyleDrawFlags flags;
        bool enabled;
        const GUIStyleState* expected;
        const char* why;
    } cases[] = {
        {&withHover, {true, true, false, false}, false, &withHover.m_Normal, "disabled draws normal"},
        {&withHover, {true, false, false, false}, true, &withHover.m_Hover, "hover"},
        {&withHover, {true, true, false, false}, true, &withHover.m_Active, "hover and active"},
        {&withHover, {false, true, false, false}, true, &withHover.m_Normal, "active without hover"},
        {&withHover, {false, false, false, true}, true, &withHover.m_Hover, "focus without a focused background takes hover"},
        {&withFocus, {false, false, false, true}, true, &withFocus.m_Focused, "focus"},
        {&withHover, {true, false, true, false}, true, &withHover.m_Normal, "on without on-state backgrounds"},
        {&withOn, {true, false, true, false}, true, &withOn.m_OnHover, "on and hover"},
        {&withOn, {false, false, true, false}, true, &withOn.m_OnNormal, "on"},
        {&withOn, {true, false, true, false}, false, &withOn.m_OnNormal, "on, disabled"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, &ChooseGUIStyleState(*c.style, c.flags, c.enabled)) << c.why;
}

TEST_F(GUIStyleDraw, ImageAndTextArePlacedByPositionAndAlignment)
{
    const Rectf content(0, 0, 120, 32);
    // s = min(32 / 64, (120 - 100) / 64) = 0.3125 -> floor(64 * 0.3125 + 0.5) = 20.
    GUIContentPlacement placed = LayoutGUIContent(m_Style, content, Vector2f(64, 64), Vector2f(100, 18));
    EXPECT_EQ(Rectf(0, 0, 20, 20), placed.image);
    EXPECT_EQ(Rectf(21, 1, 100, 18), placed.text) << "one unit right of the image, centred in the block's height of 20";

    // Middle centre: the 120 x 18 block sits in a 200 x 50 rect at ((200 - 120) / 2, (50 - 18) / 2).
    m_Style.m_ImagePosition = 3;
    m_Style.m_Alignment = 4;
    placed = LayoutGUIContent(m_Style, Rectf(10, 20, 200, 50), Vector2f(), Vector2f(120, 18));
    EXPECT_EQ(Rectf(50, 36, 120, 18), placed.text);
    // Out of range: the origin plus the offset.
    m_Style.m_Alignment = 12;
    m_Style.m_ContentOffset = Vector2f(3, 4);
    placed = LayoutGUIContent(m_Style, Rectf(10, 20, 200, 50), Vector2f(), Vector2f(120, 18));
    EXPECT_EQ(Rectf(13, 24, 120, 18), placed.text);
    // An image of no size counts as none.
    m_Style.m_ImagePosition = 0;
    m_Style.m_Alignment = 0;
    m_Style.m_ContentOffset = Vector2f();
    placed = LayoutGUIContent(m_Style, content, Vector2f(0, 64), Vector2f(100, 18));
    EXPECT_EQ(0.0f, placed.text.x);
}

TEST_F(GUIStyleDraw, TheTextRequestCarriesTheStylesSettings)
{
    m_Style.m_Alignment = 5;
    m_Style.m_RichText = false;
    m_Style.m_FontSize = 20;
    m_Style.m_FontStyle = 2;
    m_Style.m_WordWrap = true;
    m_Style.m_Padding = RectOffset{4, 6, 0, 0};
    const GUIContent content = Text("Ab");
    ASSERT_NE(nullptr, GenerateGUIStyleText(m_Style, content, Rectf(0, 0, 100.3f, 40), ColorRGBA32(), Vector2f(), 2.0f, &m_Text));
    EXPECT_EQ(u"Ab", m_Text.last.text);
    EXPECT_EQ(m_Font, m_Text.last.font);
    EXPECT_EQ(5, m_Text.last.anchor);
    EXPECT_EQ(3, m_Text.last.alignment);
    EXPECT_FALSE(m_Text.last.richText);
    EXPECT_EQ(16.0f, m_Text.last.tabSize);
    EXPECT_EQ(5, m_Text.last.keepFrames);
    EXPECT_EQ(2.0f, m_Text.last.pixelScale);
    EXPECT_EQ(20, m_Text.last.size);
    EXPECT_EQ(2, m_Text.last.style);
    // 100.3 - 10 padded, rounded up to 1/128.
    EXPECT_FLOAT_EQ(std::ceil(90.3f * 128.0f) / 128.0f, m_Text.last.wrapWidth);

    // Less the scaled image beside the text: min(40 / 64, 90.3 / 64) = 0.625 -> 40.
    EXPECT_FLOAT_EQ(std::ceil(90.3f * 128.0f) / 128.0f - 40.0f, GUIStyleWrapWidth(m_Style, Rectf(0, 0, 100.3f, 40), Vector2f(64, 64), Vector2f()));
    m_Style.m_WordWrap = false;
    EXPECT_EQ(0.0f, GUIStyleWrapWidth(m_Style, Rectf(0, 0, 100.3f, 40), Vector2f(64, 64), Vector2f()));

    // Image-only styles and empty texts ask for nothing; neither does a missing text module.
    m_Style.m_ImagePosition = 2;
    EXPECT_EQ(nullptr, GenerateGUIStyleText(m_Style, content, Rectf(0, 0, 100, 40), ColorRGBA32(), Vector2f(), 1.0f, &m_Text));
    m_Style.m_ImagePosition = 0;
    EXPECT_EQ(nullptr, GenerateGUIStyleText(m_Style, Text(""), Rectf(0, 0, 100, 40), ColorRGBA32(), Vector2f(), 1.0f, &m_Text));
    EXPECT_EQ(nullptr, GenerateGUIStyleText(m_Style, content, Rectf(0, 0, 100, 40), ColorRGBA32(), Vector2f(), 1.0f, nullptr));
    EXPECT_EQ(1, m_Text.requests);
}

TEST_F(GUIStyleDraw, MeasurementsAddThePadding)
{
    m_Style.m_Padding = RectOffset{2, 3, 4, 5};
    EXPECT_EQ(Vector2f(14 + 5, 18 + 9), GUIStyleCalcSize(m_Style, Text("Ab"), m_Context));
    EXPECT_EQ(0.0f, m_Text.last.wrapWidth) << "measured without wrapping";
    // No content: one line high.
    EXPECT_EQ(Vector2f(5, 18 + 9), GUIStyleCalcSize(m_Style, Text(""), m_Context));
    m_Style.m_FixedWidth = 50;
    m_Style.m_FixedHeight = 60;
    EXPECT_EQ(Vector2f(50, 60), GUIStyleCalcSize(m_Style, Text("Ab"), m_Context));
    EXPECT_EQ(60.0f, GUIStyleCalcHeight(m_Style, Text("Ab"), 10, m_Context));
    m_Style.m_FixedWidth = 0;
    m_Style.m_FixedHeight = 0;
    EXPECT_EQ(18.0f + 9.0f, GUIStyleCalcHeight(m_Style, Text("Ab"), 100, m_Context));

    // Word wrap caps the minimum width at 32.
    const GUIContent longText = Text("abcdefghij");
    EXPECT_EQ(Vector2f(70 + 5, 70 + 5), GUIStyleCalcMinMaxWidth(m_Style, longText, m_Context));
    m_Style.m_WordWrap = true;
    EXPECT_EQ(Vector2f(32 + 5, 70 + 5), GUIStyleCalcMinMaxWidth(m_Style, longText, m_Context));

    // Without a text module text measures 0.
    GUIMeasureContext none;
    EXPECT_EQ(Vector2f(), GUIStyleCalcMinMaxWidth(m_Style, longText, none));
    EXPECT_EQ(Vector2f(5, 9), GUIStyleCalcSize(m_Style, longText, none));
}

TEST_F(GUIStyleDraw, LineHeightScalesWithTheSizeUpTo500)
{
    const struct
    {
        int32_t size;
        float expected;
    } cases[] = {{0, 18.0f}, {32, 36.0f}, {500, 18.0f * 500 / 16}, {800, 18.0f * 500 / 16}};
    for (const auto& c : cases)
    {
        m_Style.m_FontSize = c.size;
        EXPECT_FLOAT_EQ(c.expected, GUIStyleGetLineHeight(m_Style)) << c.size;
    }
}

namespace
{
int32_t s_Breaks = 0;
void CountBreak(int32_t)
{
    ++s_Breaks;
}

// A style drawn on the recorder's dynamic geometry buffer, for a GUI state of its own.
class GUIStyleDrawing : public GUIStyleDraw
{
protected:
    static void SetUpTestSuite() { SetUpTestModules(kStyleTestModules); }
    void SetUp() override
    {
        GUIStyleDraw::SetUp();
        SetGfxDevice(&m_Device);
        // Texture values reach property sheets through the texture class's query.
        Texture::InitializeClass();
        CreateGlobalShaderPassContext();
        StaticVertexFormat::ResolveAll();
        m_Device.EnableDynamicVBO();
        m_Texture = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
        ASSERT_TRUE(m_Texture->InitTexture(4, 4, kTexFormatRGBA32));
        m_Style.m_Normal.m_Background.SetInstanceID(m_Texture->GetInstanceID());
        m_Style.m_Border = RectOffset{1, 1, 1, 1};
    }
    void TearDown() override
    {
        DestroySingleObject(m_Texture);
        DestroyGlobalShaderPassContext();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        GUIStyleDraw::TearDown();
    }
    void BeginEvent(int64_t type, Vector2f pointer)
    {
        InputEvent& event = m_State.GetCurrentEvent();
        event.type = type;
        event.mousePosition = pointer;
        m_State.m_CanvasGUIState.m_GUIClipState.BeginOnGUI(event);
    }
    static std::string Shown(const UTF16String* text)
    {
        return text != nullptr ? std::string(text->GetText(), text->GetText() + text->GetLength()) : std::string("(none)");
    }

    GfxDeviceRecorder m_Device;
    Texture2D* m_Texture = nullptr;
    GUIGlobalState m_Global;
    GUIState m_State{m_Global, 0};
};
}

TEST_F(GUIStyleDrawing, OnlyARepaintDrawsAndTheBackgroundIsNineSliced)
{
    BeginEvent(InputEvent::kLayout, Vector2f());
    DrawGUIStyle(m_Style, m_State, Rectf(10, 10, 100, 40), GUIContent(), GUIStyleDrawFlags(), &m_Text);
    EXPECT_EQ(0u, m_Device.CountCalls("DynamicVBO.GetChunk"));
    BeginEvent(InputEvent::kRepaint, Vector2f());
    DrawGUIStyle(m_Style, m_State, Rectf(10, 10, 100, 40), GUIContent(), GUIStyleDrawFlags(), &m_Text);
    const auto& lines = m_Device.GetLines();
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "DynamicVBO.GetChunk(24, 16, 2, 54, 0)")) << testing::PrintToString(lines);
}

TEST_F(GUIStyleDrawing, TooltipsFollowTheHotControlThePointerAndKeyboardFocus)
{
    GUIContent content = Text("");
    content.m_Tooltip.Assign("tip", 3);
    const Rectf rect(10, 10, 100, 40);
    const struct
    {
        int32_t hot;
        int32_t keyboard;
        Vector2f pointer;
        const char* mouse;
        const char* keys;
        int32_t mouseUsed;
    } cases[] = {
        {0, 0, {500, 500}, "(none)", "(none)", 0},
        {7, 0, {500, 500}, "tip", "(none)", 0},
        {0, 7, {500, 500}, "(none)", "tip", 0},
        {3, 0, {20, 20}, "tip", "(none)", 1},
        {0, 0, {110, 20}, "(none)", "(none)", 0}, // the right edge is outside
    };
    for (const auto& c : cases)
    {
        KESTU_DELETE(m_State.m_MouseTooltip, MemLabelIdentifier::EditorGui);
        KESTU_DELETE(m_State.m_KeyboardTooltip, MemLabelIdentifier::EditorGui);
        m_State.m_MouseTooltip = m_State.m_KeyboardTooltip = nullptr;
        m_State.m_CanvasGUIState.m_IsMouseUsed = 0;
        m_Global.m_HotControl = c.hot;
        m_State.m_KeyboardControl = c.keyboard;
        BeginEvent(InputEvent::kRepaint, c.pointer);
        DrawGUIStyleWithControlID(m_Style, m_State, rect, content, 7, false, &m_Text);
        EXPECT_EQ(c.mouse, Shown(m_State.m_MouseTooltip)) << c.hot << " " << c.keyboard;
        EXPECT_EQ(c.keys, Shown(m_State.m_KeyboardTooltip)) << c.hot << " " << c.keyboard;
        EXPECT_EQ(c.mouseUsed, m_State.m_CanvasGUIState.m_IsMouseUsed);
    }
}

TEST_F(GUIStyleDrawing, TheClipTextureIsLitInsideABorderOfZeros)
{
    // Made afresh: the global sheet of this test is a new one.
    DestroySingleObject(GetGUIClipTexture());
    Texture2D* clip = GetGUIClipTexture();
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(clip, GetGUIClipTexture());
    EXPECT_STREQ("KestuGUIClip", clip->GetName());
    EXPECT_EQ(16, clip->GetDataWidth());
    EXPECT_EQ(kTexFormatAlpha8, clip->GetTextureFormat());
    EXPECT_EQ(0, clip->GetFilterMode());
    EXPECT_EQ(1, clip->GetWrapModeU());
    ColorRGBA32 texels[16 * 16];
    ASSERT_TRUE(clip->GetPixels32(0, texels, 16 * 16));
    for (const auto& texel : {std::pair<int, int>{0, 0}, {15, 7}, {7, 0}, {1, 1}, {14, 14}, {8, 8}})
    {
        const bool border = texel.first == 0 || texel.second == 0 || texel.first == 15 || texel.second == 15;
        EXPECT_EQ(border ? 0 : 255, texels[texel.second * 16 + texel.first].a) << texel.first << ", " << texel.second;
    }
    ShaderPropertySheet* globals = GetGlobalShaderPropertySheet();
    ASSERT_NE(nullptr, globals);
    EXPECT_NE(TextureID(), globals->FindTextureID(FastPropertyName("_GUIClipTexture")));
    DestroySingleObject(clip);
}

TEST_F(GUIStyleDrawing, LocalPositionsReachTheLitSquareOfTheClipTextureThroughThePushedClip)
{
    BeginEvent(InputEvent::kRepaint, Vector2f());
    GUIClipState& clip = m_State.m_CanvasGUIState.m_GUIClipState;
    clip.Push(m_State.GetCurrentEvent(), Rectf(20, 10, 30, 40), Vector2f(), Vector2f(), false);
    clip.SetClipMatrix(clip.GetVisibleRect());
    const Matrix4x4f& m = m_Device.GetBuiltinParamValues().matrices[kGUIClipTextureMatrixSlot];
    const struct
    {
        Vector2f local;
        Vector2f expected;
    } cases[] = {{{0, 0}, {0.0625f, 0.0625f}}, {{30, 40}, {0.9375f, 0.9375f}}, {{-1, 0}, {0.0625f - 0.875f / 30, 0.0625f}}};
    for (const auto& c : cases)
    {
        EXPECT_NEAR(c.expected.x, m[0] * c.local.x + m[4] * c.local.y + m[12], 1e-6);
        EXPECT_NEAR(c.expected.y, m[1] * c.local.x + m[5] * c.local.y + m[13], 1e-6);
    }
    clip.Pop(m_State.GetCurrentEvent());
}

TEST_F(GUIStyleDrawing, AMissingDefaultSkinIsAnErrorThatBreaks)
{
    LogCollector log;
    s_Breaks = 0;
    SetDebugBreakHook(&CountBreak);
    EXPECT_EQ(nullptr, GetDefaultGUISkin());
    SetDebugBreakHook(nullptr);
    EXPECT_EQ(1, s_Breaks);
    EXPECT_EQ((std::vector<std::string>{"Failed to find default skin in editor resources!"}), log.Messages());
}
