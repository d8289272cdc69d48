using System;
using System.Collections.Generic;

namespace KestuEngine.UI
{
    // The stencil variants of canvas materials, shared by every mask and maskable graphic that
    // asks for the same settings over the same base material and counted by reference: a variant
    // lives while one of them holds it. Main thread only.
    public static class StencilMaterialCache
    {
        // The names the UI shaders declare for the stencil state, its colour mask and its alpha
        // clip; the canvas shaders' descriptions use the same ones.
        public const string StencilRefProperty = "_StencilRef";
        public const string StencilOperationProperty = "_StencilOp";
        public const string StencilComparisonProperty = "_StencilComp";
        public const string StencilReadMaskProperty = "_StencilReadMask";
        public const string StencilWriteMaskProperty = "_StencilWriteMask";
        public const string ColourMaskProperty = "_ColorMask";
        public const string AlphaClipProperty = "_UseAlphaClip";
        public const string AlphaClipKeyword = "KESTU_UI_ALPHACLIP";

        static readonly string[] s_RequiredProperties =
        {
            StencilRefProperty, StencilOperationProperty, StencilComparisonProperty, StencilReadMaskProperty, StencilWriteMaskProperty,
            ColourMaskProperty,
        };
        static int[] s_RequiredPropertyIDs;

        const int kOperationKeep = 0;
        const int kColourMaskAll = 15;

        sealed class StencilVariant
        {
            public Material baseMaterial;
            public Material variantMaterial;
            public int refCount;
            public int stencilRef;
            public int stencilOperation;
            public int comparison = 8;
            public int stencilReadMask;
            public int stencilWriteMask;
            public bool alphaClip;
            public int colourWriteMask;
        }

        static readonly List<StencilVariant> s_Variants = new List<StencilVariant>();

        // How many variants are alive now.
        public static int count { get { return s_Variants.Count; } }

        [Obsolete("Name the stencil operation, comparison and colour mask as well.", true)]
        public static Material Add(Material baseMaterial, int stencilRef)
        {
            return null;
        }

        public static Material Add(Material baseMaterial, int stencilRef, int operation, int comparison, int colourWriteMask)
        {
            return Add(baseMaterial, stencilRef, operation, comparison, colourWriteMask, 255, 255);
        }

        // The material to draw with: the base itself when the settings change nothing or the base
        // cannot take them (with a warning), else the shared variant, one more reference held.
        public static Material Add(Material baseMaterial, int stencilRef, int operation, int comparison, int colourWriteMask, int readMask,
            int writeMask)
        {
            if ((stencilRef <= 0 && colourWriteMask == kColourMaskAll) || baseMaterial == null)
                return baseMaterial;
            if (s_RequiredPropertyIDs == null)
            {
                var ids = new int[s_RequiredProperties.Length];
                for (int i = 0; i < ids.Length; i++)
                    ids[i] = Shader.PropertyToID(s_RequiredProperties[i]);
                s_RequiredPropertyIDs = ids;
            }
            for (int i = 0; i < s_RequiredPropertyIDs.Length; i++)
            {
                if (!baseMaterial.HasProperty(s_RequiredPropertyIDs[i]))
                {
                    Debug.LogWarning(string.Format(UITexts.StencilPropertyMissing, baseMaterial.name, s_RequiredProperties[i]), baseMaterial);
                    return baseMaterial;
                }
            }
            for (int i = 0; i < s_Variants.Count; i++)
            {
                StencilVariant existing = s_Variants[i];
                // Each engine object has one wrapper: reference equality is the engine's here, the
                // base being live.
                if (ReferenceEquals(existing.baseMaterial, baseMaterial) && existing.stencilRef == stencilRef && existing.stencilOperation == operation &&
                    existing.comparison == comparison && existing.stencilReadMask == readMask && existing.stencilWriteMask == writeMask &&
                    existing.colourWriteMask == colourWriteMask)
                {
                    existing.refCount++;
                    return existing.variantMaterial;
                }
            }

            var entry = new StencilVariant
            {
                baseMaterial = baseMaterial,
                refCount = 1,
                stencilRef = stencilRef,
                stencilOperation = operation,
                comparison = comparison,
                stencilReadMask = readMask,
                stencilWriteMask = writeMask,
                colourWriteMask = colourWriteMask,
                alphaClip = operation != kOperationKeep && writeMask > 0,
            };
            Material variant = new Material(baseMaterial);
            variant.hideFlags = HideFlags.HideAndDontSave;
            variant.name = string.Format(UITexts.StencilVariantName, stencilRef, operation, comparison, writeMask, readMask, colourWriteMask,
                entry.alphaClip, baseMaterial.name);
            variant.SetInt(StencilRefProperty, stencilRef);
            variant.SetInt(StencilOperationProperty, operation);
            variant.SetInt(StencilComparisonProperty, comparison);
            variant.SetInt(StencilReadMaskProperty, readMask);
            variant.SetInt(StencilWriteMaskProperty, writeMask);
            variant.SetInt(ColourMaskProperty, colourWriteMask);
            if (variant.HasProperty(AlphaClipProperty))
                variant.SetInt(AlphaClipProperty, entry.alphaClip ? 1 : 0);
            if (entry.alphaClip)
                variant.EnableKeyword(AlphaClipKeyword);
            else
                variant.DisableKeyword(AlphaClipKeyword);
            entry.variantMaterial = variant;
            s_Variants.Add(entry);
            return variant;
        }

        // Gives back one reference; the last one destroys the variant at the end of the frame. A
        // material the cache did not make is ignored.
        public static void Release(Material material)
        {
            if (material == null)
                return;
            for (int i = 0; i < s_Variants.Count; i++)
            {
                StencilVariant entry = s_Variants[i];
                if (!ReferenceEquals(entry.variantMaterial, material))
                    continue;
                if (--entry.refCount == 0)
                {
                    UIObjectDestroy.DestroyInPlace(entry.variantMaterial);
                    entry.baseMaterial = null;
                    s_Variants.RemoveAt(i);
                }
                return;
            }
        }

        public static void ReleaseAll()
        {
            for (int i = 0; i < s_Variants.Count; i++)
            {
                UIObjectDestroy.DestroyInPlace(s_Variants[i].variantMaterial);
                s_Variants[i].baseMaterial = null;
            }
            s_Variants.Clear();
        }
    }
}
