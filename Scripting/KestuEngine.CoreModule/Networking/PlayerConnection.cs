using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using KestuEngine.Events;

namespace KestuEngine
{
    // The native side of the player connection. This platform's transport is inert: it never
    // connects, sends nothing and delivers nothing.
    internal class PlayerConnectionInternal : Networking.PlayerConnection.IPlayerConnectionTransport
    {
        // The one text form of a message type the native side gets: 32 hexadecimal digits.
        const string kGuidFormat = "N";

        void Networking.PlayerConnection.IPlayerConnectionTransport.SendMessage(Guid messageId, byte[] data, int playerId)
        {
            if (messageId == Guid.Empty)
                throw new ArgumentException("Cant be Guid.Empty", "messageId");
            SendMessage(messageId.ToString(kGuidFormat), data, playerId);
        }

        bool Networking.PlayerConnection.IPlayerConnectionTransport.TrySendMessage(Guid messageId, byte[] data, int playerId)
        {
            if (messageId == Guid.Empty)
                throw new ArgumentException("Cant be Guid.Empty", "messageId");
            return TrySendMessage(messageId.ToString(kGuidFormat), data, playerId);
        }

        void Networking.PlayerConnection.IPlayerConnectionTransport.Poll() { PollInternal(); }
        void Networking.PlayerConnection.IPlayerConnectionTransport.RegisterInternal(Guid messageId) { RegisterInternal(messageId.ToString(kGuidFormat)); }
        void Networking.PlayerConnection.IPlayerConnectionTransport.UnregisterInternal(Guid messageId) { UnregisterInternal(messageId.ToString(kGuidFormat)); }
        void Networking.PlayerConnection.IPlayerConnectionTransport.Initialize() { Initialize(); }
        bool Networking.PlayerConnection.IPlayerConnectionTransport.IsConnected() { return IsConnected(); }
        void Networking.PlayerConnection.IPlayerConnectionTransport.DisconnectAll() { DisconnectAll(); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SendMessage(string messageId, byte[] data, int playerId);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool TrySendMessage(string messageId, byte[] data, int playerId);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void PollInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void RegisterInternal(string messageId);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void UnregisterInternal(string messageId);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Initialize();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsConnected();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DisconnectAll();
    }
}

namespace KestuEngine.Networking.PlayerConnection
{
    // Everything the player connection asks of its transport.
    public interface IPlayerConnectionTransport
    {
        void Initialize();
        void DisconnectAll();
        void SendMessage(Guid messageId, byte[] data, int playerId);
        bool TrySendMessage(Guid messageId, byte[] data, int playerId);
        void Poll();
        void RegisterInternal(Guid messageId);
        void UnregisterInternal(Guid messageId);
        bool IsConnected();
    }

    // What scripts use of a connection to a development host.
    public interface IPlayerConnection
    {
        void Register(Guid messageId, EventAction<ConnectionMessage> callback);
        void Unregister(Guid messageId, EventAction<ConnectionMessage> callback);
        void RegisterConnection(EventAction<int> callback);
        void RegisterDisconnection(EventAction<int> callback);
        void Send(Guid messageId, byte[] data);
        bool TrySend(Guid messageId, byte[] data);
        bool BlockUntilRecvMsg(Guid messageId, int timeout);
        void DisconnectAll();
    }

    // One message from a host: its ID and the bytes (null for an empty message).
    [Serializable]
    public class ConnectionMessage
    {
        public int playerId;
        public byte[] data;
    }

    [Serializable]
    public class ConnectionStateEvent : KestuEvent<int>
    {
    }

    [Serializable]
    public class MessageReceivedEvent : KestuEvent<ConnectionMessage>
    {
    }

    // The listeners of one message type and how many registrations hold it.
    [Serializable]
    public class MessageSubscription
    {
        [SerializeField] public string messageTypeText;
        [SerializeField] public int subscriberCount;
        public MessageReceivedEvent messageCallback = new MessageReceivedEvent();

        public Guid MessageTypeId
        {
            get { return new Guid(messageTypeText); }
            set { messageTypeText = value.ToString(); }
        }
    }

    [Serializable]
    public class ConnectionEventSet
    {
        [SerializeField] public List<MessageSubscription> subscriptions = new List<MessageSubscription>();
        [SerializeField] public ConnectionStateEvent connectionEvent = new ConnectionStateEvent();
        [SerializeField] public ConnectionStateEvent disconnectionEvent = new ConnectionStateEvent();

        // The one subscription of the type; more than one raises InvalidOperationException.
        MessageSubscription Find(Guid messageId)
        {
            MessageSubscription found = null;
            for (int i = 0; i < subscriptions.Count; i++)
            {
                if (subscriptions[i].MessageTypeId != messageId)
                    continue;
                if (found != null)
                    throw new InvalidOperationException("Sequence contains more than one matching element");
                found = subscriptions[i];
            }
            return found;
        }

        internal bool HasSubscription(Guid messageId)
        {
            for (int i = 0; i < subscriptions.Count; i++)
            {
                if (subscriptions[i].MessageTypeId == messageId)
                    return true;
            }
            return false;
        }

        public MessageReceivedEvent AddAndCreate(Guid messageId)
        {
            MessageSubscription subscription = Find(messageId);
            if (subscription == null)
            {
                subscription = new MessageSubscription();
                subscription.MessageTypeId = messageId;
                subscriptions.Add(subscription);
            }
            subscription.subscriberCount++;
            return subscription.messageCallback;
        }

        public void UnregisterManagedCallback(Guid messageId, EventAction<ConnectionMessage> callback)
        {
            MessageSubscription subscription = Find(messageId);
            if (subscription == null)
                return;
            subscription.subscriberCount--;
            subscription.messageCallback.RemoveListener(callback);
            if (subscription.subscriberCount <= 0)
                subscriptions.Remove(subscription);
        }

        public void InvokeMessageIdSubscribers(Guid messageId, byte[] data, int playerId)
        {
            List<MessageSubscription> selected = new List<MessageSubscription>();
            for (int i = 0; i < subscriptions.Count; i++)
            {
                if (subscriptions[i].MessageTypeId == messageId)
                    selected.Add(subscriptions[i]);
            }
            if (selected.Count == 0)
            {
                Debug.LogError("No actions found for messageId: " + messageId);
                return;
            }
            ConnectionMessage message = new ConnectionMessage();
            message.playerId = playerId;
            message.data = data;
            for (int i = 0; i < selected.Count; i++)
                selected[i].messageCallback.Invoke(message);
        }
    }

    // The player's side of the connection to a development host: message subscriptions by
    // message type, and the hosts' connections. One hidden, unsaved instance.
    [Serializable]
    public class PlayerConnection : ScriptableObject, IPlayerConnection
    {
        internal static IPlayerConnectionTransport connectionNative;
        static PlayerConnection s_Instance;

        [SerializeField] ConnectionEventSet events = new ConnectionEventSet();
        [SerializeField] List<int> connectedPlayers = new List<int>();
        // Set by the first enable, which initialises the transport.
        bool initialized;

        public static PlayerConnection instance
        {
            get
            {
                if (s_Instance == null)
                    return CreateInstance();
                return s_Instance;
            }
        }

        public bool isConnected { get { return GetConnectionNativeApi().IsConnected(); } }

        static PlayerConnection CreateInstance()
        {
            s_Instance = CreateInstance<PlayerConnection>();
            s_Instance.hideFlags = HideFlags.HideAndDontSave;
            return s_Instance;
        }

        void OnEnable()
        {
            if (initialized)
                return;
            initialized = true;
            GetConnectionNativeApi().Initialize();
        }

        // The stored transport, or a new native one (not stored).
        static IPlayerConnectionTransport GetConnectionNativeApi()
        {
            return connectionNative ?? new PlayerConnectionInternal();
        }

        public void Register(Guid messageId, EventAction<ConnectionMessage> callback)
        {
            if (messageId == Guid.Empty)
                throw new ArgumentException("Cant be Guid.Empty", "messageId");
            if (!events.HasSubscription(messageId))
                GetConnectionNativeApi().RegisterInternal(messageId);
            events.AddAndCreate(messageId).AddListener(callback);
        }

        public void Unregister(Guid messageId, EventAction<ConnectionMessage> callback)
        {
            events.UnregisterManagedCallback(messageId, callback);
            if (!events.HasSubscription(messageId))
                GetConnectionNativeApi().UnregisterInternal(messageId);
        }

        public void RegisterConnection(EventAction<int> callback)
        {
            for (int i = 0; i < connectedPlayers.Count; i++)
                callback(connectedPlayers[i]);
            events.connectionEvent.AddListener(callback);
        }

        public void RegisterDisconnection(EventAction<int> callback)
        {
            events.disconnectionEvent.AddListener(callback);
        }

        public void Send(Guid messageId, byte[] data)
        {
            if (messageId == Guid.Empty)
                throw new ArgumentException("Cant be Guid.Empty", "messageId");
            GetConnectionNativeApi().SendMessage(messageId, data, 0);
        }

        public bool TrySend(Guid messageId, byte[] data)
        {
            if (messageId == Guid.Empty)
                throw new ArgumentException("Cant be Guid.Empty", "messageId");
            return GetConnectionNativeApi().TrySendMessage(messageId, data, 0);
        }

        // Polls the transport without sleeping until a message of the type arrives or the
        // time-out passes: it keeps a core busy for that long.
        public bool BlockUntilRecvMsg(Guid messageId, int timeout)
        {
            bool received = false;
            EventAction<ConnectionMessage> callback = message => received = true;
            DateTime start = DateTime.Now;
            Register(messageId, callback);
            while ((DateTime.Now - start).TotalMilliseconds < timeout && !received)
                GetConnectionNativeApi().Poll();
            Unregister(messageId, callback);
            return received;
        }

        public void DisconnectAll()
        {
            GetConnectionNativeApi().DisconnectAll();
        }

        // The native side's three callbacks, called by name.
        static void MessageCallbackInternal(IntPtr data, ulong size, ulong guid, string messageId)
        {
            byte[] bytes = null;
            if (size > 0)
            {
                bytes = new byte[size];
                Marshal.Copy(data, bytes, 0, checked((int)size));
            }
            instance.events.InvokeMessageIdSubscribers(new Guid(messageId), bytes, (int)guid);
        }

        static void ConnectedCallbackInternal(int playerId)
        {
            instance.connectedPlayers.Add(playerId);
            instance.events.connectionEvent.Invoke(playerId);
        }

        static void DisconnectedCallback(int playerId)
        {
            instance.connectedPlayers.Remove(playerId);
            instance.events.disconnectionEvent.Invoke(playerId);
        }
    }
}
