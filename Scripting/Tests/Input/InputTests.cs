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
                Assert.AreEqual(TouchPhase.Began, first.phase);
                Assert.AreEqual(TouchPhase.Began, second.phase);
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
                Assert.AreEqual(TouchPhase.Stationary, PhaseOf(Input.GetTouch(0).fingerId == lifted ? Input.GetTouch(1) : Input.GetTouch(0)));
                Assert.AreEqual(TouchPhase.Ended, PhaseOf(Input.GetTouch(0).fingerId == lifted ? Input.GetTouch(0) : Input.GetTouch(1)));

                Touches.Frame();
                Assert.AreEqual(1, Input.touchCount);
                Assert.IsTrue(lifted != Input.GetTouch(0).fingerId);
                Assert.AreEqual(TouchPhase.Stationary, Input.GetTouch(0).phase);
            }
            finally
            {
                Touches.End();
            }
        }

        static TouchPhase PhaseOf(Touch touch)
        {
            return touch.phase;
        }

        // Every named code of the key table is one member, named by the rule of KeyCode.
        [Test]
        public void KeyCodeNamesEveryKeyOfTheTableByItsRule()
        {
            Array values = Enum.GetValues(typeof(KeyCode));
            var codes = new System.Collections.Generic.HashSet<int>();
            foreach (object value in values)
                codes.Add((int)value);
            Assert.AreEqual(584, values.Length);
            Assert.AreEqual(584, codes.Count);
            object[] named = {
                KeyCode.Backspace, 8, KeyCode.Return, 13, KeyCode.Space, 32, KeyCode.Exclaim, 33, KeyCode.DoubleQuote, 34,
                KeyCode.Alpha0, 48, KeyCode.Alpha9, 57, KeyCode.Equals, 61, KeyCode.At, 64, KeyCode.LeftBracket, 91,
                KeyCode.BackQuote, 96, KeyCode.A, 97, KeyCode.Z, 122, KeyCode.Tilde, 126, KeyCode.Delete, 127,
                KeyCode.World0, 160, KeyCode.World95, 255, KeyCode.Keypad0, 256, KeyCode.KeypadPeriod, 266,
                KeyCode.KeypadEnter, 271, KeyCode.KeypadEquals, 272, KeyCode.UpArrow, 273, KeyCode.LeftArrow, 276,
                KeyCode.PageDown, 281, KeyCode.F1, 282, KeyCode.F15, 296, KeyCode.Numlock, 300, KeyCode.CapsLock, 301,
                KeyCode.LeftControl, 306, KeyCode.RightCommand, 309, KeyCode.AltGr, 313, KeyCode.PrintScreen, 316,
                KeyCode.Undo, 322, KeyCode.Mouse0, 323, KeyCode.Mouse6, 329, KeyCode.JoystickButton0, 330,
                KeyCode.JoystickButton19, 349, KeyCode.Joystick1Button0, 350, KeyCode.Joystick16Button19, 669,
            };
            for (int i = 0; i < named.Length; i += 2)
                Assert.AreEqual(named[i + 1], (int)(KeyCode)named[i], named[i].ToString());
            // Codes the table leaves without a name have no member (upper-case letters among them).
            foreach (int code in new[] {1, 65, 90, 128, 159, 297, 299, 670})
                Assert.IsFalse(codes.Contains(code), code.ToString());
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
