namespace KestuEngine.UI
{
    // Which way a slider's or a scrollbar's value grows. Right and left run along x, top and
    // bottom along y; left and bottom run against their axis.
    public enum GrowDirection
    {
        TowardRight = 0,
        TowardLeft = 1,
        TowardTop = 2,
        TowardBottom = 3,
    }

    static class GrowDirections
    {
        public static int Axis(GrowDirection direction)
        {
            return direction == GrowDirection.TowardRight || direction == GrowDirection.TowardLeft ? 0 : 1;
        }

        public static bool Reversed(GrowDirection direction)
        {
            return direction == GrowDirection.TowardLeft || direction == GrowDirection.TowardBottom;
        }

        // A new direction for a control, its rect transform turned or mirrored to match when asked.
        public static void FlipLayoutFor(RectTransform rect, GrowDirection before, GrowDirection after)
        {
            if (Axis(before) != Axis(after))
                RectTransformUtility.FlipLayoutAxes(rect, true, true);
            if (Reversed(before) != Reversed(after))
                RectTransformUtility.FlipLayoutOnAxis(rect, Axis(after), true, true);
        }

        // A move along the control's own axis: +1 or -1 as it raises or lowers the value (a
        // reversed direction swaps them); 0 for a move across the axis.
        public static float MoveSign(GrowDirection direction, NavigationDirection move)
        {
            int axis = Axis(direction);
            float sign;
            if (move == NavigationDirection.Left || move == NavigationDirection.Right)
            {
                if (axis != 0)
                    return 0f;
                sign = move == NavigationDirection.Right ? 1f : -1f;
            }
            else if (move == NavigationDirection.Up || move == NavigationDirection.Down)
            {
                if (axis != 1)
                    return 0f;
                sign = move == NavigationDirection.Up ? 1f : -1f;
            }
            else
            {
                return 0f;
            }
            return Reversed(direction) ? -sign : sign;
        }
    }
}
