using System.Collections.Generic;
using System.Collections.ObjectModel;

namespace KestuEngine.UI
{
    // For every canvas, the graphics that belong to it now; a canvas stays listed only while it
    // has one. The graphic raycaster reads the set of its canvas.
    public class CanvasGraphicRegistry
    {
        static CanvasGraphicRegistry s_Instance;
        static readonly ReadOnlyCollection<Graphic> s_EmptyList = new ReadOnlyCollection<Graphic>(new List<Graphic>());

        // A canvas's set with the read-only view handed to readers, made once per entry.
        sealed class Entry
        {
            public readonly IndexedSet<Graphic> graphics = new IndexedSet<Graphic>();
            public readonly ReadOnlyCollection<Graphic> view;

            public Entry()
            {
                view = new ReadOnlyCollection<Graphic>(graphics);
            }
        }

        readonly Dictionary<Canvas, Entry> m_Graphics = new Dictionary<Canvas, Entry>();

        protected CanvasGraphicRegistry()
        {
        }

        public static CanvasGraphicRegistry instance
        {
            get
            {
                if (s_Instance == null)
                    s_Instance = new CanvasGraphicRegistry();
                return s_Instance;
            }
        }

        // A destroyed canvas registers nothing.
        public static void RegisterGraphic(Canvas canvas, Graphic graphic)
        {
            if (canvas == null)
                return;
            Entry entry;
            if (!instance.m_Graphics.TryGetValue(canvas, out entry))
            {
                entry = new Entry();
                instance.m_Graphics.Add(canvas, entry);
            }
            entry.graphics.AddUnique(graphic);
        }

        public static void UnregisterGraphic(Canvas canvas, Graphic graphic)
        {
            if (canvas == null)
                return;
            Entry entry;
            if (!instance.m_Graphics.TryGetValue(canvas, out entry))
                return;
            entry.graphics.Remove(graphic);
            if (entry.graphics.Count == 0)
                instance.m_Graphics.Remove(canvas);
        }

        // Read only: count and indexer. A canvas without graphics gets the one shared empty list.
        public static IList<Graphic> GraphicsOfCanvas(Canvas canvas)
        {
            Entry entry;
            if (instance.m_Graphics.TryGetValue(canvas, out entry))
                return entry.view;
            return s_EmptyList;
        }
    }
}
