using KestuEngine;
using KestuEngine.SocialPlatforms;
using KestuEngine.SocialPlatforms.GameCenter;

// Signs in to Game Center at start and prints what the platform answered.
public class SignIn : MonoBehaviour
{
    void Start()
    {
        ISocialPlatform platform = new GameCenterPlatform();
        platform.Authenticate(platform.localUser, (ok, error) =>
            Debug.Log("Signed in " + ok + " (" + error + ") as '" + platform.localUser.id + "' '" + platform.localUser.userName + "', authenticated " + platform.localUser.authenticated));
    }
}
