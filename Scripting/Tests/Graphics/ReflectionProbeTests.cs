using System;
using System.Collections.Generic;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // The probe events scripts receive as the engine's probes manager adds and removes probes.
    public class ReflectionProbeTests
    {
        [Test]
        public void EnablingAndDisablingAProbeRaisesItsEvents()
        {
            var seen = new List<KeyValuePair<ReflectionProbe, ReflectionProbeEvent>>();
            Action<ReflectionProbe, ReflectionProbeEvent> handler = (probe, probeEvent) =>
                seen.Add(new KeyValuePair<ReflectionProbe, ReflectionProbeEvent>(probe, probeEvent));
            ReflectionProbe.reflectionProbeChanged += handler;
            try
            {
                ReflectionProbe added = new GameObject("P").AddComponent<ReflectionProbe>();
                Assert.AreEqual(1, seen.Count);
                Assert.AreSame(added, seen[0].Key);
                Assert.AreEqual(ReflectionProbeEvent.ReflectionProbeAdded, seen[0].Value);

                added.enabled = false;
                Assert.AreEqual(2, seen.Count);
                Assert.AreSame(added, seen[1].Key);
                Assert.AreEqual(ReflectionProbeEvent.ReflectionProbeRemoved, seen[1].Value);

                added.enabled = true;
                Object.DestroyImmediate(added.gameObject);
                Assert.AreEqual(4, seen.Count);
                Assert.AreEqual(ReflectionProbeEvent.ReflectionProbeAdded, seen[2].Value);
                Assert.AreEqual(ReflectionProbeEvent.ReflectionProbeRemoved, seen[3].Value);
                Assert.LogIsEmpty();
            }
            finally
            {
                ReflectionProbe.reflectionProbeChanged -= handler;
            }
        }
    }
}
