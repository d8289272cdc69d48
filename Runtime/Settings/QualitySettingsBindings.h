// The internal calls of KestuEngine.QualitySettings.
#pragma once

void RegisterQualitySettingsBindings();
