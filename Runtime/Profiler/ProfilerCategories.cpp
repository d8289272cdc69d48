#include "Runtime/Profiler/ProfilerCategories.h"

namespace
{
struct CategoryEntry
{
    const char* name;
    ColorRGBA32 color;
};

// Constant data: ready before any static initialiser of another unit can ask for it.
constexpr CategoryEntry kCategories[kProfilerCategoryCount] = {
    {"Render", {123, 158, 5, 255}},
    {"Scripts", {52, 136, 167, 255}},
    {"Managed Jobs", {52, 136, 167, 255}},
    {"Zarvo Jobs", {52, 136, 167, 255}},
    {"GUI", {122, 123, 30, 255}},
    {"Physics", {204, 112, 0, 255}},
    {"Animation", {90, 178, 188, 255}},
    {"AI", {122, 123, 30, 255}},
    {"Audio", {80, 160, 93, 255}},
    {"Video", {122, 123, 30, 255}},
    {"Particles", {122, 123, 30, 255}},
    {"Gi", {136, 40, 7, 255}},
    {"Network", {122, 123, 30, 255}},
    {"Loading", {122, 123, 30, 255}},
    {"Other", {122, 123, 30, 255}},
    {"GC", {114, 104, 12, 255}},
    {"VSync", {197, 162, 6, 255}},
    {"Overhead", {122, 123, 30, 255}},
    {"PlayerLoop", {122, 123, 30, 255}},
    {"Director", {122, 123, 30, 255}},
    {"VR", {122, 123, 30, 255}},
    {"NativeMem", {178, 25, 76, 255}},
    {"Internal", {100, 100, 100, 191}},
    {"FileIO", {122, 123, 30, 255}},
    {"UI Layout", {97, 73, 133, 255}},
    {"UI Render", {97, 73, 133, 255}},
    {"VFX", {122, 123, 30, 255}},
    {"Build Interface", {78, 201, 176, 255}},
    {"Input", {78, 201, 240, 255}},
};
}

const char* ProfilerCategoryTable::GetName(uint16_t id)
{
    return kCategories[id].name;
}

ColorRGBA32 ProfilerCategoryTable::GetColor(uint16_t id)
{
    return kCategories[id].color;
}

ProfilerCategoryDesc ProfilerCategoryTable::GetDesc(uint16_t id)
{
    return ProfilerCategoryDesc{id, 0, kCategories[id].color, kCategories[id].name};
}
