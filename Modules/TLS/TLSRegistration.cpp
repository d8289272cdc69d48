// The TLS module: its load builds the interface table once, publishes it as the module's
// interface and hands it to the managed runtime. Unloading only clears the loaded flag; the table
// lives in static storage and stays valid.
#include "Modules/TLS/TLSInterface.h"
#include "Runtime/Utilities/ModuleDeclaration.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
bool s_TLSModuleLoaded = false;
bool s_TLSTableHandedOver = false;

// The managed runtime's hook for an engine-provided TLS implementation. The embedded runtime has
// none, so its secure sockets keep their own code and the table is only kept here.
void InstallManagedTlsInterface(const TlsInterfaceTable*) {}

void LoadTLSModule()
{
    s_TLSModuleLoaded = true;
    if (s_TLSTableHandedOver)
        return;
    s_TLSTableHandedOver = true;
    const TlsInterfaceTable* table = GetTlsInterfaceTable();
    SetModuleInterface<const TlsInterfaceTable>(table);
    InstallManagedTlsInterface(table);
}

void UnloadTLSModule()
{
    s_TLSModuleLoaded = false;
}
}

const ModuleDeclaration kTLSModule = {
    .name = "TLS",
    .engineModule = "TLS",
    .interfaces = {DeclareInterface<const TlsInterfaceTable>("TlsInterfaceTable")},
    .load = &LoadTLSModule,
    .unload = &UnloadTLSModule,
};
KESTU_REGISTER_MODULE_DECLARATION(kTLSModule);
