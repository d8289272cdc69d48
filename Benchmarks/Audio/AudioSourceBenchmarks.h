// The source-update benchmarks make their sources at first use; this frees them.
#pragma once

void TearDownAudioSources();
