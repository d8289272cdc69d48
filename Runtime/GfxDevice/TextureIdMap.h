// The map from the engine's texture IDs to the devices' records of the native objects behind
// them: 1024 page pointers, each page of 1024 record pointers made on first use, for IDs below
// 0x100000. Each device keeps its own kind of record (the OpenGL ES device's TextureRecordGLES,
// the Metal device's TextureIdEntryMetal); the map owns the records it holds. A record that is
// replaced or removed stays readable until the end of the next frame (the end-of-frame callbacks
// free it), so a reader on another thread never follows a freed one. An out-of-range ID is
// refused with an error and never indexes the table. The pages and the records they hold go at
// once when a device is destroyed and at engine shutdown; the table itself is static storage
// that no destructor frees.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/MemoryMacros.h"
// The ids the map is indexed by come from the device's texture id pool.
#include "Runtime/GfxDevice/GfxDevicePools.h"

// What a device keeps per texture ID. Made with KESTU_NEW under the label GfxDevice, unless the
// kind frees its records itself (Destroy).
struct TextureIdRecord
{
    virtual ~TextureIdRecord() = default;
    // How the map frees a record it no longer holds; a kind made from a pool of its own gives it
    // back there.
    virtual void Destroy() { KESTU_DELETE(this, MemLabelIdentifier::GfxDevice); }
    // Which device's kind of record this is (each kind sets its own kKind; 0 for a plain one).
    uint8_t kind = 0;
};

class TextureIdMap
{
public:
    static constexpr uint32_t kPageSize = 1024;
    static constexpr uint32_t kMaxTextureID = 0x100000;

    // Stores the record under the ID (making its page), retiring the one held before; false, with
    // "Resource ID out of range in UpdateResource: ...", for an ID of 0x100000 or more (the record
    // is freed then too).
    static bool UpdateResource(uint32_t textureID, TextureIdRecord* record);
    // The ID's record, null when none was stored; an out-of-range ID logs "Resource ID out of
    // range in GetResource: ..." and answers null.
    static TextureIdRecord* GetResource(uint32_t textureID);
    // Empties the ID's entry and retires its record.
    static void RemoveResource(uint32_t textureID);
    // Frees every record and page at once (device destruction, engine shutdown: no reader left).
    static void Clear();
    // Pages made and not freed yet.
    static uint32_t GetPageCount();
};

// The ID's record if it is of the kind asked for; null when there is none or it is another
// device's (devices made one after another in one process may leave theirs).
template<typename Record>
Record* GetTextureIdRecordOfKind(uint32_t textureID)
{
    TextureIdRecord* record = TextureIdMap::GetResource(textureID);
    return record != nullptr && record->kind == Record::kKind ? static_cast<Record*>(record) : nullptr;
}

// A device's record of the ID (of the kind the running device keeps), made when missing or held
// by another device's kind; null for an ID out of the map's range.
template<typename Record>
Record* GetOrCreateTextureIdRecord(uint32_t textureID)
{
    if (Record* record = GetTextureIdRecordOfKind<Record>(textureID))
        return record;
    Record* record = KESTU_NEW(Record, MemLabelIdentifier::GfxDevice);
    return TextureIdMap::UpdateResource(textureID, record) ? record : nullptr;
}
