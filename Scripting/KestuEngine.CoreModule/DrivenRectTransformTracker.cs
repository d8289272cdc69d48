using System;

namespace KestuEngine
{
    // The rect transform properties a layout component drives.
    [Flags]
    public enum DrivenTransformProperties
    {
        None = 0,
        All = ~None,
        AnchoredPositionX = 2,
        AnchoredPositionY = 4,
        AnchoredPositionZ = 8,
        Rotation = 16,
        ScaleX = 32,
        ScaleY = 64,
        ScaleZ = 128,
        AnchorMinX = 256,
        AnchorMinY = 512,
        AnchorMaxX = 1024,
        AnchorMaxY = 2048,
        SizeDeltaX = 4096,
        SizeDeltaY = 8192,
        PivotX = 16384,
        PivotY = 32768,
        AnchoredPosition = AnchoredPositionX | AnchoredPositionY,
        AnchoredPosition3D = AnchoredPositionX | AnchoredPositionY | AnchoredPositionZ,
        Scale = ScaleX | ScaleY | ScaleZ,
        AnchorMin = AnchorMinX | AnchorMinY,
        AnchorMax = AnchorMaxX | AnchorMaxY,
        Anchors = AnchorMin | AnchorMax,
        SizeDelta = SizeDeltaX | SizeDeltaY,
        Pivot = PivotX | PivotY,
    }

    // Which properties of which rect transforms a component drives. Only authoring tools read the
    // record, so in the player adding and clearing keep nothing.
    public struct DrivenRectTransformTracker
    {
        public void Add(Object driver, RectTransform rectTransform, DrivenTransformProperties drivenProperties)
        {
        }

        public void Clear()
        {
        }
    }
}
