// Sprite renderers, sprites and the mouse-event pass from scripts: the loops behind the renderer
// rows of kestu_bench_managed (real renderers and sprites; the pass over real cameras and a 2D
// collider under the pointer, which rests at the screen's corner).
using System;
using System.Reflection;
using KestuEngine;

namespace KestuBench
{
    public static partial class ManagedLoops
    {
        static SpriteRenderer s_SpriteRenderer;
        static Sprite s_SpriteA;
        static Sprite s_SpriteB;
        static Camera[] s_PointerCameras;
        static Action<int> s_MousePass;

        // A sprite renderer, two sprites, four cameras and a box under the pointer.
        public static void PrepareRenderers(Sprite first, Sprite second)
        {
            s_SpriteA = first;
            s_SpriteB = second;
            s_SpriteRenderer = new GameObject("bench sprite").AddComponent<SpriteRenderer>();
            s_PointerCameras = new Camera[4];
            for (int i = 0; i < s_PointerCameras.Length; i++)
            {
                s_PointerCameras[i] = new GameObject("bench pointer camera").AddComponent<Camera>();
                s_PointerCameras[i].transform.position = new Vector3(0f, 0f, -10f);
                s_PointerCameras[i].enabled = false;
            }
            var box = new GameObject("bench box");
            Vector3 under = s_PointerCameras[0].ScreenToWorldPoint(new Vector3(Input.mousePosition.x, Input.mousePosition.y, 10f));
            box.transform.position = new Vector3(under.x, under.y, 0f);
            box.AddComponent<BoxCollider2D>();
            MethodInfo pass = typeof(KestuEngine.Object).Assembly.GetType("KestuEngine.SendMouseEvents")
                .GetMethod("DoSendMouseEvents", BindingFlags.Static | BindingFlags.NonPublic);
            s_MousePass = (Action<int>)Delegate.CreateDelegate(typeof(Action<int>), pass);
        }

        public static int RendererSetSortingOrder(int count)
        {
            Renderer renderer = s_SpriteRenderer;
            for (int i = 0; i < count; i++)
                renderer.sortingOrder = i & 1023;
            return count;
        }

        public static int SpriteRendererSetSprite(int count)
        {
            SpriteRenderer renderer = s_SpriteRenderer;
            for (int i = 0; i < count; i++)
                renderer.sprite = (i & 1) == 0 ? s_SpriteA : s_SpriteB;
            return count;
        }

        public static int SpriteRendererSetColor(int count)
        {
            SpriteRenderer renderer = s_SpriteRenderer;
            var color = new Color(1f, 0.5f, 0.25f, 1f);
            for (int i = 0; i < count; i++)
            {
                color.a = (i & 255) * (1f / 255f);
                renderer.color = color;
            }
            return count;
        }

        public static int SpriteGetVertices(int count)
        {
            Sprite sprite = s_SpriteA;
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += sprite.vertices.Length;
            return sum;
        }

        // The first cameraCount cameras on, the rest off.
        static int SendMouseEvents(int count, int cameraCount)
        {
            for (int i = 0; i < s_PointerCameras.Length; i++)
                s_PointerCameras[i].enabled = i < cameraCount;
            Action<int> pass = s_MousePass;
            for (int i = 0; i < count; i++)
                pass(1);
            return count;
        }

        public static int SendMouseEventsOneCamera(int count) { return SendMouseEvents(count, 1); }
        public static int SendMouseEventsFourCameras(int count) { return SendMouseEvents(count, 4); }
    }
}
