// The content builder's side of references between files: objects made for a file being written
// take their instance IDs from (registered path, local ID), and the references written into the
// file become (local file ID, local ID) pairs against it, each other file named by a reference
// becoming one of its externals under the path the player registers.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

class Object;
class TypeTree;
struct TypeRecord;

struct ContentFileObject
{
    Object* object;
    int64_t localID;
    // When set, stored instead of the object's own layout and generated tree: a record whose
    // stored form holds more than the running class writes (a script's assembly name). Objects
    // of one class share the tree of the first of them.
    const TypeTree* tree = nullptr;
    const dynamic_array<uint8_t>* data = nullptr;
    // When set (with tree), the object's bytes come from it while the file is written (so its
    // references resolve against the file, with the flags given), and the object's type record
    // is one of its tree's own, shared only with objects given the same tree: objects of one
    // class may then be stored in different forms.
    void (*writeData)(Object& object, const void* context, dynamic_array<uint8_t>& bytes, uint32_t flags) = nullptr;
    const void* writeContext = nullptr;
};

struct ContentFileOptions
{
    bool bigEndian = false;
    bool typeTrees = true;
    // Null: the engine's own version (files without type trees must carry it, or end in "\n2").
    const char* engineVersion = nullptr;
};

// An object of the class, registered under the instance ID of (registeredPath, localID). Needs
// the installed persistent manager.
Object* ProduceContentObject(const TypeRecord* type, const char* registeredPath, int64_t localID);

// Writes the objects (any order; written by ascending local ID) as the serialized file that the
// player opens under registeredPath, to outputPath. A behaviour with a script gets a type record
// of its own per script, naming the script in the file's script types. False (with an error) when the file cannot
// be written or an object cannot be described.
bool WriteContentFile(const char* registeredPath, const char* outputPath, const ContentFileObject* objects, size_t count,
    const ContentFileOptions& options = ContentFileOptions());
