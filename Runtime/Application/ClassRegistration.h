// The build's class list: which native classes this player contains, with their modules. Start-up
// registers them (RegisterAllClasses) before the type registry numbers the classes.
#pragma once
#include <cstddef>
#include <cstdint>

struct TypeRecord;

// The message-parameter types, then the 81 classes of this build in list order. Object is not
// in the list: it registers itself when the object system starts.
void RegisterAllClasses();

// The static record of a class of this build's list (Object for 0), registered or not yet; null
// for a ClassID the list does not name. The module list names its classes through it.
TypeRecord* GetBuildClassRecord(int32_t classID);
size_t GetBuildClassCount();
