// The static bodies of the quality settings: the current level's vertical sync count and the
// player settings' colour space.
#include "Runtime/Settings/QualitySettingsBindings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
int32_t QualitySettings_get_vSyncCount()
{
    return GetQualitySettings().GetCurrent().vSyncCount;
}

void QualitySettings_set_vSyncCount(int32_t value)
{
    GetQualitySettings().SetVSyncCount(value);
}

int32_t QualitySettings_get_activeColorSpace()
{
    return GetActiveColorSpace();
}
}

void RegisterQualitySettingsBindings()
{
    AddCoreBinding("KestuEngine.QualitySettings::get_vSyncCount", &QualitySettings_get_vSyncCount);
    AddCoreBinding("KestuEngine.QualitySettings::set_vSyncCount", &QualitySettings_set_vSyncCount);
    AddCoreBinding("KestuEngine.QualitySettings::get_activeColorSpace", &QualitySettings_get_activeColorSpace);
}
