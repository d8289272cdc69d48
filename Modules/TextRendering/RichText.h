// Rich-text markup: tags for bold, italic, colour, size, material and inline quad images. The
// tags stay in the text; the parser lists one change per tag, or nothing at all when the tags
// do not balance (the text is then shown as it is).
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

namespace TextRendering
{
enum : int32_t
{
    kFormatBold = 1,
    kFormatItalic = 2,
    kFormatColor = 4,
    kFormatSize = 8,
    kFormatMaterial = 0x10,
    kFormatQuad = 0x20,
    kFormatClosing = 0x8000,
};

struct FormatChange
{
    int32_t position = 0; // of the tag's '<'
    int32_t length = 0;   // characters of the tag; 0 for the end a quad gives itself
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0;
    int32_t material = 0;
    Rectf quadRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    int32_t flags = 0;
};

// Replaces changes with the text's tags in text order; empty when they do not balance.
void ParseRichText(const uint16_t* text, int32_t length, dynamic_array<FormatChange>& changes);
}
