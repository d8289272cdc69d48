// Behaviours that report each life-cycle call to the test through Probe.Record.
using System;
using System.Runtime.CompilerServices;
using KestuEngine;

namespace KestuTest
{
    public static class Probe
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Record(string text);
    }
}

namespace KestuTests.Lifecycle
{
    public class Lifecycle : MonoBehaviour
    {
        void Awake() { KestuTest.Probe.Record("Awake"); }
        void OnEnable() { KestuTest.Probe.Record("OnEnable"); }
        void Start() { KestuTest.Probe.Record("Start"); }
        void FixedUpdate() { KestuTest.Probe.Record("FixedUpdate"); }
        void Update() { KestuTest.Probe.Record("Update"); }
        void LateUpdate() { KestuTest.Probe.Record("LateUpdate"); }
        void OnDisable() { KestuTest.Probe.Record("OnDisable"); }
        void OnDestroy() { KestuTest.Probe.Record("OnDestroy"); }
    }

    public class StartOnly : MonoBehaviour
    {
        void Start() { KestuTest.Probe.Record("Start"); }
    }

    public class ThrowingAwake : MonoBehaviour
    {
        void Awake() { throw new InvalidOperationException("awake failed"); }
        void OnEnable() { KestuTest.Probe.Record("OnEnable"); }
        void Update() { KestuTest.Probe.Record("Update"); }
    }

    public class WithGUI : MonoBehaviour
    {
        void Update() { KestuTest.Probe.Record("Update"); }
        void OnGUI() { KestuTest.Probe.Record("OnGUI"); }
    }
}
