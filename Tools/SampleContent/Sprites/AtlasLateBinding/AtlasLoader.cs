using System;
using KestuEngine;
using KestuEngine.Z2I;

// Takes the engine's request for the atlas tag "ui" and answers it one frame later by
// registering the atlas it references; reports when the sprite it watches has taken the atlas's
// texture.
public class AtlasLoader : MonoBehaviour
{
    public SpriteAtlas atlas;
    public Sprite panel;
    Action<SpriteAtlas> m_Register;
    bool m_Bound;

    void OnEnable()
    {
        SpriteAtlasManager.atlasRequested += OnAtlasRequested;
    }

    void OnDisable()
    {
        SpriteAtlasManager.atlasRequested -= OnAtlasRequested;
    }

    void Start()
    {
        Debug.Log(panel.texture == null ? "panel has no texture" : "panel has a texture at start");
    }

    void OnAtlasRequested(string tag, Action<SpriteAtlas> register)
    {
        if (tag != "ui")
            return;
        Debug.Log("requested " + tag + " in frame " + Time.frameCount);
        m_Register = register;
    }

    void Update()
    {
        if (m_Register != null && Time.frameCount == 2)
        {
            m_Register(atlas);
            m_Register = null;
            Debug.Log("registered ui");
        }
        if (m_Bound || panel.texture == null)
            return;
        m_Bound = true;
        Debug.Log("panel shows " + panel.texture.name + " in frame " + Time.frameCount + ", held by the atlas: " + atlas.CanBindTo(panel));
    }
}
