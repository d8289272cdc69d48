#include "Runtime/Profiler/ProfilerStats.h"
#include "Runtime/Profiler/ProfilerCategories.h"

ProfilerMarker g_FrameTimeMarker;
ProfilerMarker g_CollectGlobalStatsMarker;
ProfilerMarker g_CollectAudioStatsMarker;
ProfilerMarker g_CollectGPUSamplesMarker;

namespace
{
StaticProfilerMarkerRegistration s_FrameTime(g_FrameTimeMarker, kProfilerCategoryInternal, "FrameTime", kStatisticsMarkerFlags);
StaticProfilerMarkerRegistration s_CollectGlobalStats(g_CollectGlobalStatsMarker, kProfilerCategoryOverhead, "Profiler.CollectGlobalStats", kStatisticsMarkerFlags);
StaticProfilerMarkerRegistration s_CollectAudioStats(g_CollectAudioStatsMarker, kProfilerCategoryOverhead, "Profiler.CollectAudioStats", kStatisticsMarkerFlags);
StaticProfilerMarkerRegistration s_CollectGPUSamples(g_CollectGPUSamplesMarker, kProfilerCategoryOverhead, "CollectGPUSamples", kStatisticsMarkerFlags);
}
