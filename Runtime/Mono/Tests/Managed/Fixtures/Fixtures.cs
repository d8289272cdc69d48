// Managed side of the scripting manager, class table, wrapper and attribute cache tests.
using System;
using KestuEngine;

namespace KestuTests
{
    public class Outer
    {
        public class Inner
        {
            public class Deepest
            {
            }
        }
    }

    // A managed view of a native record: its first field holds the record's address.
    [System.Runtime.InteropServices.StructLayout(System.Runtime.InteropServices.LayoutKind.Sequential)]
    public class NativeRecordView
    {
        public IntPtr m_Record;
    }

    public class Player : MonoBehaviour
    {
    }

    public class Rigid : Component
    {
    }

    public class Steering : Component
    {
    }

    // Exactly one requirement on a class right below MonoBehaviour: the managed side answers a
    // three-element array whose unused places are null.
    [RequiredComponentAttribute(typeof(Rigid))]
    public class NeedsRigid : MonoBehaviour
    {
    }

    [RequiredComponentAttribute(typeof(Rigid), typeof(Steering))]
    public class NeedsBoth : NeedsRigid
    {
    }

    [DisallowMultipleComponent]
    public class Single : MonoBehaviour
    {
    }

    public class SingleDerived : Single
    {
    }

    // Counts how often the managed side reads it, so that the native cache shows.
    public class CountedOrder : DefaultExecutionOrder
    {
        public static int made;

        public CountedOrder() : base(7)
        {
            made++;
        }
    }

    public class ThrowingOrder : DefaultExecutionOrder
    {
        public ThrowingOrder() : base(1)
        {
            throw new InvalidOperationException("order unavailable");
        }
    }

    [CountedOrder]
    public class Ordered : MonoBehaviour
    {
    }

    [ThrowingOrder]
    public class BadlyOrdered : MonoBehaviour
    {
    }

    public static class WrapperFixtures
    {
        public static bool IsNull(KestuEngine.Object o)
        {
            return o == null;
        }

        public static bool IsReferenceNull(KestuEngine.Object o)
        {
            return (object)o == null;
        }

        public static KestuEngine.Object[] FindGameObjects()
        {
            return KestuEngine.Object.FindObjectsOfType(typeof(GameObject));
        }

        public static KestuEngine.Object[] FindStrings()
        {
            return KestuEngine.Object.FindObjectsOfType(typeof(string));
        }

        public static ScriptableObject MakeConfigWithNew()
        {
            return new Game.Config();
        }

        public static ScriptableObject MakeConfigWithCreateInstance()
        {
            return ScriptableObject.CreateInstance(typeof(Game.Config));
        }
    }
}

namespace Game
{
    public class Config : ScriptableObject
    {
        public int constructed;

        public Config()
        {
            constructed++;
        }
    }

    // A script class named like an engine class.
    public class Transform : MonoBehaviour
    {
    }
}
