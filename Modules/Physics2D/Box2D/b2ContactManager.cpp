#include "Modules/Physics2D/Box2D/b2ContactManager.h"

#include "Modules/Physics2D/Box2D/b2Body.h"

namespace kb2
{
namespace
{
void LinkEdge(b2ContactEdge& edge, b2Contact* contact, b2Body* body, b2Body* other)
{
    edge.contact = contact;
    edge.other = other;
    edge.prev = nullptr;
    edge.next = body->m_contactList;
    if (body->m_contactList != nullptr)
        body->m_contactList->prev = &edge;
    body->m_contactList = &edge;
}

void UnlinkEdge(b2ContactEdge& edge, b2Body* body)
{
    if (edge.prev != nullptr)
        edge.prev->next = edge.next;
    if (edge.next != nullptr)
        edge.next->prev = edge.prev;
    if (&edge == body->m_contactList)
        body->m_contactList = edge.next;
}
} // namespace

b2ContactManager::b2ContactManager(b2BlockAllocator* allocator)
    : m_allocator(allocator), m_discreteContacts(MemLabelIdentifier::Physics2D), m_continuousContacts(MemLabelIdentifier::Physics2D)
{
}

void b2ContactManager::FindNewContacts()
{
    m_broadPhase.UpdatePairs(this);
}

bool b2ContactManager::HasContact(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB)
{
    b2Body* bodyA = fixtureA->m_body;
    for (b2ContactEdge* edge = fixtureB->m_body->m_contactList; edge != nullptr; edge = edge->next)
    {
        if (edge->other != bodyA)
            continue;
        const b2Contact* contact = edge->contact;
        const b2Fixture* fA = contact->m_fixtureA;
        const b2Fixture* fB = contact->m_fixtureB;
        const int32 iA = contact->m_indexA;
        const int32 iB = contact->m_indexB;
        if ((fA == fixtureA && fB == fixtureB && iA == indexA && iB == indexB) ||
            (fA == fixtureB && fB == fixtureA && iA == indexB && iB == indexA))
            return true;
    }
    return false;
}

void b2ContactManager::AddPair(void* proxyUserDataA, void* proxyUserDataB)
{
    const b2FixtureProxy* proxyA = static_cast<const b2FixtureProxy*>(proxyUserDataA);
    const b2FixtureProxy* proxyB = static_cast<const b2FixtureProxy*>(proxyUserDataB);
    if (AcceptsPair(proxyA, proxyB))
        CreateContact(proxyA, proxyB);
}

bool b2ContactManager::AcceptsPair(const b2FixtureProxy* proxyA, const b2FixtureProxy* proxyB) const
{
    b2Fixture* fixtureA = proxyA->fixture;
    b2Fixture* fixtureB = proxyB->fixture;
    b2Body* bodyA = fixtureA->m_body;
    b2Body* bodyB = fixtureB->m_body;
    if (bodyA == bodyB)
        return false;
    if (HasContact(fixtureA, proxyA->childIndex, fixtureB, proxyB->childIndex))
        return false;
    if (!bodyB->ShouldCollide(bodyA))
        return false;
    return m_contactFilter == nullptr || m_contactFilter->ShouldCollide(fixtureA, fixtureB);
}

void b2ContactManager::CreateContact(const b2FixtureProxy* proxyA, const b2FixtureProxy* proxyB)
{
    b2Contact* contact = b2Contact::Create(proxyA->fixture, proxyA->childIndex, proxyB->fixture, proxyB->childIndex, m_allocator);
    if (contact != nullptr)
        AddContact(contact);
}

void b2ContactManager::AddContact(b2Contact* contact)
{
    contact->m_prev = nullptr;
    contact->m_next = m_contactList;
    if (m_contactList != nullptr)
        m_contactList->m_prev = contact;
    m_contactList = contact;

    b2Fixture* fixtureA = contact->m_fixtureA;
    b2Fixture* fixtureB = contact->m_fixtureB;
    b2Body* bodyA = fixtureA->m_body;
    b2Body* bodyB = fixtureB->m_body;
    LinkEdge(contact->m_nodeA, contact, bodyA, bodyB);
    LinkEdge(contact->m_nodeB, contact, bodyB, bodyA);

    const bool sensor = fixtureA->m_isSensor || fixtureB->m_isSensor;
    if (!sensor && (bodyA->IsBullet() || bodyB->IsBullet()))
        contact->m_flags |= b2Contact::e_continuousFlag;
    dynamic_array<b2Contact*>& contacts = ArrayOf(contact);
    contact->m_arrayIndex = int32(contacts.size());
    contacts.push_back(contact);

    if (!sensor)
    {
        bodyA->SetAwake(true);
        bodyB->SetAwake(true);
    }
    ++m_contactCount;
}

void b2ContactManager::Destroy(b2Contact* contact)
{
    b2Fixture* fixtureA = contact->m_fixtureA;
    b2Fixture* fixtureB = contact->m_fixtureB;
    if (m_contactListener != nullptr && contact->IsTouching())
        m_contactListener->EndContact(contact);

    if (contact->m_prev != nullptr)
        contact->m_prev->m_next = contact->m_next;
    if (contact->m_next != nullptr)
        contact->m_next->m_prev = contact->m_prev;
    if (contact == m_contactList)
        m_contactList = contact->m_next;
    UnlinkEdge(contact->m_nodeA, fixtureA->m_body);
    UnlinkEdge(contact->m_nodeB, fixtureB->m_body);

    // The array's last contact takes the freed slot.
    dynamic_array<b2Contact*>& contacts = ArrayOf(contact);
    const int32 index = contact->m_arrayIndex;
    b2Contact* last = contacts.back();
    contacts[size_t(index)] = last;
    last->m_arrayIndex = index;
    contacts.pop_back();
    contact->m_arrayIndex = -1;

    b2Contact::Destroy(contact, m_allocator);
    --m_contactCount;
}

void b2ContactManager::Collide()
{
    Collide(m_discreteContacts);
    Collide(m_continuousContacts);
}

void b2ContactManager::Collide(dynamic_array<b2Contact*>& contacts)
{
    // A destroyed contact's slot holds the array's former last contact: it is handled next.
    size_t i = 0;
    while (i < contacts.size())
    {
        b2Contact* contact = contacts[i];
        b2Fixture* fixtureA = contact->m_fixtureA;
        b2Fixture* fixtureB = contact->m_fixtureB;
        b2Body* bodyA = fixtureA->m_body;
        b2Body* bodyB = fixtureB->m_body;

        if ((contact->m_flags & b2Contact::e_filterFlag) != 0)
        {
            if (!bodyB->ShouldCollide(bodyA) || (m_contactFilter != nullptr && !m_contactFilter->ShouldCollide(fixtureA, fixtureB)))
            {
                Destroy(contact);
                continue;
            }
            contact->m_flags &= ~uint32(b2Contact::e_filterFlag);
        }

        if (!bodyA->IsActiveForContacts() && !bodyB->IsActiveForContacts())
        {
            ++i;
            continue;
        }

        const int32 proxyIdA = fixtureA->m_proxies[contact->m_indexA].proxyId;
        const int32 proxyIdB = fixtureB->m_proxies[contact->m_indexB].proxyId;
        if (!m_broadPhase.TestOverlap(proxyIdA, proxyIdB))
        {
            Destroy(contact);
            continue;
        }

        contact->Update(m_contactListener);
        ++i;
    }
}
} // namespace kb2
