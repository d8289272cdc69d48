using System;
using System.Runtime.CompilerServices;

namespace KestuEngine
{
    // On an image-effect method ("OnRenderImage"): the effect runs right after the opaque objects.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectOpaque : Attribute {}

    // On an image-effect method: the effect turns HDR input into LDR output, so later effects of
    // the chain get LDR temporaries.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectTransformsToLDR : Attribute {}

    // On an image-effect method: the effect runs after dynamic-resolution scaling.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectAfterScale : Attribute {}

    public static class Graphics
    {
        // The source copied into the destination (null: the screen), which becomes the active
        // render texture. A null source copies what the active target holds.
        public static void Blit(Texture source, RenderTexture dest)
        {
            Blit2(source, dest);
        }

        // Drawn through every pass of the material (pass -1) or one pass, the source as "_MainTex".
        public static void Blit(Texture source, RenderTexture dest, Material mat, int pass)
        {
            if (mat == null)
                throw new ArgumentNullException("mat");
            Internal_BlitMaterial(source, dest, mat, pass);
        }

        public static void Blit(Texture source, RenderTexture dest, Material mat)
        {
            Blit(source, dest, mat, -1);
        }

        public static void Blit(Texture source, Material mat)
        {
            Blit(source, null, mat, -1);
        }

        public static void Blit(Texture source, Material mat, int pass)
        {
            Blit(source, null, mat, pass);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Blit2(Texture source, RenderTexture dest);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_BlitMaterial(Texture source, RenderTexture dest, Material mat, int pass);
    }
}
