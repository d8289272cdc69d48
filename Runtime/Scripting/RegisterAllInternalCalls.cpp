#include "Runtime/Scripting/RegisterAllInternalCalls.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

void RegisterAllInternalCalls()
{
    for (const ModuleDeclaration* declaration : GetModuleDeclarations())
        for (void (*registerCalls)() : declaration->internalCalls)
            registerCalls();
}
