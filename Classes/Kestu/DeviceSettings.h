// The model table behind the shell's device settings, open to tests.
#pragma once

// The model code of a hardware model identifier ("iPhone12,1" 48, "iPhone12,10" 10001, 0 for
// none of the table's rows).
int DeviceModelCodeForIdentifier(const char* identifier);
// Screen density of a model code; 0 for codes without an entry.
float ScreenDPIForModelCode(int code);
bool ModelSupportsUpsideDown(int code);
int ModelOrientationSupportMask(int code);
bool ModelSupportsStylus(int code);
