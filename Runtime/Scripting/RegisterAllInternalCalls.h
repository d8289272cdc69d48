// Every internal call of this build: the registration functions of every module declaration
// (Runtime/Utilities/ModuleDeclaration.h), in walk order, run by the managed runtime's start-up
// before the runtime starts.
#pragma once

void RegisterAllInternalCalls();
