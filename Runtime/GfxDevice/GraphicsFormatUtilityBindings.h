// The internal calls of KestuEngine.Experimental.Rendering.GraphicsFormatUtility: the format
// conversions that the scripts' texture constructors go through, over the format tables.
#pragma once

void RegisterGraphicsFormatUtilityBindings();
