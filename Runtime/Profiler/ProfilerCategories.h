// The fixed table of profiler categories: every marker names one by its 16-bit id.
#pragma once
#include <cstdint>
#include "Runtime/Math/Color.h"

enum ProfilerCategoryId : uint16_t
{
    kProfilerCategoryRender = 0,
    kProfilerCategoryScripts = 1,
    kProfilerCategoryManagedJobs = 2,
    kProfilerCategoryZarvoJobs = 3,
    kProfilerCategoryGUI = 4,
    kProfilerCategoryPhysics = 5,
    kProfilerCategoryAnimation = 6,
    kProfilerCategoryAI = 7,
    kProfilerCategoryAudio = 8,
    kProfilerCategoryVideo = 9,
    kProfilerCategoryParticles = 10,
    kProfilerCategoryGi = 11,
    kProfilerCategoryNetwork = 12,
    kProfilerCategoryLoading = 13,
    kProfilerCategoryOther = 14,
    kProfilerCategoryGC = 15,
    kProfilerCategoryVSync = 16,
    kProfilerCategoryOverhead = 17,
    kProfilerCategoryPlayerLoop = 18,
    kProfilerCategoryDirector = 19,
    kProfilerCategoryVR = 20,
    kProfilerCategoryNativeMem = 21,
    kProfilerCategoryInternal = 22,
    kProfilerCategoryFileIO = 23,
    kProfilerCategoryUILayout = 24,
    kProfilerCategoryUIRender = 25,
    kProfilerCategoryVFX = 26,
    kProfilerCategoryBuildInterface = 27,
    kProfilerCategoryInput = 28,
    kProfilerCategoryCount = 29,
};

// What category callbacks receive (the form native plugins see).
struct ProfilerCategoryDesc
{
    uint16_t id;
    uint16_t flags; // always 0
    ColorRGBA32 color;
    const char* name;
};

class ProfilerCategoryTable
{
public:
    // No bounds check: ids 0 to 28.
    static const char* GetName(uint16_t id);
    static ColorRGBA32 GetColor(uint16_t id);
    static ProfilerCategoryDesc GetDesc(uint16_t id);
};
