// The build's classes: the known-class table (Runtime/BaseClasses/KnownClasses.h) in its order,
// each registered by the module that declares it, or from its row alone when no module does.
// Start-up registers them (RegisterAllClasses) before the type registry numbers the classes.
#pragma once
#include <cstddef>
#include <cstdint>

struct TypeRecord;

// The message-parameter types, then every class of the known-class table in table order.
// Object is not in the table: it registers itself when the object system starts.
void RegisterAllClasses();
// Only the classes the selected modules declare (tests), in table order.
void RegisterDeclaredClasses();

// The static record of a known class (Object for 0), registered or not yet; null for a ClassID
// or name the table does not know.
TypeRecord* GetBuildClassRecord(int32_t classID);
TypeRecord* GetBuildClassRecord(const char* name);
