using System;

namespace KestuEngine
{
    // A component class that allows only one instance of itself (or of a class derived from it)
    // on a game object.
    [AttributeUsage(AttributeTargets.Class, Inherited = false)]
    public sealed class DisallowMultipleComponent : Attribute
    {
    }

    // The default execution order of a script class.
    [AttributeUsage(AttributeTargets.Class)]
    public class DefaultExecutionOrder : Attribute
    {
        int m_Order;

        public DefaultExecutionOrder(int order)
        {
            m_Order = order;
        }

        public int order
        {
            get { return m_Order; }
        }
    }
}
