// The application's user defaults: a dictionary of property-list values (NSString, NSNumber,
// NSData, NSDate, NSArray, NSDictionary) kept in memory and persisted as JSON at
// "$KITS_HOME/Library/Preferences/<bundle identifier>.json" (the process name when the bundle
// has no identifier). Every value keeps its type in the file, numbers with their objCType, so a
// value read back is the value stored.
//
// The file is written on synchronize and at process exit when something changed, through a
// temporary file renamed into place. synchronize with nothing pending reads the file again, so
// another process sees values once they were synchronized. A file that cannot be read as such
// a dictionary is reported (NSLog) and renamed aside with the suffix ".corrupt"; when that fails
// the file is never written over in this process.
//
// The global domain answers "AppleLanguages" from the simulator's language list; lookups see
// the application's values first.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include "Kits/Foundation/NSCollections.h"

// The values of a user-defaults file's bytes; false with the reason when they are not such a
// file (malformed JSON, a value whose type tag does not match it, nesting beyond 64 levels).
bool ParseUserDefaultsFile(const char* bytes, size_t length, std::map<std::string, kits::Ref<NSObject>>& values, std::string& error);

// The bytes of a user-defaults file holding the values, as ParseUserDefaultsFile reads them back
// (every value keeps its type).
std::string FormatUserDefaultsFile(const std::map<std::string, kits::Ref<NSObject>>& values);

namespace kits
{
// Writes the file through a temporary file in its folder (flushed, then renamed into place), so a
// reader sees the old or the new contents, never a part. Makes the folder; false on failure.
bool WriteFileAtomically(const std::string& path, const std::string& contents);
}

class NSUserDefaults : public NSObject
{
    KITS_OBJC_CLASS(NSUserDefaults, NSObject)

public:
    NSUserDefaults();

    static NSUserDefaults* standardUserDefaults();
    // Drops the shared instance without writing it; the next use reads the file again.
    static void resetStandardUserDefaults();

    void setInteger(NSInteger value, const NSString* key);
    void setFloat(float value, const NSString* key);
    void setDouble(double value, const NSString* key);
    void setBool(bool value, const NSString* key);
    // Null removes the key. A value that is not a property list raises NSInvalidArgumentException.
    void setObject(NSObject* value, const NSString* key);
    void removeObjectForKey(const NSString* key);

    kits::Ref<NSObject> objectForKey(const NSString* key) const;
    kits::Ref<NSString> stringForKey(const NSString* key) const;
    kits::Ref<NSArray> arrayForKey(const NSString* key) const;
    NSInteger integerForKey(const NSString* key) const;
    float floatForKey(const NSString* key) const;
    bool boolForKey(const NSString* key) const;
    // The application's values and the global domain's, in one dictionary.
    kits::Ref<NSDictionary> dictionaryRepresentation() const;

    // Writes pending changes (or reads the file again when there are none). False when the
    // file could not be written.
    bool synchronize();

    // The file the values persist in.
    std::string filePath() const;

private:
    void loadLocked() const;
    bool writeLocked();
    void storeLocked(const std::string& key, kits::Ref<NSObject> value);

    mutable std::mutex m_Mutex;
    mutable std::map<std::string, kits::Ref<NSObject>> m_Values;
    mutable bool m_Loaded = false;
    mutable bool m_WriteBlocked = false;
    bool m_Dirty = false;
};
