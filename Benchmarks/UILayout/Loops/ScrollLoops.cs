// The scroll view's frame under inertia, behind kestu_bench_ui_layout.
using KestuEngine;
using KestuEngine.UI;

namespace UILayoutBench
{
    // A scroll view whose frame step the loop can call.
    public class SteppedScrollRect : ScrollRect
    {
        public void Step()
        {
            LateUpdate();
        }
    }

    public static class ScrollLoops
    {
        const float kRate = 0.135f;
        const float kSpeed = 1000f;
        // Calls between putting the content back, well inside its 1,000,000 units.
        const int kRewind = 4096;

        static SteppedScrollRect s_Scroll;
        static RectTransform s_Content;
        static RectTransform s_PlainContent;
        static int s_Calls;

        static RectTransform Rect(string name, Transform parent, float width, float height)
        {
            var rect = (RectTransform)new GameObject(name, typeof(RectTransform)).transform;
            rect.SetParent(parent, false);
            rect.anchorMin = rect.anchorMax = new Vector2(0.5f, 1f);
            rect.pivot = new Vector2(0.5f, 1f);
            rect.sizeDelta = new Vector2(width, height);
            return rect;
        }

        // A view 100 x 100 over content a million units high; the frame time is the host's
        // frame of 1/60 s (the benchmark steps one frame first).
        public static int Prepare(int unused)
        {
            RectTransform view = Rect("View", null, 100f, 100f);
            s_Content = Rect("Content", view, 100f, 1000000f);
            s_Scroll = view.gameObject.AddComponent<SteppedScrollRect>();
            s_Scroll.content = s_Content;
            s_Scroll.horizontal = false;
            s_PlainContent = Rect("Plain Content", Rect("Plain View", null, 100f, 100f), 100f, 1000000f);
            return Time.unscaledDeltaTime > 0f ? 0 : 1;
        }

        static void Rewind(RectTransform content)
        {
            if (++s_Calls % kRewind == 0)
                content.anchoredPosition = Vector2.zero;
        }

        // One frame of the scroll view gliding at a steady start speed: bounds, overrun, the
        // decay, the move and the change notification.
        public static int GlideFrames(int count)
        {
            for (int i = 0; i < count; i++)
            {
                s_Scroll.Velocity = new Vector2(0f, kSpeed);
                s_Scroll.Step();
                Rewind(s_Content);
            }
            return count;
        }

        // The same decay and move written out, the position set on a content of its own.
        public static int ClosedFormFrames(int count)
        {
            float deltaTime = Time.unscaledDeltaTime;
            for (int i = 0; i < count; i++)
            {
                float speed = kSpeed * Mathf.Pow(kRate, deltaTime);
                Vector2 position = s_PlainContent.anchoredPosition;
                position.y += speed * deltaTime;
                s_PlainContent.anchoredPosition = position;
                Rewind(s_PlainContent);
            }
            return count;
        }
    }
}
