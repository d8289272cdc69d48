// The managed side of an object that hosts a script: the class cached for the host's script.
#pragma once
#include "Runtime/Scripting/ScriptingTypes.h"

class SerializableManagedRef
{
public:
    // The class cached for the host's script; null when none is cached.
    ScriptingClassPtr GetClass() const { return m_Class; }
    void SetClass(ScriptingClassPtr klass) { m_Class = klass; }

private:
    ScriptingClassPtr m_Class = nullptr;
};
