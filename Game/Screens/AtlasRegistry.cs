using System;
using KestuEngine;
using KestuEngine.Z2I;

// Hands the engine the game's sprite atlases: at the first request for any of their tags every
// atlas listed here is registered, the asked one first, so that the sprites of scenes loaded
// later bind to their atlas as they load, whether this registry is still loaded or not.
public class AtlasRegistry : MonoBehaviour
{
    public string[] tags;
    public SpriteAtlas[] atlases;
    [NonSerialized] bool registered;

    void OnEnable()
    {
        SpriteAtlasManager.atlasRequested += OnAtlasRequested;
    }

    void OnDisable()
    {
        SpriteAtlasManager.atlasRequested -= OnAtlasRequested;
    }

    void OnAtlasRequested(string tag, Action<SpriteAtlas> register)
    {
        int count = tags == null || atlases == null ? 0 : Math.Min(tags.Length, atlases.Length);
        int asked = Array.IndexOf(tags, tag, 0, count);
        if (asked < 0 || registered)
            return;
        registered = true;
        register(atlases[asked]);
        for (int i = 0; i < count; i++)
        {
            if (i != asked && atlases[i] != null)
                register(atlases[i]);
        }
    }
}
