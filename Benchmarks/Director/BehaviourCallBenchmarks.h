// A playable behaviour's frame call through the graph (the callbacks cache, the frame record and
// ScriptingInvocation) against the runtime's invoke of a C# delegate to the same method.
#pragma once

namespace Kestu::Bench
{
class RatioReporter;
}

// Starts the managed runtime with the bench assembly; false when it cannot.
bool SetUpBehaviourCallBenchmarks();
void PrintBehaviourCallBenchmarkRatios(Kestu::Bench::RatioReporter& reporter);
void CleanUpBehaviourCallBenchmarks();
