// The layout writer: every field in declared order, no names, in the machine's byte order,
// through a cached stream writer. Strings are a 4-byte length and the bytes; arrays a 4-byte
// count and the elements (plain elements as one block); object references a 4-byte file id and
// an 8-byte path id. Cloning writes objects with it; the content builder writes object data.
#pragma once
#include <cstdint>
#include "Runtime/Serialize/CachedStreamWriter.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunction.h"

class Object;
class CacheWriterBase;

class LayoutBinaryWriter : public TransferBase
{
public:
    explicit LayoutBinaryWriter(uint32_t flags = kNoTransferFlags);

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }

    // Locks the cacher's first block; CompleteWriting tells it the final size.
    void BeginWriting(CacheWriterBase& cacher) { m_Cache.InitWrite(cacher); }
    void CompleteWriting() { m_Cache.CompleteWriting(); }
    CachedStreamWriter& GetCachedWriter() { return m_Cache; }

    // Carried for per-class transfers (cloning passes -2 and 0); nothing here reads them.
    int32_t GetBuildTarget() const { return m_BuildTarget; }
    void SetBuildTarget(int32_t target) { m_BuildTarget = target; }
    int32_t GetBuildOption() const { return m_BuildOption; }
    void SetBuildOption(int32_t option) { m_BuildOption = option; }

    void Align() { m_Cache.Align(); }

    template<class T>
    void Transfer(T& data, const char*, uint32_t = kNoTransferMetaFlags)
    {
        WriteValue(data);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char*, const char*, uint32_t = kNoTransferMetaFlags)
    {
        WriteValue(data);
    }

    // A string's body: length, bytes, then the alignment.
    void TransferStringBody(basic_string& data);
    // Bulk bytes of a known count: the count, then (TransferTypelessData) the bytes and an align;
    // a 0-byte block writes only its count.
    void TransferTypelessSize(const char* name, int32_t& size, uint32_t metaFlags = kNoTransferMetaFlags);
    void TransferTypelessData(int32_t size, const void* buffer);
    void TransferStreamingInfo(const char* name, StreamingInfo& info) { Transfer(info, name); }

    // The object's fields through its class's transfer slot.
    void TransferObject(Object& object);

private:
    template<class T>
    void WriteValue(T& data)
    {
        constexpr SerializeSort sort = kSerializeSort<T>;
        if constexpr (sort == SerializeSort::kPrimitive)
            m_Cache.Write(data);
        else if constexpr (sort == SerializeSort::kString)
            TransferStringBody(data);
        else if constexpr (sort == SerializeSort::kArray)
            WriteArray(data);
        else if constexpr (sort == SerializeSort::kReference)
            WriteReference(data.GetInstanceID());
        else
            SerializeTraits<T>::Transfer(data, *this);
    }

    template<class Container>
    void WriteArray(Container& data)
    {
        typedef typename SerializeArrayType<Container>::Element Element;
        const int32_t count = int32_t(data.size());
        m_Cache.Write(count);
        if constexpr (SerializeIsPlain<Element>::value)
        {
            if (count > 0)
                m_Cache.Write(data.data(), uint64_t(data.size()) * sizeof(Element));
        }
        else
        {
            for (Element& element : data)
                WriteValue(element);
        }
    }

    void WriteReference(int32_t instanceID);

    CachedStreamWriter m_Cache;
    int32_t m_BuildTarget;
    int32_t m_BuildOption;
};
