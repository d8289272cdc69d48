using System.Collections.Generic;
using KestuEngine;

// Shows a random sprite of its list on its sprite renderer, by default never the same one twice
// in a row.
public class RandomSpritePicker : MonoBehaviour
{
    public List<Sprite> sprites = new List<Sprite>();
    public bool avoidRepeat = true;
    int lastIndex = int.MaxValue;
    SpriteRenderer spriteRenderer;
    int index;

    public int Index
    {
        get { return index; }
        set { index = value; }
    }

    SpriteRenderer Renderer
    {
        get
        {
            if (spriteRenderer == null)
                spriteRenderer = GetComponent<SpriteRenderer>();
            return spriteRenderer;
        }
    }

    public Sprite CurrentSprite { get { return sprites[index]; } }

    // Before the first pick lastIndex is int.MaxValue, so the first pick leaves out the last entry.
    public void Pick()
    {
        int count = sprites.Count;
        if (avoidRepeat && count > 1)
        {
            int r = Random.Range(0, count - 1);
            index = r >= lastIndex ? r + 1 : r;
        }
        else
        {
            index = Random.Range(0, count);
        }
        SpriteRenderer target = Renderer;
        if (target != null && index >= 0 && index < count)
            target.sprite = sprites[index];
        lastIndex = index;
    }

    public void SyncFromRenderer()
    {
        SpriteRenderer target = Renderer;
        if (target == null)
            return;
        Sprite shown = target.sprite;
        for (int i = 0; i < sprites.Count; i++)
        {
            if (sprites[i] == shown)
            {
                index = i;
                return;
            }
        }
    }
}
