using System;
using System.Collections.Generic;
using System.Globalization;
using KestuEngine;

namespace Demo
{
    public enum Mood { Calm, Brave = 5, Angry }

    [Serializable]
    public class Stats
    {
        public int level = 1;
        public float speed = 1.5f;
        public string title = "none";
        public Mood mood;
    }

    [Serializable]
    public class Waypoint
    {
        public string name;
        public Vector2 at;
    }

    // Holds a field of every kind the content builder sets, and logs them as it starts.
    public class Hero : MonoBehaviour
    {
        public int count;
        public float ratio;
        public double precise;
        public bool brave;
        public string motto;
        public long big;
        public byte small;
        public Mood mood;
        public Vector2 offset;
        public Vector3 home;
        public Quaternion facing;
        public Color tint;
        public Color32 glow = new Color32(1, 2, 3, 4);
        public Color32[] palette;
        public Rect area;
        public int[] scores;
        public List<string> labels;
        public Mood[] moods;
        public Stats stats;
        public List<Waypoint> route;
        public Sidekick sidekick;
        public KestuEngine.Events.KestuEvent onCheer;
        public GameObject sleeper;
        public Transform anchor;
        public KestuEngine.Object greeting;
        public int untouched = 42;
        [SerializeField] string secret = "unset";

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string V(Vector2 v) { return F(v.x) + "," + F(v.y); }
        static string V(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }
        static string C(Color32 c) { return c.r + "," + c.g + "," + c.b + "," + c.a; }

        void Start()
        {
            Debug.Log("Hero numbers: " + count + " " + F(ratio) + " " + precise.ToString("R", CultureInfo.InvariantCulture) + " " + big + " " + small);
            Debug.Log("Hero words: " + brave + " '" + motto + "' " + mood + " secret=" + secret + " untouched=" + untouched);
            Debug.Log("Hero vectors: " + V(offset) + " | " + V(home) + " | " + F(facing.x) + "," + F(facing.y) + "," + F(facing.z) + "," + F(facing.w));
            Debug.Log("Hero colour and area: " + F(tint.r) + "," + F(tint.g) + "," + F(tint.b) + "," + F(tint.a) + " | " + F(area.x) + "," + F(area.y) + "," +
                F(area.width) + "," + F(area.height));
            var palette = new List<string>();
            foreach (Color32 colour in this.palette)
                palette.Add(C(colour));
            Debug.Log("Hero bytes colours: " + C(glow) + " | " + string.Join(" ", palette.ToArray()));
            Debug.Log("Hero lists: " + string.Join(",", scores) + " | " + string.Join(",", labels.ToArray()) + " | " + string.Join(",", moods));
            Debug.Log("Hero stats: " + stats.level + " " + F(stats.speed) + " '" + stats.title + "' " + stats.mood);
            var route = new List<string>();
            foreach (Waypoint waypoint in this.route)
                route.Add(waypoint.name + "@" + V(waypoint.at));
            Debug.Log("Hero route: " + string.Join(" ", route.ToArray()));
            Debug.Log("Hero references: sidekick '" + sidekick.nickname + "' on " + sidekick.gameObject.name + ", sleeper " + sleeper.name +
                " active " + sleeper.activeSelf + ", anchor " + anchor.gameObject.name + " at " + V(anchor.localPosition) + ", greeting " + greeting.name);
            Debug.Log("Hero object: tag " + gameObject.tag + ", layer " + gameObject.layer + ", position " + V(transform.localPosition) + ", scale " +
                V(transform.localScale) + ", children " + transform.childCount);
        }
    }
}
