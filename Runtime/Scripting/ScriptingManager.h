// Access to the scripting manager (the managed runtime's manager object).
#pragma once

class MonoManager;

// The scripting manager, or null before it exists (defined with the manager).
MonoManager* GetScriptingManagerIfExists();
