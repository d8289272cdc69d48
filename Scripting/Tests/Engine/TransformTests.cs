using System;
using System.Collections;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // Transforms as scripts reach them: placement, rotation in degrees, parents and children.
    public class TransformTests
    {
        public TransformTests()
        {
            Log.Drain();
        }

        static Transform Make(string name)
        {
            return new GameObject(name).transform;
        }

        static void AreClose(Vector3 expected, Vector3 actual)
        {
            Assert.IsTrue(Math.Abs(expected.x - actual.x) < 1e-5f && Math.Abs(expected.y - actual.y) < 1e-5f &&
                Math.Abs(expected.z - actual.z) < 1e-5f, "expected " + expected + ", got " + actual);
        }

        [Test]
        public void PositionsRoundTrip()
        {
            Transform t = Make("Placed");
            var p = new Vector3(1.5f, -2.25f, 3e5f);
            t.position = p;
            Assert.AreEqual(p, t.position);
            t.localScale = new Vector3(2, 3, 4);
            Assert.AreEqual(new Vector3(2, 3, 4), t.localScale);
        }

        [Test]
        public void TranslateMovesAlongTheRotatedAxesUnlessInWorldSpace()
        {
            Transform t = Make("Turned");
            t.rotation = Quaternion.Euler(0, 0, 90);
            t.Translate(new Vector3(1, 0, 0));
            AreClose(new Vector3(0, 1, 0), t.position);
            t.position = new Vector3(0.25f, 0.5f, 0);
            t.Translate(new Vector3(1, 2, 3), Space.World);
            Assert.AreEqual(new Vector3(1.25f, 2.5f, 3), t.position);
        }

        [Test]
        public void RotateTurnsByDegreesAboutTheLocalAxisByDefault()
        {
            Transform byDefault = Make("Default"), self = Make("Self"), world = Make("World"), direct = Make("Direct");
            Quaternion tilt = Quaternion.Euler(90, 0, 0);
            Transform[] all = {byDefault, self, world, direct};
            foreach (Transform t in all)
                t.rotation = tilt;
            var axis = new Vector3(0, 0, 1);
            byDefault.Rotate(axis, 90);
            self.Rotate(axis, 90, Space.Self);
            world.Rotate(axis, 90, Space.World);
            direct.RotateAroundInternal(direct.TransformDirection(axis), 90 * 0.0174532924f);
            Assert.AreEqual(direct.rotation, self.rotation);
            Assert.AreEqual(self.rotation, byDefault.rotation);
            AreClose(new Vector3(0, 0, 1), world.TransformDirection(new Vector3(0, 1, 0)));
            Assert.IsFalse(world.rotation == self.rotation);
        }

        [Test]
        public void TheForwardDirectionFollowsTheRotation()
        {
            Transform t = Make("Facing");
            t.rotation = Quaternion.Euler(0, 90, 0);
            AreClose(new Vector3(1, 0, 0), t.forward);
        }

        [Test]
        public void SettingTheParentOfARectTransformWarnsAndKeepsItsWorldPlacement()
        {
            Transform parent = Make("Parent");
            parent.position = new Vector3(10, 0, 0);
            RectTransform rect = new GameObject("Rect", typeof(RectTransform)).GetComponent<RectTransform>();
            rect.position = new Vector3(1, 2, 3);
            rect.parent = parent;
            LogEntry entry = Assert.LogContains(Transform.RectParentWarning);
            Assert.AreSame(rect, Object.FindObjectFromInstanceID(entry.instanceID));
            Assert.AreSame(parent, rect.parent);
            AreClose(new Vector3(1, 2, 3), rect.position);
            Assert.LogIsEmpty();

            Transform plain = Make("Plain");
            plain.parent = parent;
            Assert.AreSame(parent, plain.parent);
            Assert.LogIsEmpty();
        }

        [Test]
        public void SetParentWithoutWorldPlacementKeepsTheLocalValues()
        {
            Transform parent = Make("Parent");
            parent.position = new Vector3(10, 0, 0);
            Transform child = Make("Child");
            child.localPosition = new Vector3(1, 2, 3);
            child.SetParent(parent, false);
            Assert.AreEqual(new Vector3(1, 2, 3), child.localPosition);
            AreClose(new Vector3(11, 2, 3), child.position);
            child.parent = null;
            Assert.IsTrue(child.parent == null);
            Assert.AreSame(child, child.root);
        }

        [Test]
        public void ChildIndicesOutsideTheChildrenRaise()
        {
            Transform parent = Make("Parent");
            Make("Child").SetParent(parent);
            int[] outside = {-1, parent.childCount, int.MinValue};
            foreach (int index in outside)
            {
                var e = Assert.Throws<KestuException>(() => parent.GetChild(index));
                Assert.AreEqual("Transform child out of bounds", e.Message);
            }
        }

        [Test]
        public void IsChildOfNullNamesTheParameter()
        {
            Transform t = Make("Orphan");
            var e = Assert.Throws<ArgumentNullException>(() => t.IsChildOf(null));
            Assert.AreEqual("parent", e.ParamName);
        }

        [Test]
        public void EnumerationWalksTheChildrenInSiblingOrder()
        {
            Transform empty = Make("Empty");
            Assert.IsFalse(empty.GetEnumerator().MoveNext());

            Transform parent = Make("Parent");
            Transform a = Make("A"), b = Make("B");
            a.SetParent(parent);
            b.SetParent(parent);
            b.SetAsFirstSibling();
            var seen = new ArrayList();
            foreach (Transform child in parent)
                seen.Add(child.name);
            Assert.AreEqual(new object[] {"B", "A"}, seen.ToArray());

            IEnumerator walk = parent.GetEnumerator();
            Assert.Throws<KestuException>(() => { object c = walk.Current; });
            Assert.IsTrue(walk.MoveNext());
            Make("C").SetParent(parent);
            Assert.IsTrue(walk.MoveNext() && walk.MoveNext());
            Assert.AreEqual("C", ((Transform)walk.Current).name);
            Assert.IsFalse(walk.MoveNext());
            walk.Reset();
            Assert.IsTrue(walk.MoveNext());
            Assert.AreSame(b, walk.Current);
        }
    }
}
