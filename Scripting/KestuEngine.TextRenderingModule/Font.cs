using System;

namespace KestuEngine
{
    // A font asset; its glyphs and texture live on the native side.
    public sealed class Font : Object
    {
        public static event Action<Font> textureRebuilt;

        // The native side reports a font whose texture it rebuilt.
        static void InvokeTextureRebuilt_Internal(Font font)
        {
            Action<Font> handler = textureRebuilt;
            if (handler != null)
                handler(font);
        }
    }
}
