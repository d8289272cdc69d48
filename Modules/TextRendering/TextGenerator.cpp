#include "Modules/TextRendering/TextGenerator.h"
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextLayout.h"

namespace TextRendering
{
namespace
{
constexpr MemLabelId kGeneratorLabel = MemLabelIdentifier::Font;
std::atomic<int32_t> s_LiveGenerators{0};

// floor(size x scale) in the range fonts serve; hostile scales give 0.
int32_t ScaledSize(int32_t size, float scale)
{
    const double value = std::floor(double(size) * double(scale));
    if (!(value > 0.0))
        return 0;
    return int32_t(std::min(value, double(Font::kMaxGlyphSize)));
}

float RoundHalfUp(float value)
{
    return std::floor(value + 0.5f);
}
}

TextGenerator::TextGenerator()
    : vertices(kGeneratorLabel)
    , characters(kGeneratorLabel)
    , lines(kGeneratorLabel)
{
    ++s_LiveGenerators;
}

TextGenerator::~TextGenerator()
{
    --s_LiveGenerators;
}

int32_t CountLiveTextGenerators()
{
    return s_LiveGenerators.load();
}

Vector2f ComputeAnchorOffset(float width, float height, const Rectf& bounds, int32_t anchor, float pivotX, float pivotY)
{
    const bool known = anchor >= 0 && anchor <= 8;
    const int32_t column = known ? anchor % 3 : -1;
    const int32_t row = known ? anchor / 3 : -1;
    float x = column == 1 ? width / 2.0f : column == 2 ? width : 0.0f;
    float y = 0.0f;
    if (row == 0)
        y = -bounds.y;
    else if (row == 1)
        y = (height - bounds.height) / 2.0f - bounds.y;
    else if (row == 2)
        y = height - (bounds.y + bounds.height);
    x -= pivotX * width;
    y -= (1.0f - pivotY) * height;
    return Vector2f(RoundHalfUp(x), RoundHalfUp(y));
}

bool PopulateTextGenerator(TextGenerator& generator, const TextGenerationParameters& p, uint32_t& errors)
{
    errors = 0;
    generator.populated = false;
    if (p.font == nullptr)
    {
        errors = kTextGenerationNoFont;
        return false;
    }
    Font& font = *p.font;
    ++generator.populations;
    const int32_t alignment = p.anchor >= 0 && p.anchor <= 8 ? p.anchor % 3 : 0;
    const float width = p.extentsWidth * p.scaleFactor + 0.0001f;
    const float height = p.extentsHeight * p.scaleFactor + 0.0001f;
    const float layoutWidth = p.horizontalOverflow == 1 ? FLT_MAX : width;
    const float layoutHeight = p.verticalOverflow == 1 ? FLT_MAX : height;
    const int32_t fontSize = p.fontSize != 0 ? p.fontSize : font.IsDynamic() ? font.GetFontSize() : 0;

    const bool bestFit = p.bestFit && !(p.verticalOverflow == 1 && p.horizontalOverflow == 1);
    int32_t upper = ScaledSize(std::max(p.bestFitMinSize, p.bestFitMaxSize), p.scaleFactor);
    int32_t lower = ScaledSize(p.bestFitMinSize, p.scaleFactor);
    int32_t start = ScaledSize(fontSize, p.scaleFactor);
    if (bestFit)
        start = std::min(std::max(start, lower), upper);

    dynamic_array<TextVertex> laidOut(MemLabelIdentifier::TempAlloc);
    int32_t candidate = start;
    for (;;)
    {
        TextLayoutParameters layout;
        layout.text = p.text;
        layout.length = p.text != nullptr ? p.length : 0;
        layout.font = &font;
        layout.color = p.color;
        layout.size = start;
        layout.sizeRatio = start != 0 ? float(candidate) / float(start) : 1.0f;
        layout.extentsWidth = layoutWidth;
        layout.extentsHeight = layoutHeight;
        layout.richText = p.richText;
        layout.style = p.style;
        layout.tagScale = p.scaleFactor;
        layout.lineSpacing = p.lineSpacing;
        layout.pixelScale = 1.0f;
        layout.alignment = alignment;
        layout.tabSize = 4;
        layout.pixelCorrect = true;
        layout.continuePastHeight = p.continuePastHeight;
        layout.glyphEdgeAlignment = p.glyphEdgeAlignment;
        uint32_t dropped = 0;
        layout.errorFlags = &dropped;
        TextLayoutState state(layout, laidOut, MemLabelIdentifier::TempAlloc);
        state.PrepareLayout();
        state.LayoutText();
        if (bestFit && lower < upper)
        {
            if (state.WordsWhole() && state.FitsHeight())
                lower = candidate;
            else
                upper = candidate - 1;
            candidate = (upper + lower + 1) / 2;
            continue;
        }

        errors |= (dropped & kFontRequestDroppedSize) != 0 ? kTextGenerationCustomSizeOnStaticFont : 0u;
        errors |= (dropped & kFontRequestDroppedStyle) != 0 ? kTextGenerationCustomStyleOnStaticFont : 0u;
        generator.bestFitSize = candidate;
        const Rectf bounds = state.ComputeTextBounds();
        generator.extentsWidth = p.fitExtentsToText && p.horizontalOverflow == 1 ? bounds.width : width;
        generator.extentsHeight = p.fitExtentsToText && p.verticalOverflow == 1 ? bounds.height : height;
        if (state.FitsHeight())
            state.SortVerticesByMaterial();
        const Vector2f offset = ComputeAnchorOffset(generator.extentsWidth, generator.extentsHeight, bounds, p.anchor, p.pivotX, p.pivotY);

        generator.vertices.resize_uninitialized(laidOut.size());
        for (size_t i = 0; i < laidOut.size(); ++i)
        {
            const TextVertex& from = laidOut[i];
            UIVertex& to = generator.vertices[i];
            to.position = Vector3f(from.position.x + offset.x, -(from.position.y + offset.y), from.position.z);
            to.normal = Vector3f(0.0f, 0.0f, -1.0f);
            to.tangent = Vector4f(1.0f, 0.0f, 0.0f, -1.0f);
            to.color = from.color;
            to.uv0 = from.uv;
            to.uv1 = to.uv2 = to.uv3 = Vector2f(0.0f, 0.0f);
        }
        const auto& pens = state.GetPenPositions();
        const auto& widths = state.GetWidths();
        generator.characters.resize_uninitialized(pens.size());
        for (size_t i = 0; i < pens.size(); ++i)
            generator.characters[i] = UICharInfo{Vector2f(pens[i].x + offset.x, -(pens[i].y + offset.y)), widths[i]};
        const auto& lines = state.GetLines();
        generator.lines.resize_uninitialized(lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
            generator.lines[i] = UILineInfo{lines[i].startCharIdx, lines[i].height, -(lines[i].topY + offset.y), lines[i].leading};
        generator.populated = true;
        return true;
    }
}
}
