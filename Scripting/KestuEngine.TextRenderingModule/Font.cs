using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // A font asset; its glyphs and texture live on the native side.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Font : Object
    {
        static Action<Font> s_TextureRebuilt;

        private Font() {}

        // Raised when the native side has rebuilt a dynamic font's texture; listeners may be added
        // and removed from any thread.
        public static event Action<Font> textureRebuilt
        {
            add { DelegateFields.Add(ref s_TextureRebuilt, value); }
            remove { DelegateFields.Remove(ref s_TextureRebuilt, value); }
        }

        // The native font code calls this by name with the font whose texture it rebuilt.
        static void InvokeTextureRebuilt_Internal(Font font)
        {
            Action<Font> handler = s_TextureRebuilt;
            if (handler != null)
                handler(font);
        }

        public extern Material material { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Whether the font renders its glyphs at run time.
        public extern bool dynamic { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The font's own size.
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public bool HasCharacter(char c)
        {
            return HasCharacter((int)c);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern bool HasCharacter(int c);
    }
}
