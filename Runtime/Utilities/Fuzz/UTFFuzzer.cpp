// Fuzz target of the text conversions: random bytes as UTF-8 text into exactly one unit per byte,
// and as 16-bit units (pairs of bytes, little-endian) into exactly four bytes per unit, both
// through the lenient wrappers and the strict steps. Nothing may be read or written outside the
// exact buffers; what a conversion writes must convert back to the same units.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "Runtime/Testing/FuzzTarget.h"
#include "Runtime/Utilities/Word.h"

namespace
{
void Check(bool condition)
{
    if (!condition)
        abort();
}

void FuzzUTF8(const uint8_t* data, size_t size)
{
    // Copies of exactly the input's size, so that any read past it is caught.
    std::unique_ptr<char[]> text(new char[size]);
    if (size != 0)
        std::memcpy(text.get(), data, size);
    std::unique_ptr<uint16_t[]> units(new uint16_t[size]);
    size_t count = 0;
    const bool ok = ConvertUTF8ToUTF16(text.get(), size, units.get(), size, count);
    Check(count <= size && (ok || count == 0));
    if (ok && count != 0)
    {
        // The units are basic-plane characters (never halves of pairs): back and forth again
        // gives the same units.
        std::unique_ptr<char[]> bytes(new char[4 * count]);
        size_t byteCount = 0;
        Check(ConvertUTF16ToUTF8(units.get(), count, bytes.get(), byteCount));
        std::unique_ptr<uint16_t[]> again(new uint16_t[byteCount]);
        size_t againCount = 0;
        Check(ConvertUTF8ToUTF16(bytes.get(), byteCount, again.get(), byteCount, againCount));
        Check(againCount == count && std::memcmp(again.get(), units.get(), count * sizeof(uint16_t)) == 0);
    }
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text.get());
    uint16_t* target = units.get();
    ConvertUTF8ToUTF16Step(source, source + size, target, units.get() + size / 2, true);
    Check(source <= reinterpret_cast<const uint8_t*>(text.get()) + size && target <= units.get() + size / 2);
}

void FuzzUTF16(const uint8_t* data, size_t size)
{
    const size_t count = size / 2;
    std::unique_ptr<uint16_t[]> units(new uint16_t[count]);
    for (size_t i = 0; i < count; ++i)
        units[i] = uint16_t(data[2 * i] | (data[2 * i + 1] << 8));
    std::unique_ptr<char[]> bytes(new char[4 * count]);
    size_t byteCount = 0;
    Check(ConvertUTF16ToUTF8(units.get(), count, bytes.get(), byteCount));
    Check(byteCount <= 4 * count);
    const uint16_t* source = units.get();
    uint8_t* target = reinterpret_cast<uint8_t*>(bytes.get());
    // A short output in strict mode: stops before what does not fit.
    ConvertUTF16ToUTF8Step(source, units.get() + count, target, target + count, true);
    Check(target <= reinterpret_cast<uint8_t*>(bytes.get()) + count);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzUTF8(data, size);
    FuzzUTF16(data, size);
    return 0;
}
