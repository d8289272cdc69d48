// The text layout engine: one UTF-16 string and its parameters become four vertices per
// character, per-character pen positions, widths and sizes, line records and the text's bounds.
// Coordinates run x right and y down, the first baseline at the first line's ascent below 0.
// Every character index, blanks and tag characters included, owns four vertices until
// SortVerticesByMaterial keeps only glyphs and images, material by material.
#pragma once
#include <cstdint>
#include "Modules/TextRendering/RichText.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

namespace TextRendering
{
class Font;

struct TextVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(TextVertex) == 24, "text vertices are 24 bytes");

struct TextLineInfo
{
    int32_t startCharIdx = 0;
    int32_t height = 0;
    float topY = 0.0f;
    float leading = 0.0f;
};

struct TextLayoutParameters
{
    const uint16_t* text = nullptr;
    int32_t length = 0;
    Font* font = nullptr;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0; // 0: the font's size
    float extentsWidth = 0.0f; // above 0: wrap
    float extentsHeight = 3.4028235e38f;
    bool richText = false;
    int32_t style = 0;
    float tagScale = 1.0f;
    float lineSpacing = 1.0f;
    float pixelScale = 1.0f;
    float sizeRatio = 1.0f;
    int32_t alignment = 0; // 0 left, 1 centre, 2 right
    int32_t tabSize = 4;
    bool pixelCorrect = false;
    bool continuePastHeight = false;
    bool glyphEdgeAlignment = false;
    uint32_t* errorFlags = nullptr; // dropped static-font overrides
};

constexpr int32_t kMaxTextMaterials = 8;

class TextLayoutState
{
public:
    TextLayoutState(const TextLayoutParameters& parameters, dynamic_array<TextVertex>& vertices, MemLabelId label);

    void PrepareLayout();
    // False when the text was cut at the height limit.
    bool LayoutText();
    void SortVerticesByMaterial();
    Rectf ComputeTextBounds() const;

    const dynamic_array<Vector2f>& GetPenPositions() const { return m_PenPositions; }
    const dynamic_array<float>& GetWidths() const { return m_Widths; }
    const dynamic_array<TextLineInfo>& GetLines() const { return m_Lines; }
    const dynamic_array<FormatChange>& GetFormatChanges() const { return m_Changes; }
    // Glyphs and images of each material, in material order.
    size_t GetMaterialCount() const { return m_MaterialCount; }
    size_t GetMaterialCharacterCount(size_t material) const { return m_MaterialLists[material].size(); }
    float GetMaxLineWidth() const { return m_Work.maxLineWidth; }
    bool Succeeded() const { return m_Work.succeeded; }
    bool WordsWhole() const { return m_Work.wordsWhole; }
    bool FitsHeight() const { return m_Work.fitsHeight; }

private:
    struct FormatState
    {
        int32_t style;
        ColorRGBA32 color;
        int32_t size;
        int32_t material;
    };

    float Round(float value) const;
    float Scaled(float metric, float size) const;
    const FormatState& Top() const { return m_Stack.back(); }
    void SetQuad(int32_t index, float x0, float y0, float x1, float y1, ColorRGBA32 color, const Rectf& uv, bool flipped);
    void EmptyQuad(int32_t index);
    void Move(int32_t first, int32_t last, float dx, float dy);

    bool ApplyFormatChanges();
    bool EmitGlyph(uint16_t c);
    void EmitSpace();
    bool EmitTab();
    bool EmitNewline();
    bool WrapLine(float advance);
    bool AfterVisible(float advance);
    void AlignLine(int32_t first, int32_t last, int32_t end);
    bool FinishLine(int32_t first, int32_t end, float& offset);

    TextLayoutParameters m_Params;
    dynamic_array<TextVertex>& m_Vertices;
    MemLabelId m_Label;
    int32_t m_BaseSize = 0;
    float m_TabWidth = 0.0f;
    dynamic_array<FormatChange> m_Changes;
    size_t m_NextChange = 0;
    dynamic_array<FormatState> m_Stack;
    dynamic_array<int32_t> m_MaterialLists[kMaxTextMaterials];
    size_t m_MaterialCount = 1;
    dynamic_array<Vector2f> m_PenPositions;
    dynamic_array<float> m_Widths;
    dynamic_array<float> m_Sizes;
    dynamic_array<TextLineInfo> m_Lines;

    int32_t m_Index = 0;
    float m_PenX = 0.0f;
    float m_PenY = 0.0f;
    int32_t m_LineStart = 0;
    int32_t m_PreviousChar = -1;
    float m_MinY = 3.4028235e38f;
    float m_MaxY = 0.0f;
    float m_PreviousDescent = 0.0f;

    // The word and line measures the wrapping works with, and the layout's three outcomes.
    struct WorkState
    {
        int32_t mark = 0; // the current word's first character
        float wordStartX = 0.0f; // the line's width up to the current word
        int32_t lastCharBeforeBlanks = -1;
        int32_t blankRun = 0; // blanks since the last glyph
        float wordWidth = 0.0f;
        float lineWidth = 0.0f;
        float maxLineWidth = 0.0f;
        bool succeeded = true;
        bool wordsWhole = true; // no word had to be split
        bool fitsHeight = true; // no line crossed the height limit
    };
    WorkState m_Work;
};
}
