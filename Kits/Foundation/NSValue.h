// Value objects: NSValue (a copy of a plain value with its type code), NSNumber (a number that
// remembers its C type as the platform's one-letter objCType code: c C i I s S l L q Q f d),
// NSData (bytes), NSDate (a point on the kits' wall clock) and NSUUID.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "Kits/Foundation/NSString.h"

// A plain value copied in; getValue copies it out only into a value of the same size.
class NSValue : public NSObject
{
    KITS_OBJC_CLASS(NSValue, NSObject)

public:
    NSValue() = default;
    NSValue(const void* bytes, size_t size, const char* type);

    template<typename T>
    static kits::Ref<NSValue> valueWithValue(const T& value, const char* type)
    {
        return kits::New<NSValue>(&value, sizeof(T), type);
    }
    const std::string& valueType() const { return m_ValueType; }
    // False (and nothing written) when the stored value has another size.
    template<typename T>
    bool getValue(T& value) const
    {
        return getValue(&value, sizeof(T));
    }
    bool getValue(void* bytes, size_t size) const;

private:
    std::vector<uint8_t> m_ValueBytes;
    std::string m_ValueType;
};

class NSNumber : public NSObject
{
    KITS_OBJC_CLASS(NSNumber, NSObject)

public:
    NSNumber() = default;
    // An integer type code with its value, or 'f' / 'd' with a floating-point value.
    NSNumber(char type, int64_t integer, double real);

    static kits::Ref<NSNumber> numberWithBool(bool value) { return kits::New<NSNumber>('c', value ? 1 : 0, 0.0); }
    static kits::Ref<NSNumber> numberWithInt(int32_t value) { return kits::New<NSNumber>('i', value, 0.0); }
    static kits::Ref<NSNumber> numberWithInteger(NSInteger value) { return kits::New<NSNumber>('q', value, 0.0); }
    static kits::Ref<NSNumber> numberWithLongLong(long long value) { return kits::New<NSNumber>('q', value, 0.0); }
    static kits::Ref<NSNumber> numberWithFloat(float value) { return kits::New<NSNumber>('f', 0, value); }
    static kits::Ref<NSNumber> numberWithDouble(double value) { return kits::New<NSNumber>('d', 0, value); }

    // "q", "f", ... as the platform's @encode of the stored type.
    const char* objCType() const { return m_Type; }
    bool isFloatingPoint() const { return m_Type[0] == 'f' || m_Type[0] == 'd'; }
    int32_t intValue() const { return int32_t(integerValue()); }
    NSInteger integerValue() const { return isFloatingPoint() ? NSInteger(m_Real) : NSInteger(m_Integer); }
    long long longLongValue() const { return isFloatingPoint() ? (long long)m_Real : m_Integer; }
    float floatValue() const { return float(doubleValue()); }
    double doubleValue() const { return isFloatingPoint() ? m_Real : double(m_Integer); }
    bool boolValue() const { return isFloatingPoint() ? m_Real != 0.0 : m_Integer != 0; }
    bool isEqualToNumber(const NSNumber* other) const;

private:
    char m_Type[2] = {'i', 0};
    int64_t m_Integer = 0;
    double m_Real = 0.0;
};

class NSData : public NSObject
{
    KITS_OBJC_CLASS(NSData, NSObject)

public:
    NSData() = default;
    explicit NSData(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    // initWithBytesNoCopy:length:deallocator: the bytes are not copied; the deallocator (when
    // set) gets them back, with the length, when the data goes.
    NSData(void* bytes, NSUInteger length, std::function<void(void*, NSUInteger)> deallocator);
    ~NSData() override;

    static kits::Ref<NSData> dataWithBytes(const void* bytes, NSUInteger length);
    // Null when the file cannot be read; the error text (when asked for) says why, as the
    // platform's NSError localizedDescription would.
    static kits::Ref<NSData> dataWithContentsOfFile(const char* path, std::string* error = nullptr);

    const void* bytes() const { return m_NoCopy ? m_External : (m_Bytes.empty() ? nullptr : m_Bytes.data()); }
    NSUInteger length() const { return m_NoCopy ? m_ExternalLength : m_Bytes.size(); }
    bool isEqualToData(const NSData* other) const;

private:
    std::vector<uint8_t> m_Bytes;
    bool m_NoCopy = false;
    void* m_External = nullptr;
    NSUInteger m_ExternalLength = 0;
    std::function<void(void*, NSUInteger)> m_Deallocator;
};

// Seconds between 1970-01-01 and the platform's reference date 2001-01-01.
constexpr double NSTimeIntervalSince1970 = 978307200.0;

class NSDate : public NSObject
{
    KITS_OBJC_CLASS(NSDate, NSObject)

public:
    NSDate() = default;
    explicit NSDate(double secondsSince1970) : m_SecondsSince1970(secondsSince1970) {}

    // Now on the kits' clock (virtual when the simulator runs virtual time).
    static kits::Ref<NSDate> date();
    static kits::Ref<NSDate> dateWithTimeIntervalSinceNow(NSTimeInterval seconds);
    static kits::Ref<NSDate> dateWithTimeIntervalSince1970(NSTimeInterval seconds) { return kits::New<NSDate>(seconds); }
    // The kits' distant past: 1970-01-01.
    static kits::Ref<NSDate> distantPast() { return dateWithTimeIntervalSince1970(0); }

    NSTimeInterval timeIntervalSince1970() const { return m_SecondsSince1970; }
    NSTimeInterval timeIntervalSinceReferenceDate() const { return m_SecondsSince1970 - NSTimeIntervalSince1970; }
    NSTimeInterval timeIntervalSinceNow() const;

private:
    double m_SecondsSince1970 = 0.0;
};

class NSUUID : public NSObject
{
    KITS_OBJC_CLASS(NSUUID, NSObject)

public:
    NSUUID();
    explicit NSUUID(const uint8_t (&bytes)[16]);
    // Null when the text is not a UUID ("XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", hex digits).
    static kits::Ref<NSUUID> UUIDWithString(const char* text);

    // Upper-case text.
    kits::Ref<NSString> UUIDString() const;
    const uint8_t* bytes() const { return m_Bytes; }

private:
    uint8_t m_Bytes[16] = {};
};
