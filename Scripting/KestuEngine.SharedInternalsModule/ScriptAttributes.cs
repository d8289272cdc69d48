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

    // The base of the attributes that change how the inspector shows a field.
    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = false)]
    public abstract class PropertyAttribute : Attribute
    {
        protected PropertyAttribute()
        {
        }
    }

    // A string field edited over several lines.
    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = false)]
    public sealed class MultilineAttribute : PropertyAttribute
    {
        public readonly int lines;

        public MultilineAttribute()
        {
            lines = 3;
        }
    }

    // A string field edited in a growing text area.
    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = false)]
    public sealed class TextAreaAttribute : PropertyAttribute
    {
        public readonly int minLines;
        public readonly int maxLines;

        public TextAreaAttribute(int minLines, int maxLines)
        {
            this.minLines = minLines;
            this.maxLines = maxLines;
        }
    }

    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = false)]
    public sealed class TooltipAttribute : PropertyAttribute
    {
        public readonly string tooltip;

        public TooltipAttribute(string tooltip)
        {
            this.tooltip = tooltip;
        }
    }

    // Where a component class appears in the editor's component menu.
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = false)]
    public sealed class AddComponentMenu : Attribute
    {
        string m_AddComponentMenu;
        int m_Ordering;

        public AddComponentMenu(string menuName)
        {
            m_AddComponentMenu = menuName;
            m_Ordering = 0;
        }

        public AddComponentMenu(string menuName, int order)
        {
            m_AddComponentMenu = menuName;
            m_Ordering = order;
        }

        public string componentMenu
        {
            get { return m_AddComponentMenu; }
        }

        public int componentOrder
        {
            get { return m_Ordering; }
        }
    }

    // An asset class the editor's create menu offers.
    [AttributeUsage(AttributeTargets.Class, Inherited = false)]
    public sealed class CreateAssetMenuAttribute : Attribute
    {
        public string menuName { get; set; }
    }

    // Picking a child in the scene view selects the object carrying this instead.
    [AttributeUsage(AttributeTargets.Class, Inherited = true)]
    public sealed class SelectionBaseAttribute : Attribute
    {
    }

    // The version of the interface an assembly was written against.
    [AttributeUsage(AttributeTargets.Assembly)]
    public sealed class KestuAPICompatibilityVersionAttribute : Attribute
    {
        string m_Version;

        public KestuAPICompatibilityVersionAttribute(string version)
        {
            m_Version = version;
        }

        public string version
        {
            get { return m_Version; }
        }
    }
}

namespace KestuEngine.Scripting
{
    // A type that lived in another namespace (and possibly another assembly) before.
    [AttributeUsage(AttributeTargets.Class | AttributeTargets.Struct | AttributeTargets.Enum | AttributeTargets.Interface |
        AttributeTargets.Delegate)]
    public sealed class MovedFromAttribute : Attribute
    {
        string m_SourceNamespace;
        bool m_IsInDifferentAssembly;

        public MovedFromAttribute(string sourceNamespace)
        {
            m_SourceNamespace = sourceNamespace;
            m_IsInDifferentAssembly = false;
        }

        public string sourceNamespace
        {
            get { return m_SourceNamespace; }
        }

        public bool isInDifferentAssembly
        {
            get { return m_IsInDifferentAssembly; }
        }
    }
}
