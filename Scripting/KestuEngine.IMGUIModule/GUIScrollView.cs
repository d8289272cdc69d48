namespace KestuEngine
{
    // What a scroll view keeps between events, by control ID.
    internal sealed class ScrollViewState
    {
        public Rect position;
        public Rect visibleRect;
        public Rect viewRect;
        public Vector2 scrollPosition;
        // The wheel changed the scroll position: the next begin takes it.
        public bool apply;
    }

    // Scroll views: a clip whose content is offset by the scroll position, with scroll bars where
    // the content does not fit and scroll-wheel handling.
    public partial class GUI
    {
        // Scroll-wheel points per unit of delta.
        const float kScrollWheelStep = 20;

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
            GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar, GUIStyle background)
        {
            GUIUtility.RequireOnGUI();
            int id = GUIUtility.GetControlID(s_ScrollviewHint, FocusType.Passive);
            var state = (ScrollViewState)GUIUtility.StateForControl(typeof(ScrollViewState), id);
            if (state.apply)
            {
                scrollPosition = state.scrollPosition;
                state.apply = false;
            }
            state.position = position;
            state.scrollPosition = scrollPosition;
            state.viewRect = viewRect;
            state.visibleRect = new Rect(viewRect.x, viewRect.y, position.width, position.height);
            scrollViewStates.Push(state);
            Rect clip = position;

            Event e = Event.current;
            switch (e.type)
            {
                case EventType.Used:
                    break;
                case EventType.Layout:
                    // The bars' IDs, so that the controls after the view get the same IDs in
                    // every event whichever bars show.
                    for (int bar = 0; bar < 2; ++bar)
                        ReserveScrollbarIDs();
                    break;
                default:
                    bool needsHorizontal = alwaysShowHorizontal || viewRect.width > clip.width;
                    if (needsHorizontal)
                        TakeHorizontalBarSpace(state, position, horizontalScrollbar, ref clip);
                    bool needsVertical = alwaysShowVertical || viewRect.height > clip.height;
                    if (needsVertical)
                    {
                        state.visibleRect.width = position.width - verticalScrollbar.fixedWidth + verticalScrollbar.margin.left;
                        clip.width -= verticalScrollbar.fixedWidth + verticalScrollbar.margin.left;
                        if (!needsHorizontal && viewRect.width > clip.width)
                        {
                            needsHorizontal = true;
                            TakeHorizontalBarSpace(state, position, horizontalScrollbar, ref clip);
                        }
                    }

                    if (e.type == EventType.Repaint && background != GUIStyle.none)
                        background.Draw(position, position.Contains(e.mousePosition), false, needsHorizontal && needsVertical, false);

                    if (needsHorizontal && horizontalScrollbar != GUIStyle.none)
                    {
                        scrollPosition.x = HorizontalScrollbar(
                            new Rect(position.x, position.yMax - horizontalScrollbar.fixedHeight, clip.width, horizontalScrollbar.fixedHeight),
                            scrollPosition.x, Mathf.Min(clip.width, viewRect.width), 0, viewRect.width, horizontalScrollbar);
                    }
                    else
                    {
                        ReserveScrollbarIDs();
                        scrollPosition.x = horizontalScrollbar == GUIStyle.none
                            ? Mathf.Clamp(scrollPosition.x, 0, Mathf.Max(viewRect.width - position.width, 0)) : 0;
                    }

                    if (needsVertical && verticalScrollbar != GUIStyle.none)
                    {
                        scrollPosition.y = VerticalScrollbar(
                            new Rect(clip.xMax + verticalScrollbar.margin.left, clip.y, verticalScrollbar.fixedWidth, clip.height),
                            scrollPosition.y, Mathf.Min(clip.height, viewRect.height), 0, viewRect.height, verticalScrollbar);
                    }
                    else
                    {
                        ReserveScrollbarIDs();
                        scrollPosition.y = verticalScrollbar == GUIStyle.none
                            ? Mathf.Clamp(scrollPosition.y, 0, Mathf.Max(viewRect.height - position.height, 0)) : 0;
                    }
                    break;
            }

            GUIClip.Push(clip, new Vector2(Mathf.Round(-scrollPosition.x - viewRect.x), Mathf.Round(-scrollPosition.y - viewRect.y)), Vector2.zero, false);
            return scrollPosition;
        }

        static void TakeHorizontalBarSpace(ScrollViewState state, Rect position, GUIStyle horizontalScrollbar, ref Rect clip)
        {
            state.visibleRect.height = position.height - horizontalScrollbar.fixedHeight + horizontalScrollbar.margin.top;
            clip.height -= horizontalScrollbar.fixedHeight + horizontalScrollbar.margin.top;
        }

        // A scroller's track and its two step buttons.
        static void ReserveScrollbarIDs()
        {
            GUIUtility.GetControlID(s_SliderHint, FocusType.Passive);
            GUIUtility.GetControlID(s_RepeatButtonHint, FocusType.Passive);
            GUIUtility.GetControlID(s_RepeatButtonHint, FocusType.Passive);
        }

        public static void EndScrollView()
        {
            EndScrollView(true);
        }

        public static void EndScrollView(bool handleScrollWheel)
        {
            GUIUtility.RequireOnGUI();
            if (scrollViewStates.Count == 0)
            {
                Debug.LogError("A scroll view was ended that was never begun: there are more EndScrollView calls than BeginScrollView calls.");
                return;
            }
            var state = (ScrollViewState)scrollViewStates.Peek();
            GUIClip.Pop();
            scrollViewStates.Pop();
            Event e = Event.current;
            if (!handleScrollWheel || e.type != EventType.ScrollWheel || !state.position.Contains(e.mousePosition))
                return;
            state.scrollPosition.x = Mathf.Max(Mathf.Clamp(state.scrollPosition.x + e.delta.x * kScrollWheelStep, 0,
                state.viewRect.width - state.visibleRect.width), 0);
            state.scrollPosition.y = Mathf.Max(Mathf.Clamp(state.scrollPosition.y + e.delta.y * kScrollWheelStep, 0,
                state.viewRect.height - state.visibleRect.height), 0);
            state.apply = true;
            e.Use();
        }
    }
}
