// The classes this player knows by name, namespace, ClassID, base and module: the contract of
// the stored files, which name classes by ClassID. Data only: which of them are built follows
// from the modules that declare them (Runtime/Utilities/ModuleDeclaration.h); the others are
// registered from their row alone, without a factory.
#pragma once
#include <cstddef>
#include <cstdint>

struct KnownClass
{
    const char* name;
    const char* classNamespace; // "" for none
    int32_t classID;
    const char* baseName;
    const char* module;
    bool isAbstract;
};

// In registration order, which decides which registration wins when two use one ClassID.
// Object is not in the table: it registers itself at static initialisation.
const KnownClass* GetKnownClasses();
size_t GetKnownClassCount();
// By name, or null.
const KnownClass* FindKnownClass(const char* name);
