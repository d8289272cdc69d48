// Bodies that check their receiver before their arguments, and a module struct's receiver.
using System;
using System.Runtime.CompilerServices;
using KestuEngine;

namespace KestuTests
{
    public static class Resolution
    {
        static string Describe(Exception exception)
        {
            return exception.GetType().FullName + "|" + exception.Message;
        }

        // A destroyed transform with an argument the body would refuse.
        public static string IsChildOfNothing(Transform transform)
        {
            try
            {
                return "returned " + transform.IsChildOf(null);
            }
            catch (Exception exception)
            {
                return Describe(exception);
            }
        }

        public static string CountThroughModule(Transform transform, bool madeByScript)
        {
            try
            {
                TransformModule module = madeByScript ? new TransformModule() : new TransformModule(transform);
                return "returned " + module.childCount;
            }
            catch (Exception exception)
            {
                return Describe(exception);
            }
        }
    }

    // A module struct: a part of a component that holds only the component's wrapper.
    public struct TransformModule
    {
        internal Transform m_Transform;

        internal TransformModule(Transform transform)
        {
            m_Transform = transform;
        }

        public int childCount { get { return GetChildCount(m_Transform); } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetChildCount(Transform transform);
    }
}
