// The canvas UI's graphic pass from scripts: 500 graphics changing colour in one frame, rebuilt
// through the registry's pass, against setting the colour of their canvas renderers directly.
using KestuEngine;
using KestuEngine.UI;

namespace KestuBench
{
    public class BenchQuad : Graphic
    {
    }

    public static partial class ManagedLoops
    {
        const int kPassGraphics = 500;
        static BenchQuad[] s_PassGraphics;
        static CanvasRenderer[] s_PassRenderers;
        static readonly Color[] s_PassColours = {new Color(1f, 0f, 0f, 1f), new Color(0f, 0f, 1f, 1f)};

        // An overlay canvas with 500 graphics, each built once.
        public static void PrepareGraphicPass()
        {
            Canvas canvas = new GameObject("Bench Canvas", typeof(RectTransform)).AddComponent<Canvas>();
            canvas.renderMode = RenderMode.ScreenSpaceOverlay;
            s_PassGraphics = new BenchQuad[kPassGraphics];
            s_PassRenderers = new CanvasRenderer[kPassGraphics];
            for (int i = 0; i < kPassGraphics; i++)
            {
                var gameObject = new GameObject("Quad", typeof(RectTransform), typeof(CanvasRenderer));
                var rect = (RectTransform)gameObject.transform;
                rect.SetParent(canvas.transform, false);
                rect.sizeDelta = new Vector2(10f, 10f);
                s_PassGraphics[i] = gameObject.AddComponent<BenchQuad>();
                s_PassRenderers[i] = s_PassGraphics[i].canvasRenderer;
            }
            Canvas.ForceUpdateCanvases();
            GraphicPassColour(2 * kPassGraphics);
        }

        // A call is one graphic's change and rebuild: count / 500 passes.
        public static int GraphicPassColour(int count)
        {
            BenchQuad[] graphics = s_PassGraphics;
            int passes = 0;
            for (int done = 0; done < count; done += kPassGraphics)
            {
                Color colour = s_PassColours[passes & 1];
                for (int i = 0; i < graphics.Length; i++)
                    graphics[i].color = colour;
                Canvas.ForceUpdateCanvases();
                passes++;
            }
            return passes;
        }

        // The renderers of the pass, for the native anchor.
        public static CanvasRenderer[] PassRenderers()
        {
            return s_PassRenderers;
        }

        public static int CanvasRendererSetColor(int count)
        {
            CanvasRenderer[] renderers = s_PassRenderers;
            for (int done = 0; done < count; done += kPassGraphics)
            {
                Color colour = s_PassColours[(done / kPassGraphics) & 1];
                for (int i = 0; i < renderers.Length; i++)
                    renderers[i].SetColor(colour);
            }
            return count;
        }
    }
}
