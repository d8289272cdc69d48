#include "Modules/TextRendering/TextLayout.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"

namespace TextRendering
{
namespace
{
constexpr ColorRGBA32 kBlankColor(0, 0, 0, 0);

bool Positive(float value)
{
    return value > 0.0f && std::isfinite(value);
}

// A size from untrusted markup or settings, in the range the font serves, before it becomes an int.
int32_t SizeFrom(double value)
{
    if (!(value > 0.0))
        return 0;
    return int32_t(std::min(value, double(Font::kMaxGlyphSize)));
}

float Sign(float value)
{
    return value > 0.0f ? 1.0f : value < 0.0f ? -1.0f : 0.0f;
}
}

TextLayoutState::TextLayoutState(const TextLayoutParameters& parameters, dynamic_array<TextVertex>& vertices, MemLabelId label)
    : m_Params(parameters)
    , m_Vertices(vertices)
    , m_Label(label)
    , m_Changes(label)
    , m_Stack(label)
    , m_MaterialLists{dynamic_array<int32_t>(label), dynamic_array<int32_t>(label), dynamic_array<int32_t>(label), dynamic_array<int32_t>(label),
          dynamic_array<int32_t>(label), dynamic_array<int32_t>(label), dynamic_array<int32_t>(label), dynamic_array<int32_t>(label)}
    , m_PenPositions(label)
    , m_Widths(label)
    , m_Sizes(label)
    , m_Lines(label)
{
    if (m_Params.text == nullptr || m_Params.length < 0)
        m_Params.length = 0;
    if (!Positive(m_Params.pixelScale))
        m_Params.pixelScale = 1.0f;
    if (!Positive(m_Params.sizeRatio))
        m_Params.sizeRatio = 1.0f;
    if (!std::isfinite(m_Params.tagScale))
        m_Params.tagScale = 1.0f;
    if (!std::isfinite(m_Params.lineSpacing))
        m_Params.lineSpacing = 1.0f;
    m_BaseSize = SizeFrom(std::floor(double(m_Params.size) * m_Params.sizeRatio + 0.5));
}

float TextLayoutState::Round(float value) const
{
    if (!m_Params.pixelCorrect)
        return value;
    return std::floor(value * m_Params.pixelScale + 0.5f) / m_Params.pixelScale;
}

float TextLayoutState::Scaled(float metric, float size) const
{
    const int32_t fontSize = m_Params.font->GetFontSize();
    if (size == 0.0f || fontSize == 0)
        return metric;
    return metric * std::min(size, float(Font::kMaxGlyphSize)) / float(fontSize);
}

void TextLayoutState::PrepareLayout()
{
    const int32_t length = m_Params.length;
    m_Changes.clear();
    if (m_Params.richText)
        ParseRichText(m_Params.text, length, m_Changes);
    int32_t largestMaterial = 0;
    for (FormatChange& change : m_Changes)
    {
        if ((change.flags & kFormatSize) != 0)
        {
            change.size = change.size != 0 ? SizeFrom(double(change.size) * m_Params.tagScale * m_Params.sizeRatio)
                                            : SizeFrom(double(m_BaseSize) * m_Params.tagScale);
        }
        if (change.material >= kMaxTextMaterials || change.material < 0)
        {
            WarningStringMsg("Only %d materials are allowed per TextMesh.", kMaxTextMaterials);
            change.material = 0;
        }
        if ((change.flags & (kFormatMaterial | kFormatQuad)) != 0)
            largestMaterial = std::max(largestMaterial, change.material);
    }
    m_MaterialCount = size_t(largestMaterial) + 1;

    Font& font = *m_Params.font;
    const uint16_t space = ' ';
    font.RequestCharacters(&space, 1, m_BaseSize, m_Params.style, m_Params.pixelScale);
    font.RequestCharacters(m_Params.text, size_t(length), m_BaseSize, m_Params.style, m_Params.pixelScale, m_Changes.data(), m_Changes.size());

    float spaceAdvance = font.GetCharacterAdvance(' ', m_BaseSize, m_Params.style, m_Params.errorFlags, m_Params.pixelScale);
    if (spaceAdvance == 0.0f)
        spaceAdvance = 4.0f;
    m_TabWidth = m_Params.tabSize > 0 ? std::trunc(float(m_Params.tabSize) * spaceAdvance) : 0.0f;

    m_PenX = m_PenY = 0.0f;
    m_MinY = FLT_MAX;
    m_MaxY = 0.0f;
    m_PreviousDescent = 0.0f;
    m_Stack.clear();
    m_Stack.push_back(FormatState{m_Params.style, m_Params.color, m_BaseSize, 0});
    m_PenPositions.resize_initialized(size_t(length) + 1, Vector2f());
    m_Widths.resize_initialized(size_t(length) + 1, 0.0f);
    m_Sizes.resize_initialized(size_t(length) + 1, 0.0f);
    m_Vertices.resize_uninitialized(size_t(length) * 4 + 4);
}

void TextLayoutState::SetQuad(int32_t index, float x0, float y0, float x1, float y1, ColorRGBA32 color, const Rectf& uv, bool flipped)
{
    TextVertex* v = &m_Vertices[size_t(index) * 4];
    const float z = 0.0f;
    v[0] = TextVertex{Vector3f(x0, y0, z), color, Vector2f(uv.x, uv.y + uv.height)};
    v[1] = TextVertex{Vector3f(x1, y0, z), color, Vector2f(uv.x + uv.width, uv.y + uv.height)};
    v[2] = TextVertex{Vector3f(x1, y1, z), color, Vector2f(uv.x + uv.width, uv.y)};
    v[3] = TextVertex{Vector3f(x0, y1, z), color, Vector2f(uv.x, uv.y)};
    if (flipped)
        std::swap(v[0].uv, v[2].uv);
}

void TextLayoutState::EmptyQuad(int32_t index)
{
    SetQuad(index, m_PenX, m_PenY, m_PenX, m_PenY, kBlankColor, Rectf(0.0f, 0.0f, 0.0f, 0.0f), false);
}

void TextLayoutState::Move(int32_t first, int32_t last, float dx, float dy)
{
    last = std::min(last, m_Params.length);
    for (int32_t i = std::max(first, 0); i <= last; ++i)
    {
        m_PenPositions[i].x += dx;
        m_PenPositions[i].y += dy;
        TextVertex* v = &m_Vertices[size_t(i) * 4];
        for (int32_t k = 0; k < 4; ++k)
        {
            v[k].position.x += dx;
            v[k].position.y += dy;
        }
    }
}

bool TextLayoutState::LayoutText()
{
    const int32_t length = m_Params.length;
    for (m_Index = 0; m_Index <= length; ++m_Index)
    {
        if (!ApplyFormatChanges())
            return false;
        const int32_t n = m_Index;
        const uint16_t c = n < length ? m_Params.text[n] : uint16_t('\n');
        m_PenPositions[n] = Vector2f(m_PenX, m_PenY - Round(Scaled(m_Params.font->GetData().m_Ascent, float(Top().size))));
        bool ok = true;
        switch (c)
        {
            case '\t': ok = EmitTab(); break;
            case ' ': EmitSpace(); break;
            case '\n': ok = EmitNewline(); break;
            default: ok = EmitGlyph(c); break;
        }
        if (!ok)
            return false;
    }
    return m_Work.succeeded;
}

bool TextLayoutState::ApplyFormatChanges()
{
    const int32_t length = m_Params.length;
    while (m_NextChange < m_Changes.size() && m_Changes[m_NextChange].position <= m_Index)
    {
        const FormatChange& change = m_Changes[m_NextChange++];
        if ((change.flags & kFormatClosing) != 0)
        {
            if (m_Stack.size() > 1)
                m_Stack.pop_back();
        }
        else
        {
            FormatState state = Top();
            if ((change.flags & kFormatBold) != 0)
                state.style |= kFontStyleBold;
            if ((change.flags & kFormatItalic) != 0)
                state.style |= kFontStyleItalic;
            if ((change.flags & kFormatColor) != 0)
                state.color = change.color;
            if ((change.flags & kFormatSize) != 0)
                state.size = change.size;
            if ((change.flags & kFormatMaterial) != 0)
                state.material = change.material;
            m_Stack.push_back(state);
        }
        if ((change.flags & (kFormatQuad | kFormatClosing)) == kFormatQuad && m_Index < length)
        {
            const FontCharacterData& data = m_Params.font->GetData();
            float e = Round(float(Top().size));
            if (e == 0.0f)
                e = Round(float(m_Params.font->GetFontSize()));
            if (e == 0.0f)
                e = Round(data.m_Ascent);
            const Rectf& q = change.quadRect;
            // A quad without a positive height has no width (no division by zero in the pen).
            float width = Positive(q.height) && std::isfinite(q.width) ? Round(e * q.width / q.height) : 0.0f;
            if (!std::isfinite(width))
                width = 0.0f;
            const int32_t n = m_Index;
            SetQuad(n, m_PenX, m_PenY - e, m_PenX + width, m_PenY, Top().color, q, false);
            m_MaterialLists[Top().material].push_back(n);
            m_PenPositions[n] = Vector2f(m_PenX, m_PenY);
            m_Widths[n] = width;
            m_Sizes[n] = e;
            if (!AfterVisible(width))
                return false;
            m_PreviousChar = 0;
            ++m_Index;
        }
        const int32_t end = std::min(change.position + change.length, length);
        for (; m_Index < end; ++m_Index)
        {
            EmptyQuad(m_Index);
            m_PenPositions[m_Index] = Vector2f(m_PenX, m_PenY);
            m_Widths[m_Index] = 0.0f;
            m_Sizes[m_Index] = 0.0f;
        }
    }
    m_Sizes[m_Index] = float(Top().size);
    return true;
}

// The word start, the wrap and the pen's advance that follow every glyph and image.
bool TextLayoutState::AfterVisible(float advance)
{
    if (m_Work.blankRun > 0)
    {
        m_Work.wordStartX = m_PenX;
        m_Work.blankRun = 0;
        m_Work.mark = m_Index;
    }
    const float wrap = m_Params.extentsWidth;
    if (wrap > 0.0f && wrap < m_PenX + advance && !WrapLine(advance))
        return false;
    m_PenX += advance;
    m_Work.lineWidth += advance;
    m_Work.wordWidth += advance;
    return true;
}

bool TextLayoutState::EmitGlyph(uint16_t c)
{
    Font& font = *m_Params.font;
    const FontCharacterData& data = font.GetData();
    const FormatState& top = Top();
    const int32_t n = m_Index;
    Rectf vert, uv;
    bool flipped = false;
    font.GetCharacterInfo(c, top.size, top.style, m_Params.pixelScale, m_Params.errorFlags, vert, uv, flipped);
    const float advance = Round(font.GetCharacterAdvance(c, top.size, top.style, m_Params.errorFlags, m_Params.pixelScale));
    m_Widths[n] = advance;
    if (vert.width == 0.0f)
    {
        vert.width = advance;
        vert.height = 0.0f;
    }
    float left = Round(vert.x);
    float right = Round(vert.x + vert.width);
    float topY = Round(-vert.y);
    float bottomY = Round(-(vert.y + vert.height));

    if (!data.m_KerningValues.empty() && m_PreviousChar >= 0)
    {
        for (const KerningValue& pair : data.m_KerningValues)
        {
            if (pair.first.first != uint16_t(m_PreviousChar) || pair.first.second != c)
                continue;
            float kerning = pair.second;
            if (m_BaseSize != 0 && top.size != 0 && font.GetFontSize() != 0)
                kerning *= float(top.size) / float(font.GetFontSize());
            kerning = Round(kerning);
            m_PenX += kerning;
            m_Work.lineWidth += kerning;
            m_Work.wordWidth += kerning;
            break;
        }
    }

    if (data.m_CharacterPadding == 0)
    {
        if (const Texture2D* texture = font.GetFontTexture2D())
        {
            const float width = float(texture->GetDataWidth());
            const float height = float(texture->GetDataHeight());
            if (width > 0.0f && height > 0.0f)
            {
                const float su = Sign(uv.width) / width;
                const float sv = Sign(uv.height) / height;
                uv.x -= su / 2.0f;
                uv.width += su;
                uv.y -= sv / 2.0f;
                uv.height += sv;
                const float grow = 0.5f / m_Params.pixelScale;
                left -= grow;
                right += grow;
                topY -= grow;
                bottomY += grow;
            }
        }
    }

    SetQuad(n, m_PenX + left, m_PenY + topY, m_PenX + right, m_PenY + bottomY, top.color, uv, flipped);
    m_MaterialLists[top.material].push_back(n);
    if (!AfterVisible(advance))
        return false;
    m_PreviousChar = c;
    return true;
}

void TextLayoutState::EmitSpace()
{
    const FormatState& top = Top();
    const int32_t n = m_Index;
    const float advance = Round(m_Params.font->GetCharacterAdvance(' ', top.size, top.style, m_Params.errorFlags, m_Params.pixelScale));
    SetQuad(n, m_PenX, m_PenY, m_PenX + advance, m_PenY, kBlankColor, Rectf(0.0f, 0.0f, 0.0f, 0.0f), false);
    m_Widths[n] = advance;
    if (m_Work.blankRun == 0)
        m_Work.lastCharBeforeBlanks = n - 1;
    ++m_Work.blankRun;
    m_Work.lineWidth += advance;
    m_Work.wordWidth = 0.0f;
    m_PenX += advance;
}

bool TextLayoutState::EmitTab()
{
    const int32_t n = m_Index;
    if (m_Work.blankRun == 0)
        m_Work.lastCharBeforeBlanks = n;
    ++m_Work.blankRun;
    m_Work.wordWidth = 0.0f;
    if (!Positive(m_TabWidth))
    {
        // No tab stops: a blank of no width.
        m_Widths[n] = 0.0f;
        EmptyQuad(n);
        return true;
    }
    const float k = std::floor(m_PenX / m_TabWidth) + 1.0f;
    const float stop = Round(k * m_TabWidth);
    m_Widths[n] = stop - m_PenX;
    m_PenX = m_Work.lineWidth = stop;
    EmptyQuad(n);
    const float wrap = m_Params.extentsWidth;
    if (wrap > 0.0f && wrap < k * m_TabWidth)
        return WrapLine(0.0f);
    return true;
}

bool TextLayoutState::EmitNewline()
{
    const int32_t n = m_Index;
    EmptyQuad(n);
    m_Widths[n] = 0.0f;
    AlignLine(m_LineStart, n - 1, n);
    m_Work.maxLineWidth = std::max(m_Work.maxLineWidth, m_Work.lineWidth);
    float offset = 0.0f;
    if (!FinishLine(m_LineStart, n + 1, offset))
        return false;
    m_PenX = m_Work.lineWidth = 0.0f;
    m_Work.blankRun = 0;
    m_LineStart = m_Work.lastCharBeforeBlanks = m_Work.mark = n + 1;
    return true;
}

bool TextLayoutState::WrapLine(float)
{
    const int32_t n = m_Index;
    if (m_Work.mark == m_LineStart)
    {
        // One word fills the line: it is split here.
        m_Work.wordStartX = m_PenX;
        m_Work.mark = n;
        m_Work.wordWidth = 0.0f;
        m_Work.lastCharBeforeBlanks = n - 1;
        m_Work.wordsWhole = false;
    }
    AlignLine(m_LineStart, m_Work.lastCharBeforeBlanks, m_Work.mark - 1);
    m_Work.maxLineWidth = std::max(m_Work.maxLineWidth, m_Work.wordStartX);
    float offset = 0.0f;
    if (!FinishLine(m_LineStart, m_Work.mark, offset))
        return false;
    Move(m_Work.mark, n, -m_Work.wordStartX, offset);
    m_PenX -= m_Work.wordStartX;
    m_Work.lineWidth = m_Work.wordWidth;
    m_Work.wordStartX = 0.0f;
    m_LineStart = m_Work.lastCharBeforeBlanks = m_Work.mark;
    return true;
}

void TextLayoutState::AlignLine(int32_t first, int32_t last, int32_t end)
{
    if (last < first)
        return;
    const bool edges = m_Params.glyphEdgeAlignment;
    const float left = edges ? m_Vertices[size_t(first) * 4].position.x : m_PenPositions[first].x;
    const float right = edges ? m_Vertices[size_t(last) * 4 + 1].position.x : m_PenPositions[last].x + m_Widths[last];
    float shift = 0.0f;
    switch (m_Params.alignment)
    {
        case 1: shift = -Round((left + right) / 2.0f); break;
        case 2: shift = -Round(right); break;
        default: shift = -Round(left); break;
    }
    Move(first, end, shift, 0.0f);
}

bool TextLayoutState::FinishLine(int32_t first, int32_t end, float& offset)
{
    const Font& font = *m_Params.font;
    const FontCharacterData& data = font.GetData();
    float largest = 0.0f;
    for (int32_t i = std::max(first, 0); i < end && i <= m_Params.length; ++i)
        largest = std::max(largest, m_Sizes[i]);
    const float s = std::trunc(largest);
    const float ascent = Round(Scaled(data.m_Ascent, s));
    const float descent = Round(Scaled(data.m_Descent, s));
    const float spacing = Round(Scaled(font.GetLineSpacing(), s));
    const float leading = spacing - (ascent - descent);

    offset = m_Lines.empty() ? ascent : Round(m_Params.lineSpacing * (leading + ascent - m_PreviousDescent));
    Move(first, end - 1, 0.0f, offset);
    m_PenY += offset;

    if (m_PenY - descent > m_Params.extentsHeight)
    {
        m_Work.fitsHeight = false;
        m_Work.succeeded = false;
        if (!m_Params.continuePastHeight)
        {
            const size_t kept = size_t(std::max(first, 0));
            m_Vertices.resize_uninitialized(kept * 4);
            m_PenPositions.resize_uninitialized(kept);
            m_Widths.resize_uninitialized(kept);
            m_Sizes.resize_uninitialized(kept);
            return false;
        }
    }

    if (m_Params.glyphEdgeAlignment)
    {
        for (int32_t i = std::max(first, 0); i < end && i <= m_Params.length; ++i)
        {
            for (int32_t k = 0; k < 4; ++k)
            {
                const float y = m_Vertices[size_t(i) * 4 + k].position.y;
                m_MinY = std::min(m_MinY, y);
                m_MaxY = std::max(m_MaxY, y);
            }
        }
    }
    else
    {
        m_MinY = std::min(m_MinY, m_PenY - ascent - (data.m_UseLegacyBoundsCalculation ? leading : 0.0f));
        m_MaxY = std::max(m_MaxY, m_PenY - descent);
    }
    m_PreviousDescent = descent;
    TextLineInfo line;
    line.startCharIdx = first;
    line.height = int32_t(std::trunc(Scaled(font.GetLineSpacing(), s)));
    line.topY = m_PenY - ascent;
    line.leading = leading;
    m_Lines.push_back(line);
    return true;
}

void TextLayoutState::SortVerticesByMaterial()
{
    dynamic_array<TextVertex> sorted(m_Label);
    size_t total = 0;
    for (size_t m = 0; m < m_MaterialCount; ++m)
        total += m_MaterialLists[m].size();
    sorted.reserve(total * 4);
    const size_t available = m_Vertices.size() / 4;
    for (size_t m = 0; m < m_MaterialCount; ++m)
    {
        size_t kept = 0;
        for (int32_t index : m_MaterialLists[m])
        {
            if (size_t(index) >= available)
                continue;
            for (int32_t k = 0; k < 4; ++k)
                sorted.push_back(m_Vertices[size_t(index) * 4 + k]);
            m_MaterialLists[m][kept++] = index;
        }
        m_MaterialLists[m].resize_uninitialized(kept);
    }
    m_Vertices.resize_uninitialized(sorted.size());
    std::copy(sorted.begin(), sorted.end(), m_Vertices.begin());
}

Rectf TextLayoutState::ComputeTextBounds() const
{
    float y0 = Round(m_MinY);
    float y1 = Round(m_MaxY);
    if (!(y0 <= y1))
        y0 = y1 = 0.0f;
    const float w = Round(m_Work.maxLineWidth);
    switch (m_Params.alignment)
    {
        case 1: return Rectf(-Round(w / 2.0f), y0, w, y1 - y0);
        case 2: return Rectf(-w, y0, std::fabs(w), y1 - y0);
        default: return Rectf(0.0f, y0, w, y1 - y0);
    }
}
}
