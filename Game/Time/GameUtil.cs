using System;
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;

// Small helpers shared by the game's scripts.
public static class GameUtil
{
    // Names the helpers in the one error message that needs a fixed subject.
    public const string FixedText = "GameUtil";

    public static void ResetAllTriggers(Animator animator)
    {
        AnimatorControllerParameter[] parameters = animator.parameters;
        for (int i = 0; i < parameters.Length; i++)
        {
            if ((int)parameters[i].type == 9)
                animator.ResetTrigger(Animator.StringToHash(parameters[i].name));
        }
    }

    // The world point under the event's screen position, through the camera of the raycaster
    // that produced it (the press's raycaster when the current position hit nothing), with z.
    public static Vector3 ScreenToWorld(PointerEventArgs e, float z)
    {
        Camera camera = e.currentRaycastCamera;
        if (camera == null)
            camera = e.pressRaycastCamera;
        Vector2 p = e.pointerPosition;
        Vector3 world = camera.ScreenToWorldPoint(new Vector3(p.x, p.y, 0f));
        return new Vector3(world.x, world.y, z);
    }

    public static float Min(float a, float b) { return a < b ? a : b; }
    public static float Max(float a, float b) { return a > b ? a : b; }

    public static Vector2 Abs(Vector2 v) { return new Vector2(Math.Abs(v.x), Math.Abs(v.y)); }

    public static Vector2 Sign(Vector2 v)
    {
        return new Vector2(v.x >= 0f ? 1f : -1f, v.y >= 0f ? 1f : -1f);
    }

    public static Vector2 SignWithDeadZone(Vector2 v, float deadZone)
    {
        float d = Math.Abs(deadZone);
        return new Vector2(SignOutside(v.x, d), SignOutside(v.y, d));
    }

    static float SignOutside(float value, float d)
    {
        if (value >= -d && value <= d)
            return 0f;
        return value < 0f ? -1f : 1f;
    }

    public static bool IsBetween(float x, float a, float b)
    {
        return a <= b ? a <= x && x <= b : b <= x && x <= a;
    }

    public static bool Approximately(float a, float b, float tolerance)
    {
        return Math.Abs(a - b) <= tolerance;
    }

    public static bool Approximately(Vector2 u, Vector2 v, float tolerance)
    {
        return Math.Abs(u.x - v.x) <= tolerance && Math.Abs(u.y - v.y) <= tolerance;
    }

    public static bool RotationsApproximatelyEqual(Quaternion p, Quaternion q, float tolerance)
    {
        return Math.Abs(Quaternion.Dot(p, q)) > 1f - tolerance;
    }

    // -3 mod 4 is 1; a negative multiple of b gives b (-4 mod 4 is 4).
    public static int Mod(int a, int b)
    {
        int r = a % b;
        return a < 0 ? r + b : r;
    }

    public static float LerpRange(Vector2 range, float t)
    {
        t = t < 0f ? 0f : (t > 1f ? 1f : t);
        return range.x + (range.y - range.x) * t;
    }

    public static float RandomRange(Vector2 range)
    {
        return KestuEngine.Random.Range(range.x, range.y);
    }

    public static void InvokeSafe(object target, Action action)
    {
        action();
    }

    // The item whose transform lies nearest the origin by squared distance; the earlier of two
    // at the same distance, null for no items. A null origin, list or item raises the
    // null-reference error.
    public static T Nearest<T>(Transform origin, List<T> items) where T : Component
    {
        Vector3 o = origin.position;
        T best = null;
        float bestDistance = float.PositiveInfinity;
        for (int i = 0; i < items.Count; i++)
        {
            float distance = (items[i].transform.position - o).sqrMagnitude;
            if (distance < bestDistance)
            {
                best = items[i];
                bestDistance = distance;
            }
        }
        return best;
    }
}
