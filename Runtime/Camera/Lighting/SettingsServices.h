// The services above the graphics and quality settings that the settings call through their
// hook slots: the light colours, the render manager's life and texture streaming. The GI module
// installs them at load and removes them at unload.
#pragma once

// Every registered light: its shared data made unique, then its final colour recomputed with the
// linear flag. No light class is registered in this system, so the list is empty unless code
// registers lights.
void RefreshAllLightColors(bool linear);

void InstallSettingsServices();
void RemoveSettingsServices();
