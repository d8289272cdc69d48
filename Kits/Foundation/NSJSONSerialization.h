// JSON text to and from property-list objects: NSDictionary (object), NSArray (array), NSString,
// NSNumber (numbers; booleans are NSNumber with the type code 'c') and NSNull (null).
//
// Reading untrusted text: the parser is iterative and refuses nesting deeper than 64 levels, so
// no input can exhaust the stack. Writing accepts only an array or a dictionary at the top and
// refuses other object types and non-finite numbers. Failures answer null with the reason in the
// error text (the platform's NSError localizedDescription).
#pragma once
#include <string>
#include "Kits/Foundation/NSValue.h"

class NSNull : public NSObject
{
    KITS_OBJC_CLASS(NSNull, NSObject)

public:
    static NSNull* null();
    const char* description() const override { return "<null>"; }
};

class NSJSONSerialization : public NSObject
{
    KITS_OBJC_CLASS(NSJSONSerialization, NSObject)

public:
    // Compact UTF-8 text (options are ignored: there is one form).
    static kits::Ref<NSData> dataWithJSONObject(const NSObject* object, NSUInteger options, std::string* error);
    // The top level may be any JSON value.
    static kits::Ref<NSObject> JSONObjectWithData(const NSData* data, NSUInteger options, std::string* error);
};
