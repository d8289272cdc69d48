// The content builder's side of references between files: objects made for a file being written
// take their instance IDs from (registered path, local ID), and the references written into the
// file become (local file ID, local ID) pairs against it, each other file named by a reference
// becoming one of its externals under the path the player registers.
#pragma once
#include <cstddef>
#include <cstdint>

class Object;
struct TypeRecord;

struct ContentFileObject
{
    Object* object;
    int64_t localID;
};

struct ContentFileOptions
{
    bool bigEndian = false;
    bool typeTrees = true;
};

// An object of the class, registered under the instance ID of (registeredPath, localID). Needs
// the installed persistent manager.
Object* ProduceContentObject(const TypeRecord* type, const char* registeredPath, int64_t localID);

// Writes the objects (any order; written by ascending local ID) as the serialized file that the
// player opens under registeredPath, to outputPath. False (with an error) when the file cannot
// be written or an object cannot be described.
bool WriteContentFile(const char* registeredPath, const char* outputPath, const ContentFileObject* objects, size_t count,
    const ContentFileOptions& options = ContentFileOptions());
