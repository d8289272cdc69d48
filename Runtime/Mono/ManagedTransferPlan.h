// Per-class plans that move the serialized fields of script objects through each transfer kind.
#pragma once
#include <cstdint>

// The plans of one script class, one per transfer kind; held by the class's MonoScriptCache.
struct ScriptTransferPlans;

// Frees every plan of the record, then the record; nothing for null.
void DestroyScriptTransferPlans(ScriptTransferPlans* plans);
