using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Reflection;
using KestuEngine;
using KestuEngine.Events;
using KestuEngine.Networking.PlayerConnection;

namespace KestuTest
{
    // The player connection's bookkeeping, with the platform's inert transport and with a
    // recording transport put into the connection's transport field.
    public class PlayerConnectionTests
    {
        static readonly Guid kMessage = new Guid("0d4f7e2a-3b5c-4d6e-8f90-a1b2c3d4e5f6");

        // Records every call it gets; connects nobody.
        sealed class RecordingTransport : IPlayerConnectionTransport
        {
            public readonly List<string> calls = new List<string>();
            public void Initialize() { calls.Add("Initialize"); }
            public void DisconnectAll() { calls.Add("DisconnectAll"); }
            public void SendMessage(Guid messageId, byte[] data, int playerId) { calls.Add("SendMessage " + playerId); }
            public bool TrySendMessage(Guid messageId, byte[] data, int playerId) { calls.Add("TrySendMessage"); return true; }
            public void Poll() {}
            public void RegisterInternal(Guid messageId) { calls.Add("RegisterInternal " + messageId); }
            public void UnregisterInternal(Guid messageId) { calls.Add("UnregisterInternal " + messageId); }
            public bool IsConnected() { return true; }
        }

        static FieldInfo TransportField()
        {
            return typeof(PlayerConnection).GetField("connectionNative", BindingFlags.NonPublic | BindingFlags.Static);
        }

        // A fresh connection (the shared instance is replaced) using the transport.
        static PlayerConnection Fresh(IPlayerConnectionTransport transport)
        {
            TransportField().SetValue(null, transport);
            FieldInfo instance = typeof(PlayerConnection).GetField("s_Instance", BindingFlags.NonPublic | BindingFlags.Static);
            PlayerConnection old = (PlayerConnection)instance.GetValue(null);
            if ((object)old != null)
                KestuEngine.Object.DestroyImmediate(old);
            instance.SetValue(null, null);
            return PlayerConnection.instance;
        }

        static MessageSubscription Subscription(PlayerConnection connection)
        {
            ConnectionEventSet events = (ConnectionEventSet)typeof(PlayerConnection).GetField("events", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(connection);
            return events.subscriptions.Count == 0 ? null : events.subscriptions[0];
        }

        static void Invoke(string callback, params object[] arguments)
        {
            typeof(PlayerConnection).GetMethod(callback, BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, arguments);
        }

        [Test]
        public void TheInertTransportNeverConnectsSendsOrReceives()
        {
            PlayerConnection connection = Fresh(null);
            try
            {
                Assert.IsFalse(connection.isConnected);
                Assert.IsFalse(connection.TrySend(kMessage, new byte[] {1}));
                Assert.DoesNotThrow(() => connection.Send(kMessage, new byte[] {1}));
                Stopwatch clock = Stopwatch.StartNew();
                Assert.IsFalse(connection.BlockUntilRecvMsg(kMessage, 50));
                Assert.IsTrue(clock.ElapsedMilliseconds >= 50, "returned after " + clock.ElapsedMilliseconds + " ms");
                Assert.IsNull(Subscription(connection));
            }
            finally
            {
                Fresh(null);
            }
        }

        [Test]
        public void EmptyMessageTypesAreRefused()
        {
            PlayerConnection connection = Fresh(new RecordingTransport());
            try
            {
                Assert.AreEqual("messageId", Assert.Throws<ArgumentException>(() => connection.Register(Guid.Empty, message => {})).ParamName);
                Assert.AreEqual("messageId", Assert.Throws<ArgumentException>(() => connection.Send(Guid.Empty, null)).ParamName);
                Assert.AreEqual("messageId", Assert.Throws<ArgumentException>(() => connection.TrySend(Guid.Empty, null)).ParamName);
            }
            finally
            {
                Fresh(null);
            }
        }

        [Test]
        public void RegistrationsOfOneTypeShareOneNativeRegistration()
        {
            RecordingTransport transport = new RecordingTransport();
            PlayerConnection connection = Fresh(transport);
            try
            {
                transport.calls.Clear();
                EventAction<ConnectionMessage> first = message => {};
                EventAction<ConnectionMessage> second = message => {};
                connection.Register(kMessage, first);
                connection.Register(kMessage, second);
                Assert.AreEqual(new[] {"RegisterInternal " + kMessage}, transport.calls.ToArray());
                Assert.AreEqual(2, Subscription(connection).subscriberCount);

                connection.Unregister(kMessage, first);
                Assert.AreEqual(1, Subscription(connection).subscriberCount);
                Assert.AreEqual(1, transport.calls.Count);
                connection.Unregister(kMessage, second);
                Assert.IsNull(Subscription(connection));
                Assert.AreEqual(new[] {"RegisterInternal " + kMessage, "UnregisterInternal " + kMessage}, transport.calls.ToArray());
            }
            finally
            {
                Fresh(null);
            }
        }

        [Test]
        public void ANewConnectionListenerHearsTheHostsAlreadyConnected()
        {
            PlayerConnection connection = Fresh(new RecordingTransport());
            try
            {
                Invoke("ConnectedCallbackInternal", 3);
                Invoke("ConnectedCallbackInternal", 5);
                List<int> heard = new List<int>();
                connection.RegisterConnection(id => heard.Add(id));
                Assert.AreEqual(new[] {3, 5}, heard.ToArray());
                Invoke("ConnectedCallbackInternal", 7);
                Invoke("DisconnectedCallback", 3);
                Assert.AreEqual(new[] {3, 5, 7}, heard.ToArray());
            }
            finally
            {
                Fresh(null);
            }
        }

        [Test]
        public unsafe void MessagesReachTheirSubscribersAndAnEmptyOneHasNoData()
        {
            PlayerConnection connection = Fresh(new RecordingTransport());
            try
            {
                List<ConnectionMessage> heard = new List<ConnectionMessage>();
                connection.Register(kMessage, message => heard.Add(message));
                Invoke("MessageCallbackInternal", IntPtr.Zero, 0UL, 9UL, kMessage.ToString());
                byte[] bytes = {4, 5, 6};
                fixed (byte* data = bytes)
                    Invoke("MessageCallbackInternal", new IntPtr(data), 3UL, 2UL, kMessage.ToString("N"));
                Assert.AreEqual(2, heard.Count);
                Assert.IsNull(heard[0].data);
                Assert.AreEqual(9, heard[0].playerId);
                Assert.AreEqual(bytes, heard[1].data);
                Assert.AreEqual(2, heard[1].playerId);

                Guid unknown = Guid.NewGuid();
                Invoke("MessageCallbackInternal", IntPtr.Zero, 0UL, 1UL, unknown.ToString());
                Assert.AreEqual(2, heard.Count);
                Assert.LogContains("No actions found for messageId: " + unknown);
            }
            finally
            {
                Fresh(null);
            }
        }

        [Test]
        public void TheConnectionIsHiddenAndUnsaved()
        {
            PlayerConnection connection = Fresh(null);
            Assert.AreEqual(61, EngineObjects.HideFlagsOf(connection));
            Assert.AreSame(connection, PlayerConnection.instance);
        }
    }
}
