#include "Modules/IMGUI/GUIStyleDraw.h"
#include <algorithm>
#include <cmath>
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TextRenderingInterface.h"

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

bool HasBackground(const GUIStyleState& state)
{
    return state.m_Background.GetInstanceID() != 0;
}

Font* ResolveFont(int32_t instanceID)
{
    Object* object = instanceID != 0 ? InstanceIDMapFind(instanceID) : nullptr;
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

ColorRGBA32 MeasureColor(const GUIStyle& style)
{
    const ColorRGBAf& c = style.m_Normal.m_TextColor;
    auto byte = [](float v) { return uint8_t(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return ColorRGBA32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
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
    Object* object = instanceID != 0 ? InstanceIDMapFind(instanceID) : nullptr;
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
