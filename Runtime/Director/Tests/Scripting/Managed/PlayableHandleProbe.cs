using System;
using KestuEngine.Playables;

namespace KestuTests.Director
{
    // What a script learns of a playable handle: whether it is valid, then the type of its
    // playable or the exception that refused the question.
    public static class PlayableHandleProbe
    {
        public static string Describe(PlayableHandle handle)
        {
            string validity = handle.IsValid() ? "valid" : "invalid";
            try
            {
                return validity + " " + handle.GetPlayableType().FullName;
            }
            catch (ArgumentNullException e)
            {
                return validity + " ArgumentNullException " + e.ParamName;
            }
            catch (ArgumentException e)
            {
                return validity + " ArgumentException " + e.Message;
            }
        }

        // The null handle is the default value, equal to itself and to no other handle.
        public static bool NullHandleIsTheDefault(PlayableHandle other)
        {
            return PlayableHandle.Null == new PlayableHandle() && PlayableHandle.Null.Equals((object)new PlayableHandle())
                && PlayableHandle.Null != other && !PlayableHandle.Null.Equals((object)"handle");
        }
    }
}
