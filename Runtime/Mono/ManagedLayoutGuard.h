// Start-up checks of the managed memory layout that native code relies on. The runtime lays
// out auto-layout classes with reference fields first, so every managed field that native
// code reads or writes by offset is listed here and checked against the live runtime; a
// mismatch is an error naming the class, the field and both offsets.
#pragma once
#include <cstdint>

struct ManagedFieldLayout
{
    const char* assemblyFileName;
    const char* nameSpace;
    const char* className;
    const char* fieldName;
    int32_t offset; // header included
};

// A value type native code reads or fills in place, by its whole size.
struct ManagedValueSize
{
    const char* assemblyFileName;
    const char* nameSpace;
    const char* className;
    int32_t size; // header excluded
};

// Object header 16 bytes (first field at 16), boxed values at +16, array elements from 32,
// value sizes equal instance sizes minus the header, the generic list's item array, size and
// version fields present by name. Runs when the runtime starts.
bool CheckManagedRuntimeLayout();
// Every field and value size the engine relies on whose class is loaded. Runs after the
// assemblies load.
bool CheckManagedFieldLayouts();
// One field; a class that is not loaded passes (its lookups report it elsewhere).
bool CheckManagedFieldLayout(const ManagedFieldLayout& layout);
// One value size; a class that is not loaded passes.
bool CheckManagedValueSize(const ManagedValueSize& value);
