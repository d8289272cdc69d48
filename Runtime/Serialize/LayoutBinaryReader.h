// The layout reader: the inverse of the layout writer, for data whose stored layout and byte
// order equal the running class's. No names, no conversion, no byte swapping. It reads through
// a cached stream bound to the object's byte range: reads outside it are reported once by the
// stream and yield zeros. Array counts and string lengths are checked against the bytes left in
// the range before any container is sized.
#pragma once
#include <cstdint>
#include "Runtime/Serialize/CachedStreamReader.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunction.h"

class Object;
class CacheReaderBase;

class LayoutBinaryReader : public TransferBase
{
public:
    explicit LayoutBinaryReader(uint32_t flags = kNoTransferFlags);

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }

    // Binds the stream to [position, position + size) of the cacher's content.
    void BeginReading(CacheReaderBase& cacher, uint64_t position, uint64_t size) { m_Cache.InitRead(cacher, position, size); }
    // Ends the stream; the position reached tells how many bytes the transfer consumed.
    uint64_t EndReading() { return m_Cache.End(); }
    CachedStreamReader& GetCachedReader() { return m_Cache; }

    void Align() { m_Cache.Align(); }

    template<class T>
    void Transfer(T& data, const char*, uint32_t = kNoTransferMetaFlags)
    {
        ReadValue(data);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char*, const char*, uint32_t = kNoTransferMetaFlags)
    {
        ReadValue(data);
    }

    void TransferStringBody(basic_string& data);
    // The stored count (0 when it does not fit in the bytes left); then TransferTypelessData reads
    // the bytes into buffer (skips them when buffer is null) and aligns. A 0-byte block reads
    // nothing more.
    void TransferTypelessSize(const char* name, int32_t& size, uint32_t metaFlags = kNoTransferMetaFlags);
    void TransferTypelessData(int32_t size, void* buffer);
    void TransferStreamingInfo(const char* name, StreamingInfo& info) { Transfer(info, name); }

    void TransferObject(Object& object);

    // False (after the stream's corruption report) when count elements of at least minSize bytes
    // each do not fit between the cursor and the range end, or count is negative.
    bool CheckCount(int32_t count, uint64_t minSize);

private:
    template<class T>
    void ReadValue(T& data)
    {
        constexpr SerializeSort sort = kSerializeSort<T>;
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t stored;
            m_Cache.Read(stored);
            data = stored != 0;
        }
        else if constexpr (sort == SerializeSort::kPrimitive)
            m_Cache.Read(data);
        else if constexpr (sort == SerializeSort::kString)
            TransferStringBody(data);
        else if constexpr (sort == SerializeSort::kArray)
            ReadArray(data);
        else if constexpr (sort == SerializeSort::kReference)
            data.SetInstanceID(ReadReference());
        else
            SerializeTraits<T>::Transfer(data, *this);
    }

    template<class Container>
    void ReadArray(Container& data)
    {
        typedef typename SerializeArrayType<Container>::Element Element;
        int32_t count = 0;
        m_Cache.Read(count);
        if (!CheckCount(count, kSerializeMinStoredSize<Element>))
            count = 0;
        if constexpr (SerializeIsPlain<Element>::value)
        {
            // One block copy; the stream zero-fills whatever it cannot read, so the elements
            // need no initialisation first.
            data.resize_uninitialized(size_t(count));
            if (data.size() == size_t(count))
            {
                if (count > 0)
                    m_Cache.Read(data.data(), uint64_t(count) * sizeof(Element));
            }
            else
                m_Cache.Skip(uint64_t(count) * sizeof(Element));
        }
        else
        {
            data.resize_initialized(size_t(count), Element());
            if (data.size() == size_t(count))
            {
                for (Element& element : data)
                    ReadValue(element);
            }
            else
            {
                // Containers that could not make room (an exhausted animation allocator) stay
                // empty; the elements are still read past.
                for (int32_t i = 0; i < count; ++i)
                {
                    Element skipped{};
                    ReadValue(skipped);
                }
            }
        }
    }

    int32_t ReadReference();

    CachedStreamReader m_Cache;
};
