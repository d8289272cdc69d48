// Persistent references: an object named by its instance ID, so that a reference can name an
// object that is not loaded yet. Dereferencing finds the live object or, for an object of a
// serialized file, has the persistent manager load it on the spot.
//
// The plain dereference reads the instance-ID map without a lock: main thread, or while no
// other thread registers or destroys objects. Loading threads use the Threaded/Read variants.
#pragma once
#include <cstdint>

class Object;
struct SerializedObjectIdentifier;

// Null for IDs of 0 or below (destroyed run-time objects are never loaded); otherwise the
// persistent manager's object, loaded when needed.
Object* LoadObjectForInstanceID(int32_t instanceID);
// The registered object, else LoadObjectForInstanceID.
Object* DereferenceInstanceID(int32_t instanceID);

// Option bits of the threaded lookups.
enum InstanceIDLookupOptions : uint32_t
{
    kInstanceIDLookupDefault = 0,
    kInstanceIDLookupLoadingThread = 1 << 0, // the caller is a loading thread
};

// Loading thread: under the registry lock the registered object, else the object read by the
// loading thread and not yet integrated, else null. Otherwise the plain dereference.
Object* FindObjectForInstanceIDThreaded(int32_t instanceID, uint32_t options);
// Loading thread: the persistent manager produces and reads the object on this thread.
// Otherwise the plain dereference.
Object* ReadObjectForInstanceID(int32_t instanceID, uint32_t options);

// What a reference writer stores for the ID: the persistent manager's identifier, relative to
// the file being written while there is one (InstanceIDToSerializedObjectIdentifierForWriting).
// {0, 0} (and false) for ID 0 and for IDs without a file identity.
bool InstanceIDToSerializedObjectIdentifier(int32_t instanceID, SerializedObjectIdentifier& identifier);
// The instance ID of a file identity, made on first request; 0 when no persistent manager exists.
void SerializedObjectIdentifierToInstanceID(const SerializedObjectIdentifier& identifier, int32_t& instanceID);

template<typename T>
class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    explicit PPtr(int32_t instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}
    template<typename U>
    PPtr(const PPtr<U>& other) : m_InstanceID(other.GetInstanceID()) {}

    PPtr& operator=(const T* object)
    {
        m_InstanceID = object != nullptr ? object->GetInstanceID() : 0;
        return *this;
    }

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }
    bool IsNull() const { return m_InstanceID == 0; }

    // Whatever object owns the ID: the class is not checked (typed reads check it).
    operator T*() const { return m_InstanceID != 0 ? static_cast<T*>(DereferenceInstanceID(m_InstanceID)) : nullptr; }
    T* operator->() const { return static_cast<T*>(*this); }
    T& operator*() const { return *static_cast<T*>(*this); }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }
    bool operator<(const PPtr& other) const { return m_InstanceID < other.m_InstanceID; }

private:
    int32_t m_InstanceID;
};
