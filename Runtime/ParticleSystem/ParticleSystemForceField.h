// A force field on a game object: the shared ForceFieldParameters record that the external
// forces of particle systems gather. While it is enabled and its game object is active it is in
// the force-field registry (GetForceFieldRegistry). Its class record is not registered by this
// build's class list, so only engine code adds one; it has no stored form of its own.
//
// Main thread.
#pragma once
#include "Runtime/BaseClasses/Behaviour.h"

struct ForceFieldParameters;

class ParticleSystemForceField : public Behaviour
{
public:
    typedef Behaviour Super;
    static TypeRecord s_TypeRecord;
    static const TypeRecord* GetTypeStatic() { return &s_TypeRecord; }
    const TypeRecord* GetType() const override { return &s_TypeRecord; }

    ParticleSystemForceField(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystemForceField() override;

    void AddToManager() override;
    void RemoveFromManager() override;

    // The record, held by one reference; gathering may replace it by a copy of its own.
    ForceFieldParameters*& GetParameters() { return m_Parameters; }

private:
    ForceFieldParameters* m_Parameters;
};
