// What the shader variant warm-up draws with: the full-screen orthographic matrices and the
// static vertex format of channels 0 to 5. Installed at the camera module's load.
#pragma once

void InstallVariantWarmUpServices();
void RemoveVariantWarmUpServices();
