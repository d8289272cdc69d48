// How animation clips reach object properties by name: a binding interface per class (eight
// operations, IAnimationBinding) and a generic table of named float properties that bindings
// build on (GenericPropertyBindingT). A property is found by the CRC-32 of its attribute name,
// such as "m_AnchoredPosition.x". Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/CRC32.h"

class Object;

// The class of a ClassID read from a file: null for -1, a placeholder for one not registered.
const TypeRecord* TypeFromStoredClassID(int32_t classID);

// The value type of a bound property.
enum AnimationBindingValueType : int32_t
{
    kAnimationBindingNone = 0,
    kAnimationBindingFloat = 1,
    kAnimationBindingObjectReference = 2,
};

// A curve bound to one property of a target object.
struct BoundCurve
{
    Object* targetObject;
    uint32_t propertyIndex;
};

// One animated value of a clip: which object (the CRC-32 of its path from the animated root, 0
// for the root), which property of which class (the CRC-32 of the attribute's field path, a
// transform channel 1-4, a humanoid index, or what a custom binding stored), and how the value
// is applied.
struct GenericBinding
{
    uint32_t path;
    uint32_t attribute;
    int32_t script;     // instance ID of the MonoScript for script fields, else 0
    int32_t typeID;     // persistent class ID of the animated class
    uint8_t customType; // 0 generic, 8 humanoid, 20-39 custom; a Euler curve's rotation order
    uint8_t isPPtrCurve;
    uint8_t isIntCurve;

    // Version 2 in files; version 1 stored the class as "classID" ("Type*").
    static const char* GetTypeString() { return "GenericBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(path, "path");
        transfer.Transfer(attribute, "attribute");
        PPtr<Object> scriptReference;
        scriptReference.SetInstanceID(script);
        transfer.Transfer(scriptReference, "script");
        script = scriptReference.GetInstanceID();
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            int32_t classID = -1;
            transfer.TransferWithTypeString(classID, "classID", "Type*");
            const TypeRecord* type = TypeFromStoredClassID(classID);
            typeID = type != nullptr ? type->classID : -1;
        }
        else
            transfer.Transfer(typeID, "typeID");
        transfer.Transfer(customType, "customType");
        transfer.Transfer(isPPtrCurve, "isPPtrCurve");
        transfer.Align();
    }
};

class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() {}
    virtual float GetFloatValue(const BoundCurve& bind) const = 0;
    virtual void SetFloatValue(const BoundCurve& bind, float value) const = 0;
    virtual void SetPPtrValue(const BoundCurve& bind, int32_t instanceID) const = 0;
    virtual int32_t GetPPtrValue(const BoundCurve& bind) const = 0;
    // False for a name that is not bound here (and for object-reference curves where only
    // floats are).
    virtual bool GenerateBinding(const char* attribute, bool objectReferenceCurve, GenericBinding& outBinding) const = 0;
    virtual AnimationBindingValueType GetBindingValueType(const GenericBinding& binding) const = 0;
    virtual basic_string SerializedPropertyPathToCurveAttribute(const char* path) const = 0;
    virtual basic_string CurveAttributeToSerializedPath(const GenericBinding& binding) const = 0;
};

// Up to N float properties, each its name's CRC-32, its value type, a getter and a setter.
template<size_t N>
class GenericPropertyBindingT
{
public:
    typedef float (*FloatGetter)(Object& target);
    typedef void (*FloatSetter)(Object& target, float value);

    GenericPropertyBindingT() : m_Count(0) {}

    // False when the table is full.
    bool AddProperty(const char* attribute, AnimationBindingValueType valueType, FloatGetter getter, FloatSetter setter, int32_t flags = 0)
    {
        if (m_Count == N)
            return false;
        m_Properties[m_Count++] = Property{NameHash(attribute), valueType, getter, setter, flags};
        return true;
    }

    bool GenerateBinding(const char* attribute, bool objectReferenceCurve, GenericBinding& outBinding) const
    {
        if (objectReferenceCurve)
            return false;
        const uint32_t hash = NameHash(attribute);
        for (size_t i = 0; i < m_Count; ++i)
            if (m_Properties[i].hash == hash)
            {
                outBinding.attribute = static_cast<uint32_t>(i);
                return true;
            }
        return false;
    }

    AnimationBindingValueType GetValueType(const GenericBinding& binding) const
    {
        return binding.attribute < m_Count ? m_Properties[binding.attribute].valueType : kAnimationBindingNone;
    }

    float GetFloatValue(uint32_t index, Object& target) const { return index < m_Count ? m_Properties[index].getter(target) : 0.0f; }
    void SetFloatValue(uint32_t index, Object& target, float value) const
    {
        if (index < m_Count)
            m_Properties[index].setter(target, value);
    }
    size_t GetPropertyCount() const { return m_Count; }

private:
    static uint32_t NameHash(const char* attribute) { return CRC32OfText(attribute); }

    struct Property
    {
        uint32_t hash;
        AnimationBindingValueType valueType;
        FloatGetter getter;
        FloatSetter setter;
        int32_t flags;
    };
    Property m_Properties[N];
    size_t m_Count;
};
