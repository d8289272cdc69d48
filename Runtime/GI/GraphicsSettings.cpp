#include "Runtime/GI/GraphicsSettings.h"

// Without a registered class nothing can fill the manager slot.
GraphicsSettings* GetGraphicsSettingsPtr()
{
    return nullptr;
}

void GraphicsSettings::ApplyTierSettings() {}
void GraphicsSettings::PrepareShaders() {}
