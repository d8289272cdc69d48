// The device's identifier for this app's vendor.
#pragma once

// UTF-8 text, fetched once and cached for the life of the process; null when the system
// gives none.
const char* GetDeviceUniqueIdentifier();
