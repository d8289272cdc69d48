// Writes serialized files in any format version from 0 to 17 (the layout of 17 for anything
// newer), little- or big-endian: the 20-byte header, the metadata with type records (type trees
// in the binary or nested form the version calls for), the object table, script types,
// externals and the user information string, then the caller's object bytes. Object bytes are
// written as given: the caller supplies them in the file's byte order.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/Hash128.h"

class TypeTree;

struct SerializedFileWriterType
{
    int32_t classID = 0;
    // Version 16 and later.
    bool stripped = false;
    // Version 17 and later.
    int16_t scriptTypeIndex = -1;
    // Version 13 and later; the script hash is written for class -1, 114 or a script type index.
    Hash128 scriptID;
    Hash128 oldTypeHash;
    // Required when the file carries type trees.
    const TypeTree* tree = nullptr;
};

struct SerializedFileWriterObject
{
    int64_t pathID = 0;
    // From version 16 the type index; before, the class ID matched against the type records.
    uint32_t typeID = 0;
    // Before version 16.
    int16_t classID = 0;
    // Versions 11 to 16.
    int16_t scriptTypeIndex = -1;
    // Versions 15 and 16.
    uint8_t stripped = 0;
    const void* data = nullptr;
    uint32_t size = 0;
    // When 0 or more, written as the byte size instead of size (damaged files for tests).
    int64_t declaredByteSize = -1;
};

struct SerializedFileWriterDesc
{
    uint32_t version = 17;
    bool bigEndian = false;
    // Null: the engine's own version.
    const char* engineVersion = nullptr;
    int32_t targetPlatform = SerializedFile::kPlayerTargetPlatform;
    // Version 13 and later; older files always carry type trees.
    bool hasTypeTrees = true;
    dynamic_array<SerializedFileWriterType> types{MemLabelIdentifier::Serialization};
    dynamic_array<SerializedFileWriterObject> objects{MemLabelIdentifier::Serialization};
    dynamic_array<LocalSerializedObjectIdentifier> scriptTypes{MemLabelIdentifier::Serialization};
    dynamic_array<FileIdentifier> externals{MemLabelIdentifier::Serialization};
    const char* userInformation = "";
    // Zero bytes appended to the metadata after the user information (damaged files for tests).
    uint32_t trailingMetadataBytes = 0;
    // Object data starts at a multiple of this (version 9 and later); objects at multiples of 8.
    uint32_t dataAlignment = 16;
};

// Where the writer put things, for tests that damage a file on purpose.
struct SerializedFileWriterLayout
{
    uint64_t metadataOffset = 0; // first byte of the metadata proper (after the endianness byte before version 9)
    uint64_t metadataSize = 0;   // the header's metadata size
    uint64_t dataOffset = 0;
    uint64_t fileSize = 0;
};

// False (with an error) when the description cannot be written: a file with type trees and a
// type without one, or data larger than the format holds.
bool WriteSerializedFile(const SerializedFileWriterDesc& desc, dynamic_array<uint8_t>& output, SerializedFileWriterLayout* layout = nullptr);
bool WriteSerializedFileToPath(const SerializedFileWriterDesc& desc, const char* path);
