#include "Runtime/GI/QualitySettings.h"

QualitySettings& GetQualitySettings()
{
    static QualitySettings s_QualitySettings;
    return s_QualitySettings;
}

void QualitySettings::ApplySettings(int32_t level, bool applyExpensiveChanges)
{
    // One level only so far: any level is the current one.
}
