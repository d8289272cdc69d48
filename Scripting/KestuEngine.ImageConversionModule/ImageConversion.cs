using System.Runtime.CompilerServices;

namespace KestuEngine
{
    // Textures to image files.
    public static class ImageConversion
    {
        // The texture's CPU pixels as a PNG file: 8-bit RGB, or RGBA for formats with alpha; null
        // for a null texture or one that cannot be encoded (the reason is logged).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern byte[] EncodeToPNG(this Texture2D tex);
    }
}
