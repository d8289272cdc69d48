// Arbitrary bytes as an XML property list, a JSON property list, a user-defaults file and JSON
// text (read, then written back when it is a container): each reader must answer a value or an
// error, never crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include "Kits/Foundation/NSJSONSerialization.h"
#include "Kits/Foundation/NSUserDefaults.h"
#include "Kits/Foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    std::string error;
    ParseXMLPropertyList(bytes, size, error);
    error.clear();
    ParseJSONPropertyList(bytes, size, error);
    std::map<std::string, kits::Ref<NSObject>> values;
    error.clear();
    ParseUserDefaultsFile(bytes, size, values, error);
    kits::Ref<NSData> text = NSData::dataWithBytes(data, size);
    kits::Ref<NSObject> json = NSJSONSerialization::JSONObjectWithData(text.get(), 0, &error);
    NSJSONSerialization::dataWithJSONObject(json.get(), 0, &error);
    return 0;
}
