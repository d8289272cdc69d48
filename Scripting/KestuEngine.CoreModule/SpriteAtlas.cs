using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine.Z2I
{
    // A texture that sprites of its tag are packed into, loaded by scripts when the engine asks.
    [StructLayout(LayoutKind.Sequential)]
    public class SpriteAtlas : Object
    {
        // Whether the atlas holds the sprite.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool CanBindTo(Sprite sprite);
    }

    // The scripts' side of late atlas binding. Once a frame the engine asks for each tag that
    // sprites wait on (RequestAtlas); a listener of atlasRequested loads the atlas, at once or
    // later, and hands it to the callback, which registers it; then onAtlasRegistered hears of
    // every registered atlas.
    public static class SpriteAtlasManager
    {
        // Field-like events: the compiler's accessors combine and swap the field with a
        // compare-and-exchange loop, so subscribing is safe from any thread.
        public static event Action<string, Action<SpriteAtlas>> atlasRequested = null;
        public static event Action<SpriteAtlas> onAtlasRegistered = null;

        // Made on the first request, then handed to every listener.
        static Action<SpriteAtlas> s_RegisterDelegate;

        // The engine asks for the atlas of a tag; false when nobody listens, and the tag stays
        // pending.
        static bool RequestAtlas(string tag)
        {
            Action<string, Action<SpriteAtlas>> listeners = atlasRequested;
            if (listeners == null)
                return false;
            if (s_RegisterDelegate == null)
                s_RegisterDelegate = new Action<SpriteAtlas>(Register);
            listeners(tag, s_RegisterDelegate);
            return true;
        }

        // The engine registered the atlas and bound the sprites that waited on it.
        static void PostRegisteredAtlas(SpriteAtlas spriteAtlas)
        {
            Action<SpriteAtlas> listeners = onAtlasRegistered;
            if (listeners != null)
                listeners(spriteAtlas);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Register(SpriteAtlas spriteAtlas);
    }
}
