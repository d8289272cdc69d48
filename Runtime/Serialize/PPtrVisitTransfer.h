// The reference visitor: ignores every value and hands each object reference it meets to a
// function with the meta flags in effect (the field's and those of the fields enclosing it);
// when remapping, the function's answer replaces the reference. Cloning remaps the copy's
// references with it; reference collection and the unused-asset walk follow references with it.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunction.h"

class Object;

class PPtrVisitTransfer : public TransferBase
{
public:
    // The instance ID that replaces the visited one (only used when remapping).
    typedef int32_t (*VisitFunction)(void* userData, int32_t instanceID, uint32_t metaFlags);

    PPtrVisitTransfer(VisitFunction function, void* userData, bool remap, uint32_t flags = kNoTransferFlags);

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    bool IsRemapPPtrTransfer() const { return m_Remap; }

    void Align() {}

    void PushMetaFlag(uint32_t metaFlags) { m_MetaFlags.push_back(metaFlags | m_MetaFlags.back()); }
    void PopMetaFlag() { m_MetaFlags.pop_back(); }
    uint32_t GetMetaFlags() const { return m_MetaFlags.back(); }

    template<class T>
    void Transfer(T& data, const char*, uint32_t metaFlags = kNoTransferMetaFlags)
    {
        if constexpr (kSerializeSort<T> == SerializeSort::kPrimitive || kSerializeSort<T> == SerializeSort::kString || SerializeIsPlain<T>::value)
            return;
        else
        {
            if (metaFlags != 0)
                PushMetaFlag(metaFlags);
            VisitValue(data);
            if (metaFlags != 0)
                PopMetaFlag();
        }
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, uint32_t metaFlags = kNoTransferMetaFlags)
    {
        Transfer(data, name, metaFlags);
    }

    void TransferStringBody(basic_string&) {}
    void TransferTypelessSize(const char*, int32_t&, uint32_t = kNoTransferMetaFlags) {}
    void TransferTypelessData(int32_t, const void*) {}
    void TransferStreamingInfo(const char*, StreamingInfo&) {}

    // One reference: the function sees it, and a remap stores the answer.
    void VisitReference(int32_t& instanceID);
    void TransferObject(Object& object);

private:
    template<class T>
    void VisitValue(T& data)
    {
        constexpr SerializeSort sort = kSerializeSort<T>;
        if constexpr (sort == SerializeSort::kArray)
        {
            typedef typename SerializeArrayType<T>::Element Element;
            if constexpr (kSerializeSort<Element> != SerializeSort::kPrimitive && kSerializeSort<Element> != SerializeSort::kString &&
                          !SerializeIsPlain<Element>::value)
            {
                for (Element& element : data)
                    VisitValue(element);
            }
        }
        else if constexpr (sort == SerializeSort::kReference)
        {
            int32_t instanceID = data.GetInstanceID();
            VisitReference(instanceID);
            data.SetInstanceID(instanceID);
        }
        else if constexpr (sort == SerializeSort::kCompound)
            SerializeTraits<T>::Transfer(data, *this);
    }

    VisitFunction m_Function;
    void* m_VisitUserData;
    bool m_Remap;
    dynamic_array<uint32_t> m_MetaFlags; // bottom entry 0
};
