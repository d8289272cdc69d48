// The generated list of this build's internal calls: one registration function per internal
// call, called in a fixed order by the managed runtime's start-up before the runtime starts.
#pragma once

void RegisterAllInternalCalls();
