// How animation clips reach object properties: the binding record of a curve (GenericBinding),
// the resolved target that receives its sampled values (CurveTarget), the interface through
// which a class serves properties that are not plain fields (IAnimationBinding, eight
// operations) and a table of named properties with getters and setters that such bindings are
// built from (GenericPropertyBindingT). A property is found by the CRC-32 of its attribute
// text, such as "m_AnchoredPosition.x". Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/CRC32.h"

class IAnimationBinding;
class Object;

// The class of a ClassID read from a file: null for -1, a placeholder for one not registered.
const TypeRecord* TypeFromStoredClassID(int32_t classID);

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

// What a resolved target is; custom targets carry their custom binding type number (8, 20-39).
enum BindType : int32_t
{
    kUnboundType = 0,
    kBindFloat = 5,
    kBindBool = 6,
    kBindGameObjectActive = 7,
    kBindScriptObjectReference = 9,
    kBindInt = 10,
    kBindEnum = 11,
};

// Where a bound curve's values go. Native fields: the field's address. Script fields: the
// managed field's offset from the managed object's start, found again from the script
// component at every access because the collector may move the object. Property-table custom
// bindings: the property index.
struct CurveTarget
{
    void* valueAddress = nullptr;
    int32_t bindType = kUnboundType;
    IAnimationBinding* customBinding = nullptr;
    // The component, the script component or the game object.
    Object* targetObject = nullptr;
    // -1 for native fields; else the managed offset (valueAddress is then null).
    int32_t managedOffset = -1;

    uint32_t GetPropertyIndex() const { return uint32_t(reinterpret_cast<uintptr_t>(valueAddress)); }
    void SetPropertyIndex(uint32_t index) { valueAddress = reinterpret_cast<void*>(uintptr_t(index)); }

    // The current value as a float.
    float ReadFloat() const;
    // Stores a sampled value with the conversion of the target's kind; true when the stored
    // value changed (active-state and custom targets never report a change).
    bool WriteFloat(float value) const;
    // The instance ID referenced now (0 for none or a destroyed object).
    int32_t ReadObjectReference() const;
    // True when the stored reference changed (custom targets never report a change).
    bool WriteObjectReference(int32_t instanceID) const;
};

// A sampled value read as a flag: true outside [-0.001, 0.001].
inline bool IsAnimatedBoolTrue(float value)
{
    return value > 0.001f || value < -0.001f;
}

// Tells an object that animation changed its references: its PostLoad with mode 16.
void NotifyObjectReferenceChanged(Object& object);
// Writes each target's reference in order and notifies every changed object once per run of
// consecutive targets on it, after its fields were written.
void WriteObjectReferenceTargets(const CurveTarget* targets, const int32_t* instanceIDs, size_t count,
    void (*notify)(Object& object) = &NotifyObjectReferenceChanged);

class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() {}
    virtual float ReadFloat(const CurveTarget& target) const = 0;
    virtual void WriteFloat(const CurveTarget& target, float value) const = 0;
    virtual void WriteObjectReference(const CurveTarget& target, int32_t instanceID) const = 0;
    // 0 when none.
    virtual int32_t ReadObjectReference(const CurveTarget& target) const = 0;
    // True when this binding serves the attribute text; it then writes the binding's attribute
    // (and may set isIntCurve).
    virtual bool MatchAttribute(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const = 0;
    // Fills what it needs of the target; the value's type record, or null when it cannot bind.
    virtual const TypeRecord* BindTarget(Object& targetObject, const GenericBinding& binding, CurveTarget& target) const = 0;
    // Every binding answers an empty text.
    virtual basic_string AuxiliaryTextA(const char*) const { return basic_string(MemLabelIdentifier::String); }
    virtual basic_string AuxiliaryTextB(const GenericBinding&) const { return basic_string(MemLabelIdentifier::String); }
};

// Up to N named properties, each its name's CRC-32, a getter, a setter, its value type record
// and whether its values are integers.
template<size_t N>
class GenericPropertyBindingT
{
public:
    typedef float (*Getter)(Object& target, const CurveTarget& curveTarget);
    typedef void (*Setter)(Object& target, const CurveTarget& curveTarget, float value);

    GenericPropertyBindingT() : m_Count(0) {}

    // False when the table is full.
    bool AddProperty(const char* name, const TypeRecord* valueType, Getter getter, Setter setter, bool isInteger = false)
    {
        if (m_Count == N)
            return false;
        m_Properties[m_Count++] = Property{CRC32OfText(name), getter, setter, valueType, isInteger};
        return true;
    }

    bool MatchAttribute(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const
    {
        const uint32_t hash = CRC32OfText(attribute);
        const Property* property = Find(hash);
        if (property == nullptr || isPPtrCurve)
            return false;
        binding.attribute = hash;
        binding.isIntCurve = property->isInteger ? 1 : 0;
        return true;
    }

    const TypeRecord* BindTarget(const GenericBinding& binding, CurveTarget& target) const
    {
        const Property* property = binding.isPPtrCurve ? nullptr : Find(binding.attribute);
        if (property == nullptr)
            return nullptr;
        target.SetPropertyIndex(uint32_t(property - m_Properties));
        return property->valueType;
    }

    float ReadFloat(const CurveTarget& target) const
    {
        const uint32_t index = target.GetPropertyIndex();
        return index < m_Count && target.targetObject != nullptr ? m_Properties[index].getter(*target.targetObject, target) : 0.0f;
    }
    void WriteFloat(const CurveTarget& target, float value) const
    {
        const uint32_t index = target.GetPropertyIndex();
        if (index < m_Count && target.targetObject != nullptr)
            m_Properties[index].setter(*target.targetObject, target, value);
    }
    size_t GetPropertyCount() const { return m_Count; }

private:
    struct Property
    {
        uint32_t hash;
        Getter getter;
        Setter setter;
        const TypeRecord* valueType;
        bool isInteger;
    };
    const Property* Find(uint32_t hash) const
    {
        for (size_t i = 0; i < m_Count; ++i)
            if (m_Properties[i].hash == hash)
                return &m_Properties[i];
        return nullptr;
    }
    Property m_Properties[N];
    size_t m_Count;
};

// A binding that is nothing but a property table (renderer, trail, camera properties).
template<size_t N>
class GenericPropertyBinding : public IAnimationBinding
{
public:
    GenericPropertyBindingT<N>& GetProperties() { return m_Properties; }
    float ReadFloat(const CurveTarget& target) const override { return m_Properties.ReadFloat(target); }
    void WriteFloat(const CurveTarget& target, float value) const override { m_Properties.WriteFloat(target, value); }
    void WriteObjectReference(const CurveTarget&, int32_t) const override {}
    int32_t ReadObjectReference(const CurveTarget&) const override { return 0; }
    bool MatchAttribute(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const override
    {
        return m_Properties.MatchAttribute(attribute, isPPtrCurve, binding);
    }
    const TypeRecord* BindTarget(Object&, const GenericBinding& binding, CurveTarget& target) const override
    {
        return m_Properties.BindTarget(binding, target);
    }

private:
    GenericPropertyBindingT<N> m_Properties;
};
