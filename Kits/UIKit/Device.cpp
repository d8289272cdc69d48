#include "Kits/UIKit/Device.h"
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace UIKit
{
namespace
{
const char kDefaultMachineIdentifierPath[] = "/etc/machine-id";
std::atomic<const char*> s_MachineIdentifierPath{kDefaultMachineIdentifierPath};

uint64_t Mix64(uint64_t value)
{
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ULL;
    value ^= value >> 33;
    return value;
}

uint64_t HashWithSalt(const char* text, size_t length, uint64_t salt)
{
    uint64_t hash = Mix64(salt);
    for (size_t i = 0; i < length; ++i)
        hash = Mix64(hash ^ (uint64_t(uint8_t(text[i])) + (uint64_t(i) << 8)));
    return Mix64(hash ^ length);
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
}

bool DeviceIdentifierForVendor(char (&out)[kDeviceIdentifierLength + 1])
{
    FILE* file = fopen(s_MachineIdentifierPath.load(), "r");
    if (file == nullptr)
        return false;
    char machineID[64] = {};
    const bool read = fgets(machineID, sizeof(machineID), file) != nullptr;
    fclose(file);
    if (!read)
        return false;

    size_t length = strcspn(machineID, "\r\n");
    if (length != 32)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        if (!IsHexDigit(machineID[i]))
            return false;
    }

    const uint64_t high = HashWithSalt(machineID, length, 0x76656e646f723031ULL);
    const uint64_t low = HashWithSalt(machineID, length, 0x76656e646f723032ULL);
    snprintf(out, sizeof(out), "%08X-%04X-%04X-%04X-%012llX",
        unsigned(high >> 32), unsigned((high >> 16) & 0xFFFF), unsigned(high & 0xFFFF),
        unsigned(low >> 48), (unsigned long long)(low & 0xFFFFFFFFFFFFULL));
    return true;
}

void DeviceSetMachineIdentifierPath(const char* path)
{
    s_MachineIdentifierPath.store(path != nullptr ? path : kDefaultMachineIdentifierPath);
}
}
