#include "Modules/IMGUI/GUIStyleDraw.h"
#include <algorithm>
#include <cmath>
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/TextRenderingInterface.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Utilities/InitCleanup.h"

using TextRendering::CachedTextMesh;
using TextRendering::Font;
using TextRendering::ITextRendering;

namespace
{
enum ImagePosition : int32_t
{
    kImageLeft = 0,
    kImageAbove = 1,
    kImageOnly = 2,
    kTextOnly = 3,
};

int32_t s_DefaultFont = 0;
int32_t s_BuiltinFont = 0;

// By instance ID: objects destroyed at shutdown (or by a test's clean-up) are made again at the
// next use.
PPtr<Material> s_ClipMaterial;
PPtr<Material> s_ClipTextMaterial;
PPtr<Texture2D> s_ClipTexture;
int32_t s_DefaultSkin = 0;

InitCleanupCallback s_GUIStyleDrawState(nullptr, [](void*) {
    s_ClipMaterial = PPtr<Material>();
    s_ClipTextMaterial = PPtr<Material>();
    s_ClipTexture = PPtr<Texture2D>();
    s_BuiltinFont = 0;
    s_DefaultFont = 0;
    s_DefaultSkin = 0;
});

// Text vertices: position, colour, texture coordinate 0 (TextVertex).
StaticVertexFormat s_GUITextVertexFormat((1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0));

Material* MakeClipMaterial(const char* shaderName)
{
    GetGUIClipTexture();
    const ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    return Material::CreateMaterial(shader != nullptr ? shader : Shader::GetDefaultErrorShader(), 61);
}

bool HasBackground(const GUIStyleState& state)
{
    return state.m_Background.GetInstanceID() != 0;
}

// References of styles and skins may name objects of a file not loaded yet: they load here.
Font* ResolveFont(int32_t instanceID)
{
    Object* object = instanceID != 0 ? DereferenceInstanceID(instanceID) : nullptr;
    return object != nullptr && object->Is<Font>() ? static_cast<Font*>(object) : nullptr;
}

Rectf Shrink(const Rectf& rect, const RectOffset& offset)
{
    return Rectf(rect.x + float(offset.m_Left), rect.y + float(offset.m_Top), rect.width - float(offset.m_Left + offset.m_Right),
        rect.height - float(offset.m_Top + offset.m_Bottom));
}

float Clamp01(float value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

// The image scaled to fit beside (left) or above the text.
Vector2f ScaleImage(const GUIStyle& style, const Rectf& c, Vector2f image, Vector2f text)
{
    if (image.x <= 0.0f || image.y <= 0.0f)
        return Vector2f();
    float s = 1.0f;
    switch (style.m_ImagePosition)
    {
        case kImageLeft: s = Clamp01(std::min(c.height / image.y, (c.width - text.x) / image.x)); break;
        case kImageAbove: s = Clamp01(std::min(c.width / image.x, (c.height - text.y) / image.y)); break;
        case kImageOnly: s = std::min(1.0f, std::min(c.height / image.y, c.width / image.x)); break;
        default: return image;
    }
    if (!std::isfinite(s) || s < 0.0f)
        s = 0.0f;
    return Vector2f(std::floor(image.x * s + 0.5f), std::floor(image.y * s + 0.5f));
}

Vector2f CombineSizes(const GUIStyle& style, Vector2f image, Vector2f text)
{
    switch (style.m_ImagePosition)
    {
        case kImageLeft: return Vector2f(image.x + text.x, std::max(image.y, text.y));
        case kImageAbove: return Vector2f(std::max(image.x, text.x), image.y + text.y);
        case kImageOnly: return image;
        default: return text;
    }
}

Vector2f TextSize(const CachedTextMesh* mesh)
{
    return mesh != nullptr ? Vector2f(mesh->bounds.width, mesh->bounds.height) : Vector2f();
}

bool WantsText(const GUIStyle& style, const GUIContent& content)
{
    return style.m_ImagePosition != kImageOnly && content.m_Text.GetLength() > 0;
}

Vector2f ImageSizeOf(const GUIStyle& style, const GUIContent& content)
{
    return style.m_ImagePosition != kTextOnly ? GetGUIImageSize(content.m_Image) : Vector2f();
}

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

ColorRGBA32 MeasureColor(const GUIStyle& style)
{
    return ConvertToColorRGBA32(style.m_Normal.m_TextColor);
}
CachedTextMesh* RequestText(const GUIStyle& style, const GUIContent& content, ColorRGBA32 color, float wrapWidth, float pixelScale, ITextRendering* text)
{
    if (text == nullptr || !WantsText(style, content))
        return nullptr;
    Font* font = GetGUIStyleFont(style);
    if (font == nullptr)
        return nullptr;
    const float scale = std::isfinite(pixelScale) && pixelScale > 0.0f ? pixelScale : 1.0f;
    return text->GetTextMeshGenerator(content.m_Text.GetText(), content.m_Text.GetLength(), font, style.m_Alignment, 3, style.m_RichText, true,
        color, wrapWidth, 16.0f, 1.0f, scale, style.m_FontSize, style.m_FontStyle, 5);
}
}

const GUIStyleState& ChooseGUIStyleState(const GUIStyle& style, const GUIStyleDrawFlags& flags, bool guiEnabled)
{
    const bool on = flags.on;
    const GUIStyleState& hover = on ? style.m_OnHover : style.m_Hover;
    const GUIStyleState& focused = on ? style.m_OnFocused : style.m_Focused;
    const GUIStyleState& active = on ? style.m_OnActive : style.m_Active;

    const GUIStyleState* choice = flags.hover && HasBackground(hover) ? &hover : nullptr;
    if (flags.keyboardFocus)
    {
        if (HasBackground(focused))
            choice = &focused;
        else if (HasBackground(hover))
            choice = &hover;
    }
    if (flags.hover && flags.active && HasBackground(active))
        choice = &active;
    if (!guiEnabled)
        choice = &style.m_Normal;

    if (!on)
        return choice != nullptr && HasBackground(*choice) ? *choice : style.m_Normal;
    if (!guiEnabled || choice == nullptr || !HasBackground(*choice))
        return HasBackground(style.m_OnNormal) ? style.m_OnNormal : style.m_Normal;
    return *choice;
}

GUIContentPlacement LayoutGUIContent(const GUIStyle& style, const Rectf& c, Vector2f imageSize, Vector2f textSize)
{
    const Vector2f image = ScaleImage(style, c, imageSize, textSize);
    const Vector2f total = CombineSizes(style, image, textSize);
    const int32_t alignment = style.m_Alignment >= 0 && style.m_Alignment <= 8 ? style.m_Alignment : -1;
    const float u = alignment < 0 ? 0.0f : float(alignment % 3) * 0.5f;
    const float v = alignment < 0 ? 0.0f : float(alignment / 3) * 0.5f;
    const float x = style.m_ContentOffset.x + c.x + u * (c.width - total.x);
    const float y = style.m_ContentOffset.y + c.y + v * (c.height - total.y);

    GUIContentPlacement placement;
    switch (style.m_ImagePosition)
    {
        case kImageLeft:
            placement.image = Rectf(x, y + (total.y - image.y) * 0.5f, image.x, image.y);
            placement.text = Rectf(image.x > 0.0f ? x + image.x + 1.0f : x, y + (total.y - textSize.y) * 0.5f, textSize.x, textSize.y);
            break;
        case kImageAbove:
            placement.image = Rectf(std::floor(x + (total.x - image.x) * 0.5f + 0.5f), y, image.x, image.y);
            placement.text = Rectf(x + (total.x - textSize.x) * 0.5f, y + image.y, textSize.x, textSize.y);
            break;
        case kImageOnly: placement.image = Rectf(std::floor(x + (total.x - image.x) * 0.5f + 0.5f), y, image.x, image.y); break;
        default: placement.text = Rectf(x, y, textSize.x, textSize.y); break;
    }
    return placement;
}

float GUIStyleWrapWidth(const GUIStyle& style, const Rectf& rect, Vector2f imageSize, Vector2f textSize)
{
    if (!style.m_WordWrap)
        return 0.0f;
    const Rectf padded = Shrink(rect, style.m_Padding);
    float width = std::ceil(padded.width * 128.0f) / 128.0f;
    if (style.m_ImagePosition == kImageLeft)
        width -= ScaleImage(style, padded, imageSize, textSize).x;
    return std::isfinite(width) ? std::max(width, 0.0f) : 0.0f;
}

CachedTextMesh* GenerateGUIStyleText(const GUIStyle& style, const GUIContent& content, const Rectf& rect, ColorRGBA32 color, Vector2f imageSize,
    float pixelScale, ITextRendering* text)
{
    // The image's share of the width depends on the text's; a wrapped text counts as filling it.
    return RequestText(style, content, color, GUIStyleWrapWidth(style, rect, imageSize, Vector2f()), pixelScale, text);
}

Font* GetGUIStyleFont(const GUIStyle& style)
{
    if (Font* font = ResolveFont(style.m_Font.GetInstanceID()))
        return font;
    if (Font* font = ResolveFont(s_DefaultFont))
        return font;
    if (Font* font = ResolveFont(s_BuiltinFont))
        return font;
    Font* font = TextRendering::GetBuiltinDefaultFont();
    if (font == nullptr)
    {
        LogString("Couldn't load default font or font material!");
        return nullptr;
    }
    s_BuiltinFont = font->GetInstanceID();
    return font;
}

void SetGUIStyleDefaultFont(int32_t instanceID)
{
    s_DefaultFont = instanceID;
}

Vector2f GetGUIImageSize(int32_t instanceID)
{
    Object* object = instanceID != 0 ? DereferenceInstanceID(instanceID) : nullptr;
    if (object == nullptr || !object->Is<Texture>())
        return Vector2f();
    const Texture& texture = *static_cast<Texture*>(object);
    const int32_t width = texture.GetDataWidth();
    const int32_t height = texture.GetDataHeight();
    if (width <= 0 || height <= 0)
        return Vector2f();
    return Vector2f(float(width), float(height));
}

float GUIStyleGetLineHeight(const GUIStyle& style)
{
    Font* font = GetGUIStyleFont(style);
    if (font == nullptr)
        return 0.0f;
    const float spacing = font->GetLineSpacing();
    const int32_t fontSize = font->GetFontSize();
    if (style.m_FontSize != 0 && fontSize != 0)
        return spacing * float(std::min(style.m_FontSize, 500)) / float(fontSize);
    return spacing;
}

Vector2f GUIStyleCalcSize(const GUIStyle& style, const GUIContent& content, const GUIMeasureContext& context)
{
    if (style.m_FixedWidth != 0.0f && style.m_FixedHeight != 0.0f)
        return Vector2f(style.m_FixedWidth, style.m_FixedHeight);
    const Vector2f image = ImageSizeOf(style, content);
    const bool wantsText = WantsText(style, content);
    // Without a width to wrap in, the text takes its natural width.
    const Vector2f text = TextSize(RequestText(style, content, MeasureColor(style), 0.0f, context.pixelScale, context.text));
    Vector2f size = CombineSizes(style, image, text);
    if (image.x <= 0.0f && !wantsText && style.m_ImagePosition != kImageOnly)
        size.y = GUIStyleGetLineHeight(style);
    return Vector2f(style.m_FixedWidth != 0.0f ? style.m_FixedWidth : size.x + float(style.m_Padding.m_Left + style.m_Padding.m_Right),
        style.m_FixedHeight != 0.0f ? style.m_FixedHeight : size.y + float(style.m_Padding.m_Top + style.m_Padding.m_Bottom));
}

Vector2f GUIStyleCalcSizeWithConstraints(const GUIStyle& style, const GUIContent& content, Vector2f constraints, const GUIMeasureContext& context)
{
    Vector2f size = GUIStyleCalcSize(style, content, context);
    const Vector2f image = ImageSizeOf(style, content);
    if (image.x <= 0.0f || (style.m_ImagePosition != kImageLeft && style.m_ImagePosition != kImageAbove))
        return size;
    const float w = constraints.x > 0.0f ? constraints.x - float(style.m_Padding.m_Left + style.m_Padding.m_Right) : 0.0f;
    const float h = constraints.y > 0.0f ? constraints.y - float(style.m_Padding.m_Top + style.m_Padding.m_Bottom) : 0.0f;
    const Vector2f inner(size.x - float(style.m_Padding.m_Left + style.m_Padding.m_Right), size.y - float(style.m_Padding.m_Top + style.m_Padding.m_Bottom));
    const Vector2f text = style.m_ImagePosition == kImageLeft ? Vector2f(inner.x - image.x, inner.y) : Vector2f(inner.x, inner.y - image.y);
    float s = 1.0f;
    if (style.m_ImagePosition == kImageLeft)
    {
        if (h > 0.0f && inner.y > h)
            s = std::min(s, h / image.y);
        if (w > 0.0f && inner.x > w)
            s = std::min(s, (w - text.x) / image.x);
    }
    else
    {
        if (w > 0.0f && inner.x > w)
            s = std::min(s, w / image.x);
        if (h > 0.0f && inner.y > h)
            s = std::min(s, (h - text.y) / image.y);
    }
    if (s >= 1.0f)
        return size;
    s = Clamp01(s);
    const Vector2f scaled(image.x * s, image.y * s);
    const Vector2f total = CombineSizes(style, scaled, text.x > 0.0f || text.y > 0.0f ? text : Vector2f());
    if (style.m_FixedWidth == 0.0f)
        size.x = total.x + float(style.m_Padding.m_Left + style.m_Padding.m_Right);
    if (style.m_FixedHeight == 0.0f)
        size.y = total.y + float(style.m_Padding.m_Top + style.m_Padding.m_Bottom);
    return size;
}

float GUIStyleCalcHeight(const GUIStyle& style, const GUIContent& content, float width, const GUIMeasureContext& context)
{
    if (style.m_FixedHeight != 0.0f)
        return style.m_FixedHeight;
    const Vector2f image = ImageSizeOf(style, content);
    const Vector2f text = TextSize(
        GenerateGUIStyleText(style, content, Rectf(0.0f, 0.0f, width, 1000.0f), MeasureColor(style), image, context.pixelScale, context.text));
    float height = 0.0f;
    switch (style.m_ImagePosition)
    {
        case kImageLeft: height = std::max(image.y, text.y); break;
        case kImageAbove: height = image.y + text.y; break;
        case kImageOnly: height = image.y; break;
        default: height = text.y; break;
    }
    return height + float(style.m_Padding.m_Top + style.m_Padding.m_Bottom);
}

Vector2f GUIStyleCalcMinMaxWidth(const GUIStyle& style, const GUIContent& content, const GUIMeasureContext& context)
{
    if (style.m_FixedWidth != 0.0f)
        return Vector2f(style.m_FixedWidth, style.m_FixedWidth);
    if (context.text == nullptr)
        return Vector2f();
    float minimum = 0.0f;
    float maximum = 0.0f;
    if (WantsText(style, content))
    {
        const float w = TextSize(RequestText(style, content, ColorRGBA32(255, 255, 255, 255), 0.0f, context.pixelsPerPoint, context.text)).x;
        minimum = style.m_WordWrap ? std::min(w, 32.0f) : w;
        maximum = w;
    }
    const Vector2f image = ImageSizeOf(style, content);
    if (image.x > 0.0f)
    {
        switch (style.m_ImagePosition)
        {
            case kImageOnly: minimum = maximum = image.x; break;
            case kImageAbove:
                minimum = std::max(minimum, image.x);
                maximum = std::max(maximum, image.x);
                break;
            case kImageLeft:
                minimum += image.x;
                maximum += image.x;
                break;
            default: break;
        }
    }
    const float padding = float(style.m_Padding.m_Left + style.m_Padding.m_Right);
    return Vector2f(minimum + padding, maximum + padding);
}

namespace
{
Texture* ResolveTexture(int32_t instanceID)
{
    Object* object = instanceID != 0 ? DereferenceInstanceID(instanceID) : nullptr;
    return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
}

bool Overlap(const Rectf& a, const Rectf& b, Rectf& result)
{
    const float x0 = std::max(a.x, b.x);
    const float y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width);
    const float y1 = std::min(a.y + a.height, b.y + b.height);
    result = Rectf(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
    return x1 > x0 && y1 > y0;
}

// The text mesh's vertices stand relative to its anchor column and to the top of its block (as
// the cursor positions of GetTextBlockOffset take them): the view moves to the anchor's column
// and to the block's top, the middle and bottom rows placing the block by its height.
void DrawGUIText(CachedTextMesh& mesh, const Rectf& textRect, GfxDevice& device)
{
    Font* font = ResolveFont(mesh.font);
    Material* material = GetGUIClipTextMaterial();
    Texture* fontTexture = font != nullptr ? static_cast<Texture*>(font->GetTexture()) : nullptr;
    ShaderPassContext* context = GetGlobalShaderPassContext();
    MeshVertexFormat* format = s_GUITextVertexFormat.GetVertexFormat();
    if (material == nullptr || fontTexture == nullptr || context == nullptr || format == nullptr)
        return;
    static const FastPropertyName kMainTex("_MainTex");
    static const FastPropertyName kColor("_Color");
    (void)material->GetProperties();
    material->SetTexture(kMainTex, fontTexture);
    material->SetColor(kColor, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));

    const int32_t anchor = mesh.anchor >= 0 && mesh.anchor <= 8 ? mesh.anchor : 0;
    const float u = float(anchor % 3) * 0.5f;
    const float v = float(anchor / 3) * 0.5f;
    const Vector2f point = AlignPointToPixels(Vector2f(textRect.x + u * textRect.width, textRect.y + v * (textRect.height - mesh.bounds.height)));
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f view(Matrix4x4f::identity);
    view.SetTranslate(Vector3f(point.x, point.y, 0.0f));
    device.SetViewMatrix(view);
    device.SetWorldMatrix(Matrix4x4f::identity);
    const int32_t passCount = material->GetPassCount();
    for (int32_t i = 0; i < passCount; ++i)
    {
        const uint32_t channels = material->SetPass(i, *context);
        if (channels == 0xFFFFFFFFu)
            continue;
        TextRendering::DrawCachedTextMeshPart(mesh, device, format->GetVertexDeclaration(device, channels), 0);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void SetTooltip(UTF16String*& slot, const UTF16String& tooltip)
{
    if (slot == nullptr)
        slot = KESTU_NEW(UTF16String, MemLabelIdentifier::EditorGui, tooltip, MemLabelIdentifier::EditorGui);
    else
        *slot = tooltip;
}
}

Texture2D* GetGUIClipTexture()
{
    if (Texture2D* texture = s_ClipTexture)
        return texture;
    Texture2D* texture = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    if (texture == nullptr || !texture->InitTexture(16, 16, kTexFormatAlpha8, 0))
        return nullptr;
    ColorRGBA32 texels[16 * 16];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const uint8_t value = x == 0 || y == 0 || x == 15 || y == 15 ? 0 : 255;
            texels[y * 16 + x] = ColorRGBA32(value, value, value, value);
        }
    texture->SetPixels32(0, texels, 16 * 16);
    texture->SetName("KestuGUIClip");
    // Kept out of saving and asset unloading, like the clip materials.
    texture->SetHideFlags(61);
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    texture->Apply(false, false);
    s_ClipTexture = PPtr<Texture2D>(texture);
    if (ShaderPropertySheet* globals = GetGlobalShaderPropertySheet())
        globals->SetTexture(TexturePropertyName(FastPropertyName("_GUIClipTexture")), texture);
    return texture;
}

Material* GetGUIClipMaterial()
{
    if (static_cast<Material*>(s_ClipMaterial) == nullptr)
        s_ClipMaterial = MakeClipMaterial("Hidden/Internal-GUITextureClip");
    return s_ClipMaterial;
}

Material* GetGUIClipTextMaterial()
{
    if (static_cast<Material*>(s_ClipTextMaterial) == nullptr)
        s_ClipTextMaterial = MakeClipMaterial("Hidden/Internal-GUITextureClipText");
    return s_ClipTextMaterial;
}

void DrawGUIStyle(const GUIStyle& style, GUIState& state, const Rectf& rect, const GUIContent& content, GUIStyleDrawFlags flags, ITextRendering* text)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || state.GetCurrentEvent().type != InputEvent::kRepaint)
        return;
    GUIClipState& clip = state.m_CanvasGUIState.m_GUIClipState;
    Rectf placed = rect;
    if (style.m_FixedWidth != 0.0f)
        placed.width = style.m_FixedWidth;
    if (style.m_FixedHeight != 0.0f)
        placed.height = style.m_FixedHeight;
    int32_t pixelWidth = 0, pixelHeight = 0;
    placed = clip.AlignRectToDevice(placed, pixelWidth, pixelHeight);
    flags.hover = flags.hover && state.m_GlobalState != nullptr && state.m_GlobalState->m_WindowHasEvent != 0;
    const bool enabled = state.m_Enabled != 0;
    const GUIStyleState& chosen = ChooseGUIStyleState(style, flags, enabled);

    clip.SetClipMatrix(clip.GetVisibleRect());
    if (Texture* background = ResolveTexture(chosen.m_Background.GetInstanceID()))
    {
        ColorRGBAf color = Multiply(state.m_Color, state.m_BackgroundColor);
        if (!enabled)
            color.a *= 0.5f;
        const RectOffset& o = style.m_Overflow;
        const Rectf grown(placed.x - float(o.m_Left), placed.y - float(o.m_Top), placed.width + float(o.m_Left + o.m_Right),
            placed.height + float(o.m_Top + o.m_Bottom));
        const RectOffset& b = style.m_Border;
        DrawGUITexture(grown, background, b.m_Left, b.m_Right, b.m_Top, b.m_Bottom, ConvertToColorRGBA32(color), GetGUIClipMaterial(), -1);
    }

    const ColorRGBAf contentColor = Multiply(state.m_Color, state.m_ContentColor);
    ColorRGBAf textColor = Multiply(chosen.m_TextColor, contentColor);
    ColorRGBAf imageColor = contentColor;
    if (!enabled)
    {
        textColor.a *= 0.5f;
        imageColor.a *= 0.5f;
    }
    const Vector2f imageSize = ImageSizeOf(style, content);
    const float pixelScale = state.m_PixelsPerPoint * clip.GetMatrixScale();
    CachedTextMesh* mesh = GenerateGUIStyleText(style, content, placed, ConvertToColorRGBA32(textColor), imageSize, pixelScale, text);
    const Vector2f textSize = TextSize(mesh);
    const Rectf contentRect = clip.AlignRectToDevice(Shrink(placed, style.m_Padding), pixelWidth, pixelHeight);
    GUIContentPlacement placement = LayoutGUIContent(style, contentRect, imageSize, textSize);
    placement.text = clip.AlignRectToDevice(placement.text, pixelWidth, pixelHeight);

    const Vector2f total = CombineSizes(style, Vector2f(placement.image.width, placement.image.height), textSize);
    const bool clipping = style.m_TextClipping == 1 && (total.x > contentRect.width || total.y > contentRect.height);
    if (clipping)
    {
        const Rectf moved(contentRect.x + style.m_ContentOffset.x + style.m_ClipOffset.x, contentRect.y + style.m_ContentOffset.y + style.m_ClipOffset.y,
            contentRect.width, contentRect.height);
        Rectf cut;
        if (!Overlap(moved, clip.GetVisibleRect(), cut))
        {
            clip.SetClipMatrix(clip.GetVisibleRect());
            return;
        }
        clip.SetClipMatrix(cut);
    }
    if (mesh != nullptr && placement.text.width > 0.0f)
        DrawGUIText(*mesh, placement.text, *device);
    if (placement.image.width > 0.0f)
    {
        if (Texture* image = ResolveTexture(content.m_Image))
            DrawGUITexture(placement.image, image, ConvertToColorRGBA32(imageColor), GetGUIClipMaterial(), -1);
    }
    if (clipping)
        clip.SetClipMatrix(clip.GetVisibleRect());
}

void DrawGUIStyleWithControlID(const GUIStyle& style, GUIState& state, const Rectf& rect, const GUIContent& content, int32_t controlID, bool on,
    ITextRendering* text)
{
    const InputEvent& event = state.GetCurrentEvent();
    const GUIClipState& clip = state.m_CanvasGUIState.m_GUIClipState;
    const int32_t hot = state.GetHotControl();
    const bool enabled = state.m_Enabled != 0;
    const Vector2f& p = event.mousePosition;
    const bool inside = p.x >= rect.x && p.x < rect.x + rect.width && p.y >= rect.y && p.y < rect.y + rect.height;
    GUIStyleDrawFlags flags;
    flags.on = on;
    const bool pointerInClip = inside && clip.IsPointerInside();
    if (pointerInClip)
    {
        state.m_CanvasGUIState.m_IsMouseUsed = 1;
        flags.hover = controlID == hot || hot == 0;
    }
    flags.active = controlID == hot && inside && enabled;
    flags.keyboardFocus = controlID == state.m_KeyboardControl && enabled && state.m_KeyboardFocusAllowed != 0;
    DrawGUIStyle(style, state, rect, content, flags, text);
    if (content.m_Tooltip.GetLength() > 0)
    {
        if (controlID == hot || pointerInClip)
            SetTooltip(state.m_MouseTooltip, content.m_Tooltip);
        if (flags.keyboardFocus)
            SetTooltip(state.m_KeyboardTooltip, content.m_Tooltip);
    }
}

MonoBehaviour* GetDefaultGUISkin()
{
    Object* cached = s_DefaultSkin != 0 ? InstanceIDMapFind(s_DefaultSkin) : nullptr;
    if (cached != nullptr && cached->Is<MonoBehaviour>())
        return static_cast<MonoBehaviour*>(cached);
    Object* skin = GetBuiltinResourceManager().GetResource(TypeOf<MonoBehaviour>(), basic_string("GameSkin/GameSkin.guiskin"));
    if (skin == nullptr || !skin->Is<MonoBehaviour>())
    {
        DebugStringToFile("Failed to find default skin in editor resources!", kLogModeErrorBreak, __FILE__, __LINE__);
        return nullptr;
    }
    s_DefaultSkin = skin->GetInstanceID();
    return static_cast<MonoBehaviour*>(skin);
}
