// The source-update benchmarks make their sources at first use; this frees them.
#pragma once

void TearDownAudioSources();

namespace Kestu::Bench
{
class RatioReporter;
}
// The mixer benchmarks' engine/anchor ratios (AudioMixerBenchmarks.cpp).
void PrintAudioMixerRatios(Kestu::Bench::RatioReporter& reporter);
