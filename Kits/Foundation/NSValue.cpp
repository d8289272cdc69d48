#include "Kits/Foundation/NSValue.h"
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Kits/CoreFoundation/UUID.h"
#include "Kits/Sim/SimClock.h"

KITS_OBJC_IMPLEMENT_CLASS(NSValue, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSNumber, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSData, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSDate, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(NSUUID, nullptr)

NSValue::NSValue(const void* bytes, size_t size, const char* type)
    : m_ValueBytes(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size)
    , m_ValueType(type != nullptr ? type : "")
{
}

bool NSValue::getValue(void* bytes, size_t size) const
{
    if (bytes == nullptr || size != m_ValueBytes.size())
        return false;
    memcpy(bytes, m_ValueBytes.data(), size);
    return true;
}

NSNumber::NSNumber(char type, int64_t integer, double real)
    : m_Integer(integer)
    , m_Real(real)
{
    static const char kTypes[] = "cCiIsSlLqQfd";
    m_Type[0] = type != 0 && strchr(kTypes, type) != nullptr ? type : 'q';
    switch (m_Type[0])
    {
        case 'c': m_Integer = int8_t(integer); break;
        case 'C': m_Integer = uint8_t(integer); break;
        case 's': m_Integer = int16_t(integer); break;
        case 'S': m_Integer = uint16_t(integer); break;
        case 'i': m_Integer = int32_t(integer); break;
        case 'I': m_Integer = uint32_t(integer); break;
        case 'f': m_Real = double(float(real)); break;
        default: break;
    }
}

bool NSNumber::isEqualToNumber(const NSNumber* other) const
{
    if (other == nullptr)
        return false;
    if (isFloatingPoint() || other->isFloatingPoint())
        return doubleValue() == other->doubleValue();
    return m_Integer == other->m_Integer;
}

NSData::NSData(void* bytes, NSUInteger length, std::function<void(void*, NSUInteger)> deallocator)
    : m_NoCopy(true)
    , m_External(bytes)
    , m_ExternalLength(bytes != nullptr ? length : 0)
    , m_Deallocator(std::move(deallocator))
{
}

NSData::~NSData()
{
    if (m_Deallocator)
        m_Deallocator(m_External, m_ExternalLength);
}

bool NSData::isEqualToData(const NSData* other) const
{
    return other != nullptr && other->length() == length() && (length() == 0 || memcmp(other->bytes(), bytes(), length()) == 0);
}

kits::Ref<NSData> NSData::dataWithBytes(const void* bytes, NSUInteger length)
{
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    return kits::New<NSData>(bytes != nullptr ? std::vector<uint8_t>(begin, begin + length) : std::vector<uint8_t>());
}

kits::Ref<NSData> NSData::dataWithContentsOfFile(const char* path, std::string* error)
{
    auto fail = [&](int code) {
        if (error != nullptr)
            *error = std::string("The file \"") + (path ? path : "") + "\" couldn't be opened. (" + strerror(code) + ")";
        return kits::Ref<NSData>();
    };
    if (path == nullptr)
        return fail(EINVAL);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return fail(errno);
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        const int code = errno != 0 ? errno : EISDIR;
        close(fd);
        return fail(code);
    }
    std::vector<uint8_t> bytes(size_t(status.st_size));
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t count = pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += size_t(count);
    }
    close(fd);
    if (done != bytes.size())
        return fail(EIO);
    return kits::New<NSData>(std::move(bytes));
}

kits::Ref<NSDate> NSDate::date()
{
    return kits::New<NSDate>(kits::sim::WallClock());
}

kits::Ref<NSDate> NSDate::dateWithTimeIntervalSinceNow(NSTimeInterval seconds)
{
    return kits::New<NSDate>(kits::sim::WallClock() + seconds);
}

NSTimeInterval NSDate::timeIntervalSinceNow() const
{
    return m_SecondsSince1970 - kits::sim::WallClock();
}

NSUUID::NSUUID()
{
    const CoreFoundation::UUIDBytes uuid = CoreFoundation::UUIDCreate();
    memcpy(m_Bytes, uuid.bytes, sizeof(m_Bytes));
}

NSUUID::NSUUID(const uint8_t (&bytes)[16])
{
    memcpy(m_Bytes, bytes, sizeof(m_Bytes));
}

kits::Ref<NSUUID> NSUUID::UUIDWithString(const char* text)
{
    if (text == nullptr || strlen(text) != 36)
        return nullptr;
    uint8_t bytes[16];
    int byte = 0;
    for (int i = 0; i < 36;)
    {
        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
            if (text[i++] != '-')
                return nullptr;
            continue;
        }
        unsigned value;
        if (!isxdigit(static_cast<unsigned char>(text[i])) || !isxdigit(static_cast<unsigned char>(text[i + 1])) || sscanf(text + i, "%2x", &value) != 1)
            return nullptr;
        bytes[byte++] = uint8_t(value);
        i += 2;
    }
    return kits::New<NSUUID>(bytes);
}

kits::Ref<NSString> NSUUID::UUIDString() const
{
    char text[37];
    snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
        m_Bytes[0], m_Bytes[1], m_Bytes[2], m_Bytes[3], m_Bytes[4], m_Bytes[5], m_Bytes[6], m_Bytes[7],
        m_Bytes[8], m_Bytes[9], m_Bytes[10], m_Bytes[11], m_Bytes[12], m_Bytes[13], m_Bytes[14], m_Bytes[15]);
    return NSString::string(text);
}
