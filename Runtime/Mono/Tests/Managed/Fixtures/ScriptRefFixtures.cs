// Script classes for the script instance reference tests.
using System;
using KestuEngine;

namespace KestuTests.ScriptRef
{
    public class Plain : MonoBehaviour { public int value = 3; void Ping() {} }
    public class ThrowingConstructor : MonoBehaviour
    {
        public int marker = 5;
        public ThrowingConstructor() { throw new InvalidOperationException("constructor failed"); }
    }
    public abstract class AbstractScript : MonoBehaviour {}
    public class NotABehaviour {}
    [DefaultExecutionOrder(7)] public class OrderedBehaviour : MonoBehaviour {}
    public class UnreachedAsset : ScriptableObject
    {
        public static int disabled;
        void OnDisable() { ++disabled; }
    }
}
