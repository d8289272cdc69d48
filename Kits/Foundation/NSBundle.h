// Bundles: a folder with an "Info.plist" (XML property list; "Info.json" is read when there
// is no Info.plist). The main bundle is the simulator's bundle folder (--kits-bundle,
// KITS_BUNDLE, else the executable's folder). A bundle whose information file is missing or
// malformed has an empty information dictionary; the malformed case is logged (NSLog).
#pragma once
#include <string>
#include "Kits/Foundation/NSCollections.h"

class NSBundle : public NSObject
{
    KITS_OBJC_CLASS(NSBundle, NSObject)

public:
    explicit NSBundle(std::string path = std::string());

    static NSBundle* mainBundle();
    // Null when the folder does not exist.
    static kits::Ref<NSBundle> bundleWithPath(const char* path);

    kits::Ref<NSString> bundlePath() const;
    // The bundle's "CFBundleExecutable" in its folder; for the main bundle without one, the
    // running executable.
    kits::Ref<NSString> executablePath() const;
    // "CFBundleIdentifier", or null.
    kits::Ref<NSString> bundleIdentifier() const;
    NSDictionary* infoDictionary() const;
    NSObject* objectForInfoDictionaryKey(const char* key) const;
    // "<bundle>/<name>.<type>" when that file exists, else null.
    kits::Ref<NSString> pathForResource(const char* name, const char* type) const;

    const std::string& path() const { return m_Path; }

private:
    void loadInfo() const;

    std::string m_Path;
    mutable kits::Ref<NSDictionary> m_Info;
};
