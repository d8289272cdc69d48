// Optional engine modules are reached through their interfaces: a module publishes its
// interface object when it loads (SetModuleInterface<IAudio>(module)) and clears it before it
// unloads; every user asks GetModuleInterface<IAudio>() and skips the feature on null. The core
// thus never links against optional modules, and an interface no module of this build provides
// stays null. No locking and no counting: the module that publishes an interface owns it.
// Each interface header names its pair of accessors over these (GetIAudio and SetIAudio).
#pragma once
#include "Runtime/Utilities/ModuleDeclaration.h"

template<class Interface>
Interface*& ModuleInterfaceSlot()
{
    static Interface* s_Interface = nullptr;
    return s_Interface;
}

template<class Interface>
Interface* GetModuleInterface()
{
    return ModuleInterfaceSlot<Interface>();
}

template<class Interface>
void SetModuleInterface(Interface* instance)
{
    ModuleInterfaceSlot<Interface>() = instance;
}

// The declaration's record of an interface the module publishes.
template<class Interface>
const void* GetModuleInterfaceAddress()
{
    return ModuleInterfaceSlot<Interface>();
}

template<class Interface>
constexpr DeclaredInterface DeclareInterface(const char* name)
{
    return DeclaredInterface{name, &GetModuleInterfaceAddress<Interface>};
}
