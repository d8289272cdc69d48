using System.Collections.Generic;
using KestuEngine;

namespace KestuTests.Animation
{
    public enum Mood { Calm, Angry, Sad }

    public static class Journal
    {
        static readonly List<string> s_Lines = new List<string>();
        public static void Add(string line) { s_Lines.Add(line); }
        // Every line since the last call, joined by "|".
        public static string Take()
        {
            string text = string.Join("|", s_Lines.ToArray());
            s_Lines.Clear();
            return text;
        }
    }

    public class Hero : MonoBehaviour
    {
        void Step() { Journal.Add("Hero.Step"); }
        void OnHit(Transform target) { Journal.Add("Hero.OnHit " + (ReferenceEquals(target, null) ? "null" : "object")); }
        void Count(int value) { Journal.Add("Hero.Count " + value); }
        void Feel(Mood mood) { Journal.Add("Hero.Feel " + mood); }
        void Say(string text) { Journal.Add("Hero.Say " + text); }
        void Scale(float value) { Journal.Add("Hero.Scale " + value.ToString(System.Globalization.CultureInfo.InvariantCulture)); }
        void Seen(AnimationEvent e)
        {
            Journal.Add("Hero.Seen " + e.functionName + " animator=" + e.isFiredByAnimator + " legacy=" + e.isFiredByLegacy + " clip=" +
                (e.animatorClipInfo.clipInstanceID != 0) + " weight=" + e.animatorClipInfo.weight.ToString(System.Globalization.CultureInfo.InvariantCulture) +
                " int=" + e.intParameter);
        }
        void Pair(int a, int b) { Journal.Add("Hero.Pair"); }
        void Boom() { throw new System.InvalidOperationException("boom"); }
    }

    public class Sidekick : MonoBehaviour
    {
        void Step() { Journal.Add("Sidekick.Step"); }
        void Boom() { Journal.Add("Sidekick.Boom"); }
    }
}
