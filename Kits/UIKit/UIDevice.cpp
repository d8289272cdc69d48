#include "Kits/UIKit/UIDevice.h"
#include <atomic>
#include <cstdio>
#include <cstring>
#include "Kits/Sim/SimConfig.h"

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

kits::Ref<NSUUID> IdentifierFromMachine()
{
    FILE* file = fopen(s_MachineIdentifierPath.load(), "r");
    if (file == nullptr)
        return nullptr;
    char machineID[64] = {};
    const bool read = fgets(machineID, sizeof(machineID), file) != nullptr;
    fclose(file);
    if (!read)
        return nullptr;
    const size_t length = strcspn(machineID, "\r\n");
    if (length != 32)
        return nullptr;
    for (size_t i = 0; i < length; ++i)
        if (!IsHexDigit(machineID[i]))
            return nullptr;
    const uint64_t high = HashWithSalt(machineID, length, 0x76656e646f723031ULL);
    const uint64_t low = HashWithSalt(machineID, length, 0x76656e646f723032ULL);
    uint8_t bytes[16];
    for (int i = 0; i < 8; ++i)
    {
        bytes[i] = uint8_t(high >> (56 - 8 * i));
        bytes[8 + i] = uint8_t(low >> (56 - 8 * i));
    }
    return kits::New<NSUUID>(bytes);
}
}

namespace
{
void AddDeviceMethods(kits::objc::Class* cls)
{
    using Getter = std::function<kits::Ref<NSString>(kits::objc::Object*)>;
    kits::objc::class_addMethod(cls, "systemName", Getter([](kits::objc::Object* self) { return static_cast<UIDevice*>(self)->systemName(); }));
    kits::objc::class_addMethod(cls, "systemVersion", Getter([](kits::objc::Object* self) { return static_cast<UIDevice*>(self)->systemVersion(); }));
    kits::objc::class_addMethod(cls, "identifierForVendor", std::function<kits::Ref<NSUUID>(kits::objc::Object*)>([](kits::objc::Object* self) {
        return static_cast<UIDevice*>(self)->identifierForVendor();
    }));
}
}

KITS_OBJC_IMPLEMENT_CLASS(UIDevice, &AddDeviceMethods)

UIDevice* UIDevice::currentDevice()
{
    static UIDevice* const s_Device = new UIDevice();
    return s_Device;
}

kits::Ref<NSString> UIDevice::systemName() const
{
    return NSString::string(kits::sim::GetConfig().systemName);
}

kits::Ref<NSString> UIDevice::systemVersion() const
{
    return NSString::string(kits::sim::GetConfig().systemVersion);
}

kits::Ref<NSString> UIDevice::model() const
{
    return NSString::string(userInterfaceIdiom() == UIUserInterfaceIdiomPad ? "iPad" : "iPhone");
}

UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const
{
    return kits::sim::GetConfig().idiom == 1 ? UIUserInterfaceIdiomPad : UIUserInterfaceIdiomPhone;
}

kits::Ref<NSUUID> UIDevice::identifierForVendor() const
{
    const kits::sim::Config& config = kits::sim::GetConfig();
    if (!config.hasVendorIdentifier)
        return nullptr;
    if (!config.vendorIdentifier.empty())
        return NSUUID::UUIDWithString(config.vendorIdentifier.c_str());
    return IdentifierFromMachine();
}

namespace kits::uikit
{
void SetMachineIdentifierPath(const char* path)
{
    s_MachineIdentifierPath.store(path != nullptr ? path : kDefaultMachineIdentifierPath);
}
}
