using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // An element that writes what the registry asks of it into a shared journal; it can fail in a
    // phase, queue another element, or leave the queues from inside its rebuild.
    public class JournalElement : IRebuildable
    {
        readonly string m_Name;
        readonly List<string> m_Journal;
        readonly Transform m_Transform;
        public RebuildPhase failIn = RebuildPhase.MaxUpdateValue;
        public RebuildPhase actIn = RebuildPhase.MaxUpdateValue;
        public Action act;
        public bool destroyed;
        public bool failNotification;

        public JournalElement(string name, List<string> journal, Transform transform = null)
        {
            m_Name = name;
            m_Journal = journal;
            m_Transform = transform;
        }

        public void Rebuild(RebuildPhase phase)
        {
            m_Journal.Add(m_Name + (int)phase);
            if (phase == actIn && act != null)
                act();
            if (phase == failIn)
                throw new InvalidOperationException(m_Name + " failed");
        }

        public Transform transform { get { return m_Transform; } }
        public void OnLayoutRebuilt()
        {
            if (failNotification)
                throw new InvalidOperationException(m_Name + " notification failed");
            m_Journal.Add(m_Name + " laid out");
        }
        public void OnGraphicRebuilt() { m_Journal.Add(m_Name + " drawn"); }
        public bool HasBeenDestroyed() { return destroyed; }
        public override string ToString() { return m_Name; }
    }

    // A component queued for the graphic pass, destroyed before it comes.
    public class RebuildableBehaviour : MonoBehaviour, IRebuildable
    {
        public List<string> journal;
        public void Rebuild(RebuildPhase phase) { journal.Add("rebuilt " + (int)phase); }
        public void OnLayoutRebuilt() { journal.Add("laid out"); }
        public void OnGraphicRebuilt() { journal.Add("drawn"); }
        public bool HasBeenDestroyed() { return this == null; }
    }

    // The rebuild registry from the canvases' will-render event, which the engine's canvas
    // manager sends every frame.
    public class RebuildRegistryTests
    {
        static string Lines(List<string> journal)
        {
            return string.Join(",", journal.ToArray());
        }

        [Test]
        public void AnElementQueuedTwiceIsRebuiltOncePerPhase()
        {
            var journal = new List<string>();
            var element = new JournalElement("a", journal);
            Assert.IsTrue(CanvasRebuildRegistry.TryRegisterForLayoutRebuild(element));
            Assert.IsFalse(CanvasRebuildRegistry.TryRegisterForLayoutRebuild(element));
            CanvasRebuildRegistry.RegisterForLayoutRebuild(element);
            Assert.IsTrue(CanvasRebuildRegistry.TryRegisterForGraphicRebuild(element));
            Assert.IsFalse(CanvasRebuildRegistry.TryRegisterForGraphicRebuild(element));
            Engine.StepFrames(1);
            Assert.AreEqual("a0,a1,a2,a laid out,a3,a4,a drawn", Lines(journal));
            Engine.StepFrames(1);
            Assert.AreEqual(7, journal.Count, "the queues are empty after their pass");
        }

        // Each row: what the element does, in which phase, and the journal of the pass.
        [TestCase("queue layout", 1, "a0,a1,b1,a2,b2,a laid out,b laid out")]
        [TestCase("fail", 0, "a0,a1,a2,a laid out")]
        [TestCase("leave", 1, "a0,a1,a drawn,a2,a laid out")]
        public void WhatAnElementDoesInsideTheLayoutPass(string action, int phase, string expected)
        {
            var journal = new List<string>();
            var a = new JournalElement("a", journal);
            var b = new JournalElement("b", journal);
            a.actIn = (RebuildPhase)phase;
            if (action == "queue layout")
                a.act = () => CanvasRebuildRegistry.RegisterForLayoutRebuild(b);
            else if (action == "fail")
                a.failIn = (RebuildPhase)phase;
            else
                a.act = () => CanvasRebuildRegistry.UnregisterFromRebuild(a);
            CanvasRebuildRegistry.RegisterForLayoutRebuild(a);
            if (action == "leave")
                CanvasRebuildRegistry.RegisterForGraphicRebuild(a);
            Log.Drain();
            Engine.StepFrames(1);
            LogEntry[] log = Log.Drain();
            if (action == "fail")
            {
                Assert.AreEqual(1, log.Length);
                Assert.IsTrue(log[0].message.Contains("a failed"), log[0].message);
            }
            else if (action == "leave")
            {
                Assert.AreEqual(1, log.Length);
                Assert.AreEqual("a cannot leave the rebuild queue of the pass that is running now.", log[0].message);
            }
            else
            {
                Assert.AreEqual(0, log.Length);
            }
            Assert.AreEqual(expected, Lines(journal));
        }

        [Test]
        public void ParentsAreLaidOutBeforeTheirChildrenWhateverTheOrder()
        {
            var root = new GameObject("Root").transform;
            var middle = new GameObject("Middle").transform;
            var leaf = new GameObject("Leaf").transform;
            middle.SetParent(root, false);
            leaf.SetParent(middle, false);
            foreach (bool leafFirst in new[] {true, false})
            {
                var journal = new List<string>();
                var parent = new JournalElement("p", journal, middle);
                var child = new JournalElement("c", journal, leaf);
                var top = new JournalElement("t", journal, root);
                CanvasRebuildRegistry.RegisterForLayoutRebuild(leafFirst ? child : parent);
                CanvasRebuildRegistry.RegisterForLayoutRebuild(top);
                CanvasRebuildRegistry.RegisterForLayoutRebuild(leafFirst ? parent : child);
                Engine.StepFrames(1);
                Assert.AreEqual("t0,p0,c0", Lines(journal.GetRange(0, 3)), leafFirst ? "leaf first" : "parent first");
            }
        }

        // Removed before the pass and told once; not rebuilt.
        [Test]
        public void ADestroyedElementIsDroppedBeforeThePass()
        {
            var journal = new List<string>();
            RebuildableBehaviour component = new GameObject("Gone").AddComponent<RebuildableBehaviour>();
            component.journal = journal;
            var plain = new JournalElement("x", journal) {destroyed = true};
            CanvasRebuildRegistry.RegisterForGraphicRebuild(component);
            CanvasRebuildRegistry.RegisterForGraphicRebuild(plain);
            CanvasRebuildRegistry.RegisterForLayoutRebuild(plain);
            Object.DestroyImmediate(component.gameObject);
            Engine.StepFrames(2);
            Assert.AreEqual("x laid out,x drawn,drawn", Lines(journal));
        }

        // The graphic queue is being walked: a registration is refused, the queue unchanged.
        [Test]
        public void AGraphicRegistrationDuringTheGraphicPassIsRefused()
        {
            var journal = new List<string>();
            var a = new JournalElement("a", journal);
            var b = new JournalElement("b", journal);
            bool? accepted = null;
            a.actIn = RebuildPhase.BeforeRender;
            a.act = () =>
            {
                Assert.IsTrue(CanvasRebuildRegistry.IsRebuildingGraphics());
                Assert.IsFalse(CanvasRebuildRegistry.IsRebuildingLayout());
                accepted = CanvasRebuildRegistry.TryRegisterForGraphicRebuild(b);
            };
            CanvasRebuildRegistry.RegisterForGraphicRebuild(a);
            Log.Drain();
            Engine.StepFrames(1);
            Assert.AreEqual(false, accepted);
            LogEntry[] log = Log.Drain();
            Assert.AreEqual(1, log.Length);
            Assert.AreEqual("b cannot be queued for a graphic rebuild while the graphic pass runs; it is queued again by its next change.", log[0].message);
            Assert.AreEqual("a3,a4,a drawn", Lines(journal));
            Assert.IsFalse(CanvasRebuildRegistry.IsRebuildingGraphics());
        }

        // A notification that raises ends the pass, not the registry: the next frame rebuilds.
        [Test]
        public void AFailingNotificationLeavesTheRegistryUsable()
        {
            var journal = new List<string>();
            var bad = new JournalElement("t", new List<string>()) {failNotification = true};
            CanvasRebuildRegistry.RegisterForLayoutRebuild(bad);
            Log.Drain();
            Engine.StepFrames(1);
            Assert.IsTrue(Array.Exists(Log.Drain(), entry => entry.message.Contains("notification failed")));
            Assert.IsFalse(CanvasRebuildRegistry.IsRebuildingLayout());
            var a = new JournalElement("a", journal);
            CanvasRebuildRegistry.RegisterForLayoutRebuild(a);
            CanvasRebuildRegistry.RegisterForGraphicRebuild(a);
            Engine.StepFrames(1);
            Assert.AreEqual("a0,a1,a2,a laid out,a3,a4,a drawn", Lines(journal));
        }
    }
}
