// The test classes that the delayed-call, transform child-access and component class tests make,
// registered once per process beside the build's classes, which the managed test harness
// registers.
#pragma once
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ManagedObjectHost.h"
#include "Runtime/Scripting/SerializableManagedRef.h"

namespace frame_test
{
// Any live object can be the target of a delayed call.
class Target : public Object
{
    REGISTER_CLASS(Target, Object);

public:
    Target(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
};

// The script reference of the test host; its kind texts are never asked for.
class ScriptHostReference : public ObjectStoredSerializableManagedRef
{
public:
    basic_string GetScriptErrorMessage() const override { return basic_string(); }
};

// A component that hosts a script, as script behaviours do.
class ScriptHost : public Kestu::Component, public IManagedObjectHost
{
    REGISTER_CLASS(ScriptHost, Kestu::Component);

public:
    ScriptHost(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}
    ~ScriptHost() override { reference.ReleaseManagedObject(*this); }
    SerializableManagedRef& GetManagedReference() override { return reference; }

    ScriptHostReference reference;
};
}

void RegisterFrameTestClasses();
