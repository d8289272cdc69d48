// The native side of the managed TextGenerator: one layout of a string into the records the
// managed side reads (UIVertex 76 bytes, UICharInfo 12, UILineInfo 16, y up), with a best-fit
// search for the font size and the placement by anchor and pivot in the extents.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

namespace TextRendering
{
class Font;

struct UIVertex
{
    Vector3f position;
    Vector3f normal;
    Vector4f tangent;
    ColorRGBA32 color;
    Vector2f uv0, uv1, uv2, uv3;
};
static_assert(sizeof(UIVertex) == 76, "UIVertex is 76 bytes");

struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth;
};
static_assert(sizeof(UICharInfo) == 12, "UICharInfo is 12 bytes");

struct UILineInfo
{
    int32_t startCharIdx;
    int32_t height;
    float topY;
    float leading;
};
static_assert(sizeof(UILineInfo) == 16, "UILineInfo is 16 bytes");

// Error bits of a population.
enum : uint32_t
{
    kTextGenerationCustomSizeOnStaticFont = 1,
    kTextGenerationCustomStyleOnStaticFont = 2,
    kTextGenerationNoFont = 4,
};

struct TextGenerationParameters
{
    const uint16_t* text = nullptr;
    int32_t length = 0;
    Font* font = nullptr;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t fontSize = 0;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    int32_t style = 0;
    bool richText = false;
    bool bestFit = false;
    int32_t bestFitMinSize = 0;
    int32_t bestFitMaxSize = 0;
    int32_t verticalOverflow = 0;   // 1 lifts the height limit
    int32_t horizontalOverflow = 0; // 1 lifts the width limit
    bool fitExtentsToText = false;
    int32_t anchor = 0; // 0 to 8: upper left to lower right by rows
    float extentsWidth = 0.0f;
    float extentsHeight = 0.0f;
    float pivotX = 0.0f;
    float pivotY = 0.0f;
    bool continuePastHeight = false;
    bool glyphEdgeAlignment = false;
};

class TextGenerator
{
public:
    TextGenerator();
    ~TextGenerator();

    dynamic_array<UIVertex> vertices;
    dynamic_array<UICharInfo> characters;
    dynamic_array<UILineInfo> lines;
    bool populated = false;
    float extentsWidth = 0.0f;
    float extentsHeight = 0.0f;
    int32_t bestFitSize = 0;
    uint32_t populations = 0; // layouts run, for diagnostics
};

// Native generators alive (any thread).
int32_t CountLiveTextGenerators();

// Lays the text out into the generator; false without a font (errors 4, the lists kept).
bool PopulateTextGenerator(TextGenerator& generator, const TextGenerationParameters& parameters, uint32_t& errors);

// The offset that places laid-out bounds in extents (w, h) by anchor and pivot, rounded.
Vector2f ComputeAnchorOffset(float width, float height, const Rectf& bounds, int32_t anchor, float pivotX, float pivotY);
}
