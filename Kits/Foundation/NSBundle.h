// Bundles: a folder with an "Info.plist" (XML property list; "Info.json" is read when there
// is no Info.plist). The main bundle is the simulator's bundle folder (--kits-bundle,
// KITS_BUNDLE, else the executable's folder). A bundle whose information file is missing or
// malformed has an empty information dictionary; the malformed case is logged (NSLog).
//
// System frameworks that a kit provides are virtual bundles at
// "/System/Library/Frameworks/<Name>.framework": bundleWithPath answers one shared bundle per
// framework (no folder behind it), which can be loaded and unloaded and hands out the kit's
// classes by name.
#pragma once
#include <string>
#include <vector>
#include "Kits/Foundation/NSCollections.h"

class NSBundle : public NSObject
{
    KITS_OBJC_CLASS(NSBundle, NSObject)

public:
    explicit NSBundle(std::string path = std::string());

    static NSBundle* mainBundle();
    // Null when the folder does not exist and it names no registered system framework.
    static kits::Ref<NSBundle> bundleWithPath(const char* path);
    // A kit provides the framework "<name>.framework" (static initialisation).
    static void registerSystemFramework(const char* name);

    // load / unload: true for a framework bundle (which records each call), false otherwise.
    bool load();
    bool unload();
    bool isLoaded() const { return m_Loaded; }
    // "load" and "unload", in the order they were sent.
    const std::vector<std::string>& loadEvents() const { return m_LoadEvents; }
    // classNamed: the registered class of that name (null when there is none).
    kits::objc::Class* classNamed(const char* name) const;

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
    bool m_Framework = false;
    bool m_Loaded = false;
    std::vector<std::string> m_LoadEvents;
};
