// Markers of the frame statistics, registered at static initialisation.
#pragma once
#include "Runtime/Profiler/ProfilerMarker.h"

// The flags every statistics marker carries.
constexpr uint16_t kStatisticsMarkerFlags = 8;

extern ProfilerMarker g_FrameTimeMarker;             // "FrameTime"
extern ProfilerMarker g_CollectGlobalStatsMarker;    // "Profiler.CollectGlobalStats"
extern ProfilerMarker g_CollectAudioStatsMarker;     // "Profiler.CollectAudioStats"
extern ProfilerMarker g_CollectGPUSamplesMarker;     // "CollectGPUSamples"
