// The decorations of kestu_bench_game_screens: 200 circular orbit movers, 200 spinners and 200
// empty Update behaviours, each loop running its frame count times and returning a checksum.
using System;
using KestuEngine;

namespace GameScreensBench
{
    public static class DecorationLoops
    {
        const int Objects = 200;
        static Action[] s_OrbitFrames;
        static Action[] s_SpinFrames;
        static Action[] s_EmptyFrames;
        static OrbitMover s_FirstOrbit;
        static SpinRotator s_FirstSpinner;

        static Action Message(object target, Type type, string name)
        {
            return GameScreensLoops.Message(target, type, name);
        }

        public static int Prepare(int unused)
        {
            s_OrbitFrames = new Action[Objects];
            s_SpinFrames = new Action[Objects];
            s_EmptyFrames = new Action[Objects];
            for (int i = 0; i < Objects; i++)
            {
                OrbitMover orbit = new GameObject("orbit").AddComponent<OrbitMover>();
                orbit.circular = true;
                orbit.speed = 90f;
                orbit.transform.position = new Vector3(i, 0f, 0f);
                Message(orbit, typeof(OrbitMover), "Start")();
                s_OrbitFrames[i] = Message(orbit, typeof(OrbitMover), "Update");
                SpinRotator spinner = new GameObject("spinner").AddComponent<SpinRotator>();
                spinner.speed = 45f;
                s_SpinFrames[i] = Message(spinner, typeof(SpinRotator), "Update");
                s_EmptyFrames[i] = Message(new GameObject("empty").AddComponent<EmptyUpdate>(), typeof(EmptyUpdate), "Update");
                if (i == 0)
                {
                    s_FirstOrbit = orbit;
                    s_FirstSpinner = spinner;
                }
            }
            // Once each, so that nothing is made on first use inside the measured loops.
            s_OrbitFrames[0]();
            s_SpinFrames[0]();
            return 0;
        }

        public static int OrbitFrames(int count)
        {
            for (int frame = 0; frame < count; frame++)
            {
                for (int i = 0; i < Objects; i++)
                    s_OrbitFrames[i]();
            }
            return (int)s_FirstOrbit.angle;
        }

        public static int SpinFrames(int count)
        {
            for (int frame = 0; frame < count; frame++)
            {
                for (int i = 0; i < Objects; i++)
                    s_SpinFrames[i]();
            }
            return (int)s_FirstSpinner.transform.rotation.z;
        }

        public static int EmptyFrames(int count)
        {
            for (int frame = 0; frame < count; frame++)
            {
                for (int i = 0; i < Objects; i++)
                    s_EmptyFrames[i]();
            }
            return count;
        }
    }
}
