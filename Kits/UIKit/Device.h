// Stand-in for the platform's device object: the identifier for this app's vendor.
#pragma once

namespace UIKit
{
constexpr int kDeviceIdentifierLength = 36; // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"

// The vendor identifier as an upper-case UUID text, derived (one-way) from the machine's
// identifier file, so it is stable across runs without exposing the file's contents.
// Returns false, like a device that has none yet, when the file is missing or malformed.
bool DeviceIdentifierForVendor(char (&out)[kDeviceIdentifierLength + 1]);

// The machine identifier file ("/etc/machine-id" by default); null restores the default.
// The text is kept by address and must outlive its use.
void DeviceSetMachineIdentifierPath(const char* path);
}
