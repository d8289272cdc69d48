// Connections through which animation assets (motions, controllers) tell the playables built on
// them that their data changed (value 0) or is going away (value 1).
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/NonCopyable.h"

class ListenerList;

class ListenerConnection : NonCopyable
{
public:
    typedef void (*Callback)(void* userData, int32_t value);

    ListenerConnection() {}
    ListenerConnection(void* userData, Callback callback) : m_UserData(userData), m_Callback(callback) {}
    // Leaves its list: a list never holds a connection that is gone.
    ~ListenerConnection();

    // Moves the connection from its current list (if any) to the given one (null: to none).
    void SetSubject(ListenerList* list);
    ListenerList* GetSubject() const { return m_List; }

    void Set(void* userData, Callback callback)
    {
        m_UserData = userData;
        m_Callback = callback;
    }
    void* GetUserData() const { return m_UserData; }
    Callback GetCallback() const { return m_Callback; }

private:
    friend class ListenerList;
    ListenerList* m_List = nullptr;
    void* m_UserData = nullptr;
    Callback m_Callback = nullptr;
};

// The connections in registration order.
class ListenerList : NonCopyable
{
public:
    explicit ListenerList(MemLabelId label);
    // Drops every connection without calling it.
    ~ListenerList();

    // Appends the connection; it must not be in a list (SetSubject moves one between lists).
    void Add(ListenerConnection& connection);
    // Removes the first occurrence; a connection not in the list is ignored.
    void Remove(ListenerConnection& connection);

    // Calls every connection with the value; the list stays as it is.
    void Notify(int32_t value);
    // Empties the list first, then calls each former connection with 1 and leaves it empty (no
    // list, no callback). Connections added by a callback stay and are not called in this pass.
    void NotifyAndDisconnect();

    size_t size() const { return m_Connections.size(); }
    bool empty() const { return m_Connections.empty(); }
    ListenerConnection* operator[](size_t index) const { return m_Connections[index]; }

private:
    // A pass runs over a copy; a connection removed or destroyed by a callback is struck from the
    // copies of every pass in progress, so it is never reached afterwards.
    struct Pass
    {
        dynamic_array<ListenerConnection*>* entries;
        Pass* outer;
    };
    void RunPass(dynamic_array<ListenerConnection*>& entries, int32_t value, bool disconnect);
    void StrikeFromPasses(ListenerConnection& connection);

    dynamic_array<ListenerConnection*> m_Connections;
    Pass* m_Passes = nullptr;
};
