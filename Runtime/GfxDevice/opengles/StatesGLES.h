// The OpenGL ES device's render state objects: one per distinct description, interned in an
// ordered cache of the device's state record and never freed before the device; binding
// compares pointers and then sends only what differs from the object bound before.
#pragma once
#include <cstdint>
#include <cstring>
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

struct DeviceBlendStateGLES : DeviceBlendState
{
    BlendStateGLES gl;
};
struct DeviceDepthStateGLES : DeviceDepthState
{
    GLenum compare = 0;
};
struct DeviceStencilStateGLES : DeviceStencilState
{
};
struct DeviceRasterStateGLES : DeviceRasterState
{
};

// The keys: every byte defined, compared as bytes.
struct BlendStateKeyGLES
{
    GfxBlendState description;
};
struct DepthStateKeyGLES
{
    uint8_t write;
    uint8_t compare;
    uint16_t glCompare;
};
struct StencilStateKeyGLES
{
    uint8_t bytes[12];
};
struct RasterStateKeyGLES
{
    int32_t cullMode;
    int32_t depthBias;
    float slopeBias;
    uint8_t depthClip;
    uint8_t conservative;
    uint8_t padding[2];
};
BlendStateKeyGLES MakeBlendStateKeyGLES(const GfxBlendState& state);
DepthStateKeyGLES MakeDepthStateKeyGLES(const GfxDepthState& state);
StencilStateKeyGLES MakeStencilStateKeyGLES(const GfxStencilState& state);
RasterStateKeyGLES MakeRasterStateKeyGLES(const GfxRasterState& state);

// An ordered set of objects by key (binary search over a sorted array); the objects' addresses
// stay the same for the cache's life. Label GfxDevice.
template<typename Object, typename Key>
class StateCacheGLES
{
public:
    StateCacheGLES() = default;
    StateCacheGLES(const StateCacheGLES&) = delete;
    StateCacheGLES& operator=(const StateCacheGLES&) = delete;
    ~StateCacheGLES() { Clear(); }

    // The object of the key; made by make(object) when the cache has none.
    template<typename Make>
    Object* Intern(const Key& key, Make make)
    {
        auto less = [](const Entry& entry, const Key& k) { return std::memcmp(&entry.key, &k, sizeof(Key)) < 0; };
        Entry* position = std::lower_bound(m_Entries.begin(), m_Entries.end(), key, less);
        if (position != m_Entries.end() && std::memcmp(&position->key, &key, sizeof(Key)) == 0)
            return position->object;
        Object* object = KESTU_NEW(Object, MemLabelIdentifier::GfxDevice);
        make(*object);
        const size_t index = size_t(position - m_Entries.begin());
        m_Entries.insert(m_Entries.begin() + index, Entry{key, object});
        return object;
    }
    size_t Count() const { return m_Entries.size(); }
    void Clear()
    {
        for (Entry& entry : m_Entries)
            KESTU_DELETE(entry.object, MemLabelIdentifier::GfxDevice);
        m_Entries.clear();
    }

private:
    struct Entry
    {
        Key key;
        Object* object;
    };
    dynamic_array<Entry> m_Entries{MemLabelIdentifier::GfxDevice};
};
