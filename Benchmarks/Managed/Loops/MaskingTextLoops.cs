// Masking and canvas text: a stencil variant found among 100 cached ones and given back, against
// a dictionary keyed by the seven settings; a canvas text rebuilding its mesh while its text and
// settings stay the same (the generator's cached layout), against a layout of the same text.
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using KestuEngine;
using KestuEngine.UI;

namespace KestuTest
{
    // The host's fakes: a shader declaring the properties, and a static test font.
    public static class Graphics
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Shader NewShader(string[] propertyNames);
    }

    public static class TextObjects
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Font NewFont(bool dynamic, int size, string name);
    }
}

namespace KestuBench
{
    public class BenchText : Text
    {
        public void Populate(VertexHelper vh) { OnPopulateMesh(vh); }
    }

    public static partial class ManagedLoops
    {
        const int kCachedVariants = 100;
        static Material s_StencilBase;
        static BenchText s_BenchText;
        static readonly VertexHelper s_TextHelper = new VertexHelper();
        static TextGenerator s_LayoutGenerator;
        static TextGenerationSettings s_BenchTextSettings;

        struct StencilKey
        {
            public Material baseMaterial;
            public int stencilRef, operation, comparison, readMask, writeMask, colourMask;
        }

        sealed class StencilKeyComparer : IEqualityComparer<StencilKey>
        {
            public bool Equals(StencilKey a, StencilKey b)
            {
                return ReferenceEquals(a.baseMaterial, b.baseMaterial) && a.stencilRef == b.stencilRef && a.operation == b.operation &&
                    a.comparison == b.comparison && a.readMask == b.readMask && a.writeMask == b.writeMask && a.colourMask == b.colourMask;
            }

            public int GetHashCode(StencilKey k)
            {
                return (((k.stencilRef * 31 + k.operation) * 31 + k.comparison) * 31 + k.readMask) * 31 + k.writeMask * 7 + k.colourMask;
            }
        }

        sealed class CountedVariant
        {
            public Material material;
            public int refCount;
        }

        static readonly Dictionary<StencilKey, CountedVariant> s_KeyedVariants = new Dictionary<StencilKey, CountedVariant>(new StencilKeyComparer());

        public static void PrepareMaskingText()
        {
            s_StencilBase = new Material(KestuTest.Graphics.NewShader(new[]
            {
                "_StencilRef", "_StencilOp", "_StencilComp", "_StencilReadMask", "_StencilWriteMask", "_ColorMask", "_MainTex",
            }));
            for (int i = 1; i <= kCachedVariants; i++)
            {
                Material variant = StencilMaterialCache.Add(s_StencilBase, i, 2, 3, 15, 255, 255);
                var key = new StencilKey {baseMaterial = s_StencilBase, stencilRef = i, operation = 2, comparison = 3, readMask = 255, writeMask = 255, colourMask = 15};
                s_KeyedVariants[key] = new CountedVariant {material = variant, refCount = 1};
            }

            Canvas canvas = new GameObject("Bench Text Canvas", typeof(RectTransform)).AddComponent<Canvas>();
            canvas.renderMode = RenderMode.WorldSpace;
            var gameObject = new GameObject("Bench Text", typeof(RectTransform), typeof(CanvasRenderer));
            var rect = (RectTransform)gameObject.transform;
            rect.SetParent(canvas.transform, false);
            rect.sizeDelta = new Vector2(400f, 60f);
            s_BenchText = gameObject.AddComponent<BenchText>();
            s_BenchText.font = KestuTest.TextObjects.NewFont(false, 32, "Pixel");
            s_BenchText.text = "Level 12";
            s_BenchText.Populate(s_TextHelper);
            s_LayoutGenerator = new TextGenerator();
            s_BenchTextSettings = s_BenchText.BuildGenerationSettings(rect.rect.size);
        }

        // One hit and its release, over the 100 entries in turn.
        public static int StencilCacheAddHit(int count)
        {
            int found = 0;
            for (int i = 0; i < count; i++)
            {
                Material variant = StencilMaterialCache.Add(s_StencilBase, 1 + i % kCachedVariants, 2, 3, 15, 255, 255);
                found += ReferenceEquals(variant, s_StencilBase) ? 0 : 1;
                StencilMaterialCache.Release(variant);
            }
            return found;
        }

        public static int StencilKeyedDictionary(int count)
        {
            int found = 0;
            var key = new StencilKey {baseMaterial = s_StencilBase, operation = 2, comparison = 3, readMask = 255, writeMask = 255, colourMask = 15};
            for (int i = 0; i < count; i++)
            {
                key.stencilRef = 1 + i % kCachedVariants;
                CountedVariant entry;
                if (s_KeyedVariants.TryGetValue(key, out entry))
                {
                    entry.refCount++;
                    found++;
                }
                if (s_KeyedVariants.TryGetValue(key, out entry))
                    entry.refCount--;
            }
            return found;
        }

        public static int TextRebuildCached(int count)
        {
            BenchText text = s_BenchText;
            VertexHelper vh = s_TextHelper;
            int vertices = 0;
            for (int i = 0; i < count; i++)
            {
                text.Populate(vh);
                vertices += vh.vertexCount;
            }
            return vertices;
        }

        public static int TextLayoutAlways(int count)
        {
            TextGenerator generator = s_LayoutGenerator;
            int failed = 0;
            for (int i = 0; i < count; i++)
                failed += (int)generator.PopulateAlways("Level 12", s_BenchTextSettings);
            return count - failed;
        }
    }
}
