using System;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // Which results a 2D query keeps. Native code reads it by reference in this order: the six
    // one-byte flags, two bytes of padding, then the mask at +8 (28 bytes in all).
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public struct ContactFilter2D
    {
        // Angles stop short of a full turn.
        internal const float NormalAngleUpperLimit = 359.9999f;

        public bool useTriggers;
        public bool useLayerMask;
        public bool useDepth;
        public bool useOutsideDepth;
        public bool useNormalAngle;
        public bool useOutsideNormalAngle;
        public LayerMask layerMask;
        public float minDepth;
        public float maxDepth;
        public float minNormalAngle;
        public float maxNormalAngle;

        // Infinite or NaN depths become the finite extremes; NaN angles the range's ends.
        public void CheckConsistency()
        {
            minDepth = IsFinite(minDepth) ? minDepth : float.MinValue;
            maxDepth = IsFinite(maxDepth) ? maxDepth : float.MaxValue;
            if (minDepth > maxDepth)
            {
                float swap = minDepth;
                minDepth = maxDepth;
                maxDepth = swap;
            }
            minNormalAngle = float.IsNaN(minNormalAngle) ? 0f : Mathf.Clamp(minNormalAngle, 0f, NormalAngleUpperLimit);
            maxNormalAngle = float.IsNaN(maxNormalAngle) ? NormalAngleUpperLimit : Mathf.Clamp(maxNormalAngle, 0f, NormalAngleUpperLimit);
            if (minNormalAngle > maxNormalAngle)
            {
                float swap = minNormalAngle;
                minNormalAngle = maxNormalAngle;
                maxNormalAngle = swap;
            }
        }

        public void SetLayerMask(LayerMask layerMask)
        {
            this.layerMask = layerMask;
            useLayerMask = true;
        }

        public void SetDepth(float minDepth, float maxDepth)
        {
            this.minDepth = minDepth;
            this.maxDepth = maxDepth;
            useDepth = true;
            CheckConsistency();
        }

        // The filter of the queries that take a mask and a depth range; the triggers flag is read
        // from the settings on every call.
        internal static ContactFilter2D CreateLegacyFilter(int layerMask, float minDepth, float maxDepth)
        {
            var filter = new ContactFilter2D();
            filter.useTriggers = Physics2D.queriesHitTriggers;
            filter.SetLayerMask(layerMask);
            filter.SetDepth(minDepth, maxDepth);
            return filter;
        }

        static bool IsFinite(float value)
        {
            return !float.IsNaN(value) && !float.IsInfinity(value);
        }
    }
}
