// The internal calls of the managed Font.
#pragma once

void RegisterFontBindings();
