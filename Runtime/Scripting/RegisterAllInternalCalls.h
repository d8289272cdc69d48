// The list of this build's internal calls: one registration function per binding unit, called
// in a fixed order by the managed runtime's start-up before the runtime starts. Start-up
// (Runtime/Application) implements it, as it sees every module's bindings.
#pragma once

void RegisterAllInternalCalls();
