using System;
using KestuEngine.Serialization;

namespace KestuEngine.UI
{
    // The tint of each interaction state of a selectable, and how long the cross-fade takes.
    [Serializable]
    public struct TransitionColors : IEquatable<TransitionColors>
    {
        [FormerlySerializedAs("normalColor")]
        [SerializeField] Color m_NormalColor;
        [FormerlySerializedAs("highlightedColor")]
        [FormerlySerializedAs("m_SelectedColor")]
        [SerializeField] Color m_HighlightedColor;
        [FormerlySerializedAs("pressedColor")]
        [SerializeField] Color m_PressedColor;
        [FormerlySerializedAs("disabledColor")]
        [SerializeField] Color m_DisabledColor;
        [Range(1, 5)]
        [SerializeField] float m_ColorMultiplier;
        [FormerlySerializedAs("fadeDuration")]
        [SerializeField] float m_FadeDuration;

        public Color normalColor { get { return m_NormalColor; } set { m_NormalColor = value; } }
        public Color highlightedColor { get { return m_HighlightedColor; } set { m_HighlightedColor = value; } }
        public Color pressedColor { get { return m_PressedColor; } set { m_PressedColor = value; } }
        public Color disabledColor { get { return m_DisabledColor; } set { m_DisabledColor = value; } }
        public float colorMultiplier { get { return m_ColorMultiplier; } set { m_ColorMultiplier = value; } }
        public float fadeDuration { get { return m_FadeDuration; } set { m_FadeDuration = value; } }

        // A new record on every call.
        public static TransitionColors defaultColorBlock
        {
            get
            {
                return new TransitionColors
                {
                    m_NormalColor = new Color32(255, 255, 255, 255),
                    m_HighlightedColor = new Color32(245, 245, 245, 255),
                    m_PressedColor = new Color32(200, 200, 200, 255),
                    m_DisabledColor = new Color32(200, 200, 200, 128),
                    m_ColorMultiplier = 1f,
                    m_FadeDuration = 0.1f,
                };
            }
        }

        public bool Equals(TransitionColors other)
        {
            return normalColor == other.normalColor && highlightedColor == other.highlightedColor && pressedColor == other.pressedColor
                && disabledColor == other.disabledColor && colorMultiplier == other.colorMultiplier && fadeDuration == other.fadeDuration;
        }

        public override bool Equals(object obj)
        {
            if (!(obj is TransitionColors))
                return false;
            return Equals((TransitionColors)obj);
        }

        public static bool operator ==(TransitionColors point1, TransitionColors point2)
        {
            return point1.Equals(point2);
        }

        public static bool operator !=(TransitionColors point1, TransitionColors point2)
        {
            return !point1.Equals(point2);
        }

        public override int GetHashCode()
        {
            return base.GetHashCode();
        }
    }

    // The animator trigger fired for each interaction state of a selectable.
    [Serializable]
    public class TransitionTriggers
    {
        const string kDefaultNormalTrigger = "Normal";
        const string kDefaultHighlightedTrigger = "Highlighted";
        const string kDefaultPressedTrigger = "Pressed";
        const string kDefaultDisabledTrigger = "Disabled";

        [FormerlySerializedAs("normalTrigger")]
        [SerializeField] string m_NormalTrigger = kDefaultNormalTrigger;
        [FormerlySerializedAs("highlightedTrigger")]
        [FormerlySerializedAs("m_SelectedTrigger")]
        [SerializeField] string m_HighlightedTrigger = kDefaultHighlightedTrigger;
        [FormerlySerializedAs("pressedTrigger")]
        [SerializeField] string m_PressedTrigger = kDefaultPressedTrigger;
        [FormerlySerializedAs("disabledTrigger")]
        [SerializeField] string m_DisabledTrigger = kDefaultDisabledTrigger;

        public string normalTrigger { get { return m_NormalTrigger; } set { m_NormalTrigger = value; } }
        public string highlightedTrigger { get { return m_HighlightedTrigger; } set { m_HighlightedTrigger = value; } }
        public string pressedTrigger { get { return m_PressedTrigger; } set { m_PressedTrigger = value; } }
        public string disabledTrigger { get { return m_DisabledTrigger; } set { m_DisabledTrigger = value; } }
    }

    // The sprites an image swaps to in the highlighted, pressed and disabled states.
    [Serializable]
    public struct SpriteState : IEquatable<SpriteState>
    {
        [SerializeField] Sprite m_HighlightedSprite;
        [SerializeField] Sprite m_PressedSprite;
        [SerializeField] Sprite m_DisabledSprite;

        public Sprite highlightedSprite { get { return m_HighlightedSprite; } set { m_HighlightedSprite = value; } }
        public Sprite pressedSprite { get { return m_PressedSprite; } set { m_PressedSprite = value; } }
        public Sprite disabledSprite { get { return m_DisabledSprite; } set { m_DisabledSprite = value; } }

        public bool Equals(SpriteState other)
        {
            return highlightedSprite == other.highlightedSprite && pressedSprite == other.pressedSprite && disabledSprite == other.disabledSprite;
        }
    }
}
