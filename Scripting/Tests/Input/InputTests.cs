using System;
using KestuEngine;

namespace KestuTest
{
    // Keys, mouse buttons and the touch table as scripts read them; touches come from fingers on
    // the platform kit's view through the engine's touch table.
    public class InputTests
    {
        [Test]
        public void TwoFingersDownAreTheFramesTouchesAndAThirdIndexIsOutOfBounds()
        {
            Touches.Begin();
            try
            {
                Touches.Finger(0, 0, 10, 20);
                Touches.Finger(1, 0, 30, 40);
                Touches.Frame();
                Assert.AreEqual(2, Input.touchCount);
                Touch first = Input.GetTouch(0);
                Touch second = Input.GetTouch(1);
                Assert.IsTrue(first.fingerId != second.fingerId);
                Assert.AreEqual(0, first.phase);
                Assert.AreEqual(0, second.phase);
                Assert.AreEqual(0, first.type);
                ArgumentException error = Assert.Throws<ArgumentException>(() => Input.GetTouch(2));
                Assert.AreEqual("Index out of bounds.", error.Message);
                Assert.AreEqual("Index out of bounds.", Assert.Throws<ArgumentException>(() => Input.GetTouch(-1)).Message);
            }
            finally
            {
                Touches.End();
            }
        }

        [Test]
        public void AStillFingerIsStationaryAndALiftedOneEndsThenGoes()
        {
            Touches.Begin();
            try
            {
                Touches.Finger(0, 0, 10, 20);
                Touches.Finger(1, 0, 30, 40);
                Touches.Frame();
                int lifted = Input.GetTouch(1).fingerId;

                Touches.Finger(1, 3, 30, 40);
                Touches.Frame();
                Assert.AreEqual(2, Input.touchCount);
                Assert.AreEqual(2, PhaseOf(Input.GetTouch(0).fingerId == lifted ? Input.GetTouch(1) : Input.GetTouch(0)));
                Assert.AreEqual(3, PhaseOf(Input.GetTouch(0).fingerId == lifted ? Input.GetTouch(0) : Input.GetTouch(1)));

                Touches.Frame();
                Assert.AreEqual(1, Input.touchCount);
                Assert.IsTrue(lifted != Input.GetTouch(0).fingerId);
                Assert.AreEqual(2, Input.GetTouch(0).phase);
            }
            finally
            {
                Touches.End();
            }
        }

        static int PhaseOf(Touch touch)
        {
            return touch.phase;
        }

        [Test]
        public void KeyCodeZeroIsNoKeyAndCodesPastTheLastAreInvalid()
        {
            Assert.IsFalse(Input.GetKey(KeyCode.None));
            Assert.IsFalse(Input.GetKeyDown(KeyCode.None));
            Assert.AreEqual("Invalid KeyCode enum.", Assert.Throws<ArgumentException>(() => Input.GetKey((KeyCode)670)).Message);
            Assert.AreEqual("Invalid KeyCode enum.", Assert.Throws<ArgumentException>(() => Input.GetKeyDown((KeyCode)670)).Message);
            Assert.DoesNotThrow(() => Input.GetKey((KeyCode)669));
        }

        [TestCase(7)]
        [TestCase(-1)]
        public void MouseButtonsOutsideZeroToSixAreInvalid(int button)
        {
            Assert.AreEqual("Invalid mouse button index.", Assert.Throws<ArgumentException>(() => Input.GetMouseButton(button)).Message);
            Assert.AreEqual("Invalid mouse button index.", Assert.Throws<ArgumentException>(() => Input.GetMouseButtonDown(button)).Message);
            Assert.AreEqual("Invalid mouse button index.", Assert.Throws<ArgumentException>(() => Input.GetMouseButtonUp(button)).Message);
        }

        [Test]
        public void MouseButtonSixIsValid()
        {
            Assert.IsFalse(Input.GetMouseButton(6));
            Assert.IsFalse(Input.GetMouseButtonDown(6));
            Assert.IsFalse(Input.GetMouseButtonUp(6));
        }

        [Test]
        public void TheMousePositionHasNoDepth()
        {
            Touches.Begin();
            try
            {
                Touches.Finger(0, 0, 100, 200);
                Touches.Frame();
                Assert.AreEqual(0f, Input.mousePosition.z);
            }
            finally
            {
                Touches.End();
            }
            Assert.AreEqual(0f, Input.mousePosition.z);
        }

        [Test]
        public unsafe void ATouchIsSixtyEightBytes()
        {
            Assert.AreEqual(68, sizeof(Touch));
        }

        [Test]
        public void UnknownAxesAndButtonsAreQuiet()
        {
            Assert.AreEqual(0f, Input.GetAxisRaw("No such axis"));
            Assert.IsFalse(Input.GetButtonDown("No such button"));
            Assert.LogIsEmpty();
        }
    }
}
