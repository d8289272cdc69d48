// Test doubles of the binary transfer kinds: a layout writer into a byte vector and the matching
// reader, with what the object-model transfers need of a tolerant reader (a stored version and
// fields missing from the stored data). Fields are recorded by name with their meta flags.
#pragma once
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"

namespace TransferTest
{
template<class T>
struct IsDynamicArray : std::false_type
{
};
template<class T, size_t A>
struct IsDynamicArray<dynamic_array<T, A>> : std::true_type
{
};
template<class T>
struct IsPPtr : std::false_type
{
};
template<class T>
struct IsPPtr<PPtr<T>> : std::true_type
{
};

struct Field
{
    std::string name;
    uint32_t metaFlags;
};

class LayoutWriter
{
public:
    explicit LayoutWriter(uint32_t flags = 0) : m_Flags(flags) {}

    bool IsReading() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool DidReadLastProperty() const { return true; }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    uint32_t GetFlags() const { return m_Flags; }
    void SetVersion(int version) { versions.push_back(version); }
    void Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }

    template<class T>
    void Transfer(T& value, const char* name, uint32_t metaFlags = 0)
    {
        fields.push_back(Field{name, metaFlags});
        Write(value);
    }

    std::vector<uint8_t> bytes;
    std::vector<Field> fields;
    std::vector<int> versions;

private:
    template<class T>
    void Write(T& value)
    {
        if constexpr (std::is_arithmetic_v<T>)
            WriteBytes(&value, sizeof(T));
        else if constexpr (std::is_same_v<T, basic_string>)
        {
            int32_t length = static_cast<int32_t>(value.size());
            WriteBytes(&length, 4);
            WriteBytes(value.data(), value.size());
            Align();
        }
        else if constexpr (IsDynamicArray<T>::value)
        {
            int32_t count = static_cast<int32_t>(value.size());
            WriteBytes(&count, 4);
            for (auto& element : value)
                Transfer(element, "data");
        }
        else if constexpr (IsPPtr<T>::value)
        {
            int32_t instanceID = value.GetInstanceID();
            WriteBytes(&instanceID, 4);
        }
        else
            value.Transfer(*this);
    }

    void WriteBytes(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }

    uint32_t m_Flags;
};

class LayoutReader
{
public:
    // storedVersion: the version the data was written with (the tolerant reader's view);
    // missingFields: top-level names the stored data lacks.
    LayoutReader(std::vector<uint8_t> data, int storedVersion = 1000, std::set<std::string> missingFields = {}, uint32_t flags = 0)
        : m_Data(std::move(data)), m_StoredVersion(storedVersion), m_Missing(std::move(missingFields)), m_Flags(flags)
    {
    }

    bool IsReading() const { return true; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool DidReadLastProperty() const { return m_LastFound; }
    bool IsVersionSmallerOrEqual(int version) const { return m_StoredVersion <= version; }
    uint32_t GetFlags() const { return m_Flags; }
    void SetVersion(int) {}
    void Align() { m_Position = (m_Position + 3) & ~size_t(3); }

    template<class T>
    void Transfer(T& value, const char* name, uint32_t = 0)
    {
        if (m_Depth == 0 && m_Missing.count(name) != 0)
        {
            m_LastFound = false;
            return;
        }
        ++m_Depth;
        Read(value);
        --m_Depth;
        m_LastFound = true;
    }

    bool overrun = false;
    size_t Position() const { return m_Position; }

private:
    template<class T>
    void Read(T& value)
    {
        if constexpr (std::is_arithmetic_v<T>)
            ReadBytes(&value, sizeof(T));
        else if constexpr (std::is_same_v<T, basic_string>)
        {
            int32_t length = 0;
            ReadBytes(&length, 4);
            if (length < 0 || static_cast<size_t>(length) > m_Data.size() - m_Position)
            {
                overrun = true;
                length = 0;
            }
            value.assign(reinterpret_cast<const char*>(m_Data.data() + m_Position), static_cast<size_t>(length));
            m_Position += static_cast<size_t>(length);
            Align();
        }
        else if constexpr (IsDynamicArray<T>::value)
        {
            int32_t count = 0;
            ReadBytes(&count, 4);
            if (count < 0 || static_cast<size_t>(count) > m_Data.size() - m_Position)
            {
                overrun = true;
                count = 0;
            }
            value.clear();
            value.resize_initialized(static_cast<size_t>(count));
            for (auto& element : value)
                Transfer(element, "data");
        }
        else if constexpr (IsPPtr<T>::value)
        {
            int32_t instanceID = 0;
            ReadBytes(&instanceID, 4);
            value.SetInstanceID(instanceID);
        }
        else
            value.Transfer(*this);
    }

    void ReadBytes(void* out, size_t size)
    {
        if (size > m_Data.size() - m_Position)
        {
            overrun = true;
            std::memset(out, 0, size);
            m_Position = m_Data.size();
            return;
        }
        std::memcpy(out, m_Data.data() + m_Position, size);
        m_Position += size;
    }

    std::vector<uint8_t> m_Data;
    size_t m_Position = 0;
    int m_StoredVersion;
    std::set<std::string> m_Missing;
    uint32_t m_Flags;
    int m_Depth = 0;
    bool m_LastFound = true;
};
}
