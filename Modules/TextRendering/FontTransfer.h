// The stored form of a font (version 5) and of its glyphs ("CharacterInfo", version 2), with
// the conversions of older data: version 1 line spacing, version 4 descent and version 3 grid
// fonts. Included by Public/Font.h.
#pragma once
#include <cmath>
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Shaders/Material.h"

namespace TextRendering
{
// A stored font size: truncated, with values that are not numbers or lie outside [0, 100000]
// clamped first (the conversion is undefined for them).
int32_t FontSizeFromStored(float stored);

template<class TransferFunction>
void CharacterCacheEntry::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    uint32_t storedIndex = uint32_t(index);
    transfer.Transfer(storedIndex, "index");
    transfer.Transfer(uv, "uv");
    transfer.Transfer(vert, "vert");
    transfer.Transfer(advance, "advance");
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        index = int32_t(storedIndex);
        size = 0;
        style = 0;
        scale = 1.0f;
        lastUsedFrame = 0;
        if (!transfer.IsCurrentVersion())
            advance = vert.width;
    }
}

template<class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(5);
    NamedObject::Transfer(transfer);
    FontCharacterData& data = *m_Data;
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    float storedSize = float(m_FontSize);
    transfer.Transfer(storedSize, "m_FontSize", MetaHiddenField);
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.DidReadLastProperty())
            m_FontSize = FontSizeFromStored(storedSize);
    }
    transfer.Transfer(m_Texture, "m_Texture", MetaHiddenField);
    transfer.Align();
    transfer.Transfer(data.m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(data.m_Tracking, "m_Tracking");
    transfer.Transfer(data.m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(data.m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(data.m_ConvertCase, "m_ConvertCase");
    if (IsDynamic())
    {
        dynamic_array<CharacterCacheEntry> discarded(MemLabelIdentifier::Font);
        transfer.Transfer(discarded, "m_CharacterRects");
    }
    else
        transfer.Transfer(data.m_CharacterRects, "m_CharacterRects");
    transfer.Align();
    transfer.TransferWithTypeString(data.m_KerningValues, "m_KerningValues", "map", MetaHiddenField);
    transfer.Transfer(data.m_PixelScale, "m_PixelScale", MetaHiddenField);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // FreeType reads the bytes in place: its faces go before the bytes change.
        ClearFontFaces(*this);
    }
    transfer.Transfer(data.m_FontData, "m_FontData", MetaHiddenField);
    transfer.Align();
    transfer.Transfer(data.m_Ascent, "m_Ascent", MetaHiddenField);
    if (!transfer.IsVersionSmallerOrEqual(4))
        transfer.Transfer(data.m_Descent, "m_Descent", MetaHiddenField);
    transfer.Transfer(data.m_DefaultStyle, "m_DefaultStyle", MetaHiddenField);
    transfer.Transfer(data.m_FontNames, "m_FontNames", MetaHiddenField);
    transfer.Align();
    transfer.Transfer(data.m_FallbackFonts, "m_FallbackFonts", MetaHiddenField);
    transfer.Align();
    transfer.Transfer(data.m_FontRenderingMode, "m_FontRenderingMode");
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionSmallerOrEqual(3))
            TransferLegacyGrid(transfer);
    }
    transfer.Transfer(data.m_UseLegacyBoundsCalculation, "m_UseLegacyBoundsCalculation", MetaHiddenField);
    transfer.Transfer(data.m_ShouldRoundAdvanceValue, "m_ShouldRoundAdvanceValue", MetaHiddenField);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionSmallerOrEqual(1))
            m_LineSpacing += 1.0f;
        if (transfer.IsVersionSmallerOrEqual(4))
            data.m_Descent = data.m_Ascent - m_LineSpacing;
    }
}

// A grid of FontCountY rows by FontCountX columns of equal cells; the load notification turns
// the negative pixel scale into the real one.
template<class TransferFunction>
void Font::TransferLegacyGrid(TransferFunction& transfer)
{
    bool gridFont = false;
    transfer.Transfer(gridFont, "m_GridFont");
    if (!gridFont)
        return;
    int32_t countX = 0;
    int32_t countY = 0;
    dynamic_array<std::pair<int32_t, float>> kerning(MemLabelIdentifier::TempAlloc);
    transfer.Transfer(countX, "m_FontCountX");
    transfer.Transfer(countY, "m_FontCountY");
    transfer.Transfer(kerning, "m_PerCharacterKerning");
    ConvertLegacyGrid(countX, countY, kerning.data(), kerning.size());
}
}
