#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Misc/PlayerSettings.h"

int GetActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetColorSpace() : kUninitializedColorSpace;
}
