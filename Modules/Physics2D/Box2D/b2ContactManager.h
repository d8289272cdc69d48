// The contact manager: the broad phase, the linked list of contacts and the two contact arrays
// (discrete, and continuous for non-sensor contacts made while a body was a bullet), the filter
// and the listener. The serial passes of the step: the new-contact search, the collide over one
// array and the add and destroy steps.
#pragma once
#include "Modules/Physics2D/Box2D/b2BroadPhase.h"
#include "Modules/Physics2D/Box2D/b2Contact.h"
#include "Modules/Physics2D/Box2D/b2WorldCallbacks.h"

namespace kb2
{
class b2ContactManager
{
public:
    explicit b2ContactManager(b2BlockAllocator* allocator);
    b2ContactManager(const b2ContactManager&) = delete;
    b2ContactManager& operator=(const b2ContactManager&) = delete;

    // The serial new-contact search: a contact for every new pair of the move buffer.
    void FindNewContacts();
    // Called by the pair search with the two proxies' user data (b2FixtureProxy): creates and adds
    // the contact unless the fixtures share a body, a contact of the two children exists, or the
    // bodies or the filter refuse.
    void AddPair(void* proxyUserDataA, void* proxyUserDataB);
    // The rejection tests of AddPair, read-only (the new-contact jobs call it): false when the
    // fixtures share a body, a contact of the two children exists, or the bodies or the filter
    // refuse.
    bool AcceptsPair(const b2FixtureProxy* proxyA, const b2FixtureProxy* proxyB) const;
    // A contact of the registry's class for the two proxies' children, added; nothing when the
    // registry has no class for the pair.
    void CreateContact(const b2FixtureProxy* proxyA, const b2FixtureProxy* proxyB);
    // Links a new contact into the list and both bodies' edge lists, enters it into its array
    // and wakes both bodies when neither fixture is a sensor.
    void AddContact(b2Contact* contact);
    // EndContact first when it touches and a listener is set; then out of the list, the edge
    // lists and its array (the array's last contact takes its slot), and freed.
    void Destroy(b2Contact* contact);
    // The serial collide over both arrays, discrete first.
    void Collide();
    // The serial collide over one array: re-filter, skip inactive pairs, destroy contacts whose
    // fat boxes parted, update the others with the listener called at once.
    void Collide(dynamic_array<b2Contact*>& contacts);
    // Whether a contact between the two fixture children exists (in either order).
    static bool HasContact(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB);

    b2BroadPhase& GetBroadPhase() { return m_broadPhase; }
    const b2BroadPhase& GetBroadPhase() const { return m_broadPhase; }
    b2Contact* GetContactList() { return m_contactList; }
    int32 GetContactCount() const { return m_contactCount; }
    dynamic_array<b2Contact*>& GetDiscreteContacts() { return m_discreteContacts; }
    dynamic_array<b2Contact*>& GetContinuousContacts() { return m_continuousContacts; }
    b2ContactFilter* GetContactFilter() const { return m_contactFilter; }
    void SetContactFilter(b2ContactFilter* filter) { m_contactFilter = filter; }
    b2ContactListener* GetContactListener() const { return m_contactListener; }
    void SetContactListener(b2ContactListener* listener) { m_contactListener = listener; }

private:
    dynamic_array<b2Contact*>& ArrayOf(const b2Contact* contact)
    {
        return contact->IsContinuous() ? m_continuousContacts : m_discreteContacts;
    }

    b2BroadPhase m_broadPhase;
    b2Contact* m_contactList = nullptr;
    int32 m_contactCount = 0;
    b2ContactFilter* m_contactFilter = nullptr;
    b2ContactListener* m_contactListener = nullptr;
    b2BlockAllocator* m_allocator;
    dynamic_array<b2Contact*> m_discreteContacts;
    dynamic_array<b2Contact*> m_continuousContacts;
};
} // namespace kb2
