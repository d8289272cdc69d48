// JsonUtility.ToJson of the save record the JSON rows write natively, and the particle emission
// with EmitParams.
using System;
using System.Collections.Generic;
using KestuEngine;

namespace KestuBench
{
    [Serializable]
    public class BenchLevelProgress
    {
        public string name;
        public int bestScore;
        public int stars;
        public float bestTime;
        public bool unlocked;
        public int[] checkpoints;
    }

    // The same fields, in the same order and with the same values, as the native rows' record.
    [Serializable]
    public class BenchSaveRecord
    {
        public string playerName = "Player One";
        public int version = 7;
        public long lastSaved = 1700000000123L;
        public float musicVolume = 0.8f;
        public float effectsVolume = 0.65f;
        public bool vibration = true;
        public Vector3 lastPosition = new Vector3(12.5f, -3.25f, 0f);
        public Color themeColor = new Color(0.2f, 0.4f, 0.9f, 1f);
        public List<BenchLevelProgress> levels = new List<BenchLevelProgress>();
        public List<string> skins = new List<string>();
        public float[] recentScores = new float[20];

        public BenchSaveRecord()
        {
            for (int i = 0; i < 40; i++)
            {
                levels.Add(new BenchLevelProgress
                {
                    name = string.Format("World{0}/Level{1:00}", i / 10 + 1, i % 10 + 1),
                    bestScore = 1000 + i * 137,
                    stars = i % 4,
                    bestTime = 30f + i * 1.37f,
                    unlocked = i < 30,
                    checkpoints = new[] {i * 10, i * 10 + 1, i * 10 + 2},
                });
            }
            for (int i = 0; i < 10; i++)
                skins.Add("skin_" + i);
            for (int i = 0; i < 20; i++)
                recentScores[i] = i * 12.75f + 0.1f;
        }
    }

    public static partial class ManagedLoops
    {
        static BenchSaveRecord s_SaveRecord;

        public static void PrepareModules()
        {
            s_SaveRecord = new BenchSaveRecord();
        }

        static ParticleSystem s_Particles;
        static ParticleSystem.EmitParams s_EmitParams;

        public static void PrepareParticles(GameObject holder)
        {
            s_Particles = holder.GetComponent<ParticleSystem>();
            s_EmitParams = new ParticleSystem.EmitParams();
            s_EmitParams.position = new Vector3(1f, 2f, 3f);
            s_EmitParams.velocity = new Vector3(0f, 4f, 0f);
        }

        // count emissions of one particle each (at most the system's 1000 fit), then a clearing
        // stop, as the native row does.
        public static int ParticleEmitParams(int count)
        {
            for (int i = 0; i < count; i++)
                s_Particles.Emit(s_EmitParams, 1);
            s_Particles.Stop(false, ParticleSystemStopBehavior.StopEmittingAndClear);
            return count;
        }

        public static int JsonUtilityToJsonSaveRecord(int count)
        {
            int length = 0;
            for (int i = 0; i < count; i++)
                length += JsonUtility.ToJson(s_SaveRecord).Length;
            return length;
        }
    }
}
