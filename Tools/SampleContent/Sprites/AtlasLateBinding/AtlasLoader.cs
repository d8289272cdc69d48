using System;
using KestuEngine;
using KestuEngine.Z2I;

// Answers the engine's request for an atlas tag by registering the atlas it references.
public class AtlasLoader : MonoBehaviour
{
    public SpriteAtlas atlas;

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
        if (tag != "ui")
            return;
        register(atlas);
        Debug.Log("registered " + tag);
    }
}
