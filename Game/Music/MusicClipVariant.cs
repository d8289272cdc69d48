// A music clip of its own asset type, usable wherever a music clip is.
public class MusicClipVariant : MusicClip
{
}
