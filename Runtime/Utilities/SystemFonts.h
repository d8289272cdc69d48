// The fonts installed on the device, as the font engine asks for them. The engine declares
// them here; the platform layer answers. No state is kept between calls.
#pragma once
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"

struct SystemFontInfo
{
    basic_string name;
    basic_string familyName;
    basic_string styleName;
    // The font file; empty when the font has none.
    basic_string path;
    bool bold = false;
    bool italic = false;
};

// Every font of every family, in the system's order; on system version 13 and later the
// system user-interface font ("System Font") comes last.
dynamic_array<SystemFontInfo> EnumerateSystemFonts();
// The font of the family closest to the style (only the family must match); an empty record
// when the family is not installed. From system version 13, "SFUI-Regular" and "System Font"
// name the system user-interface font.
SystemFontInfo FindSystemFont(const basic_string& familyName, bool bold, bool italic);
// The system user-interface font, named "System Font"; an empty record when there is none.
SystemFontInfo GetSystemUIFontInfo();
// The platform's fallback families for characters a font lacks, null-terminated and built once:
// the first four follow the device language ("ko", "zh").
const char* const* GetPlatformFallbackFontNames();
