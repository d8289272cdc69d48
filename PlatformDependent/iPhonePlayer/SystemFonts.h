// The system fonts over CoreText (Runtime/Utilities/SystemFonts.h declares the engine's side).
#pragma once
#include "Runtime/Utilities/SystemFonts.h"

class CTFontDescriptor;

// The record of one descriptor: its file (empty when it has none or the path does not fit 256
// bytes), names, and the bold and italic bits of its symbolic traits.
SystemFontInfo FontInfoFromDescriptor(const CTFontDescriptor* descriptor);
