// Device information the iOS layer uses beyond the engine's declarations.
#pragma once
#include <cstdint>

// After the local file system changed a file's flags: with mask bit 0 or 3, when the flags
// carry bit 0 or 3 or the mask carries bit 3, sets (flags bit 0 or 3) or removes the file's
// backup attribute and answers whether that worked; otherwise true without touching the file.
bool SetFileBackupFlags(const char* path, uint32_t mask, uint32_t flags);
