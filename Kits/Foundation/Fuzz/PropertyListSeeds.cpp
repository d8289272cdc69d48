// Writes the seed corpus of the property-list fuzz target into the folder given: a user-defaults
// file written by the kits' own writer (every value type) and property lists in both forms.
#include <cstdio>
#include <string>
#include "Kits/Foundation/NSCollections.h"
#include "Kits/Foundation/NSUserDefaults.h"
#include "Kits/Foundation/NSValue.h"
#include "Kits/Sim/SimConfig.h"

namespace
{
bool Write(const std::string& path, const std::string& contents)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    fwrite(contents.data(), 1, contents.size(), file);
    fclose(file);
    return true;
}

std::string Read(const std::string& path)
{
    std::string contents;
    if (FILE* file = fopen(path.c_str(), "rb"))
    {
        char buffer[4096];
        size_t count;
        while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0)
            contents.append(buffer, count);
        fclose(file);
    }
    return contents;
}
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
    defaults->setInteger(-5, NSString::string("int").get());
    defaults->setFloat(0.5f, NSString::string("float").get());
    defaults->setDouble(0.25, NSString::string("double").get());
    defaults->setObject(NSString::string("text").get(), NSString::string("string").get());
    defaults->setObject(NSData::dataWithBytes("\x01\x02", 2).get(), NSString::string("data").get());
    defaults->setObject(NSDate::dateWithTimeIntervalSince1970(1).get(), NSString::string("date").get());
    kits::Ref<NSMutableArray> array = kits::New<NSMutableArray>();
    array->addObject(NSNumber::numberWithBool(true).get());
    kits::Ref<NSMutableDictionary> dictionary = kits::New<NSMutableDictionary>();
    dictionary->setObject(array.get(), std::string("list"));
    defaults->setObject(dictionary.get(), NSString::string("nested").get());
    if (!defaults->synchronize())
        return 1;
    const bool written = Write(folder + "/user-defaults.json", Read(defaults->filePath())) &&
        Write(folder + "/info.plist",
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>a.b</string>"
            "<key>n</key><integer>3</integer><key>r</key><real>1.5</real><key>t</key><true/><key>d</key><data>AAE=</data>"
            "<key>a</key><array><false/></array></dict></plist>") &&
        Write(folder + "/info.json", "{\"CFBundleIdentifier\":\"a.b\",\"n\":3,\"r\":1.5,\"t\":true,\"a\":[false,{\"k\":\"v\"}]}");
    return written ? 0 : 1;
}
