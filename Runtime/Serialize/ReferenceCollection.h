// Following references: a functor sees every object reference a class's transfer visits,
// together with the meta flags in effect. The collector gathers everything an object reaches
// through strong references.
#pragma once
#include <cstdint>
#include <set>

class Object;

class GenerateIDFunctor
{
public:
    virtual ~GenerateIDFunctor() {}
    // The ID that replaces the visited one when the visit remaps.
    virtual int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) = 0;
};

// Gathers the IDs of objects reached through strong references (MetaStrongReference), loading
// them when needed, and follows their own references; never remaps.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(std::set<int32_t>& instanceIDs) : m_InstanceIDs(instanceIDs) {}
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override;

private:
    std::set<int32_t>& m_InstanceIDs;
};

// Visits the object's references with the functor; with remap, each answer replaces the
// reference.
void VisitObjectReferences(Object& object, GenerateIDFunctor& functor, bool remap);
// The object's ID and the IDs of every object reachable from it through strong references.
void CollectObjectReferences(Object& object, std::set<int32_t>& instanceIDs);
