namespace KestuEngine
{
    // What a text layout depends on. Passed by value: the generator keeps the caller's copy to
    // tell whether the next layout is needed.
    public struct TextGenerationSettings
    {
        public Font font;
        public Color color;
        // 0: the font's own size.
        public int fontSize;
        public float lineSpacing;
        public bool richText;
        public float scaleFactor;
        public FontStyle fontStyle;
        public TextAnchor textAnchor;
        // Handed to the native layout as its last flag.
        public bool generatorFlag2;
        public bool bestFit;
        public int bestFitMinSize;
        public int bestFitMaxSize;
        public bool updateBounds;
        // 1: no height limit.
        public int verticalOverflow;
        // 1: no width limit.
        public int horizontalOverflow;
        public Vector2 extents;
        public Vector2 pivot;
        // Handed to the native layout as its last-but-one flag; not part of the comparison.
        public bool generatorFlag1;

        bool CompareColors(Color left, Color right)
        {
            return Mathf.Approximately(left.r, right.r) && Mathf.Approximately(left.g, right.g) && Mathf.Approximately(left.b, right.b) &&
                Mathf.Approximately(left.a, right.a);
        }

        bool CompareVector2(Vector2 left, Vector2 right)
        {
            return Mathf.Approximately(left.x, right.x) && Mathf.Approximately(left.y, right.y);
        }

        // Tolerant on the floats; the fonts last, by the engine's object equality.
        public bool Equals(TextGenerationSettings other)
        {
            return CompareColors(color, other.color) && fontSize == other.fontSize && Mathf.Approximately(scaleFactor, other.scaleFactor) &&
                bestFitMinSize == other.bestFitMinSize && bestFitMaxSize == other.bestFitMaxSize &&
                Mathf.Approximately(lineSpacing, other.lineSpacing) && fontStyle == other.fontStyle && richText == other.richText &&
                textAnchor == other.textAnchor && generatorFlag2 == other.generatorFlag2 && bestFit == other.bestFit &&
                bestFitMinSize == other.bestFitMinSize && bestFitMaxSize == other.bestFitMaxSize && updateBounds == other.updateBounds &&
                horizontalOverflow == other.horizontalOverflow && verticalOverflow == other.verticalOverflow &&
                CompareVector2(extents, other.extents) && CompareVector2(pivot, other.pivot) && font == other.font;
        }
    }
}
