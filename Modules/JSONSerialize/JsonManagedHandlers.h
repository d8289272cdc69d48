// Script fields as JSON: the handler tables of the JSON reader and writer kinds, and the module's
// load step that makes both kinds known when the scripting manager starts.
#pragma once
#include "Runtime/Mono/ManagedTransferPlan.h"

void BuildJsonReaderHandlerTable(ManagedTransferHandlerTable& table);
void BuildJsonWriterHandlerTable(ManagedTransferHandlerTable& table);

// Builds both tables anew and registers them at their kinds (replacing tables there); the
// cached plans of classes go with the old ones. The scripting manager's start calls it.
void CreateJsonHandlerTables();

// Once: the tables are created when the scripting manager has loaded, and every script class's
// plan record gains the JSON plans. Unloading undoes both; registered tables stay.
void LoadJSONSerializeModule();
void UnloadJSONSerializeModule();
