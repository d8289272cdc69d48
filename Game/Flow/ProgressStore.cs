using System;
using KestuEngine;
using Platform;

// The build layout (which index is the persistent scene, the first scene and the first level,
// and every index's scene name) and the player's saved level progress.
public class ProgressStore : ScriptableObject
{
    public int managerSceneIndex;
    public int firstSceneIndex = 1;
    public int firstLevelIndex = 2;
    public string[] sceneNames = new string[0];

    LevelProgress progress;

    public int ManagerSceneIndex { get { return managerSceneIndex; } }
    public int FirstSceneIndex { get { return firstSceneIndex; } }
    public int FirstLevelIndex { get { return firstLevelIndex; } }
    public int SceneCount { get { return sceneNames.Length; } }

    public string GetSceneName(int i)
    {
        return sceneNames[i];
    }

    public LevelProgress Progress
    {
        get
        {
            if (progress == null)
                progress = new LevelProgress();
            return progress;
        }
    }

    // The index of the level itself, else of the highest lower level, else the first scene's.
    public int BuildIndexOfLevel(int level)
    {
        int result = firstSceneIndex;
        int best = -1;
        for (int i = firstSceneIndex; i < sceneNames.Length; i++)
        {
            int n = SceneLevelParser.LevelFromSceneName(sceneNames[i]);
            if (n < 0)
                continue;
            if (n == level)
                return i;
            if (n < level && n > best)
            {
                result = i;
                best = n;
            }
        }
        return result;
    }

    public int SavedBuildIndex { get { return BuildIndexOfLevel(Progress.current); } }
    public int HighestBuildIndex { get { return BuildIndexOfLevel(Progress.highest); } }

    public int LevelAtBuildIndex(int i)
    {
        if (firstSceneIndex >= i)
            return 0;
        for (int j = Math.Max(i, 0); j < sceneNames.Length; j++)
        {
            int n = SceneLevelParser.LevelFromSceneName(sceneNames[j]);
            if (n >= 0)
                return n;
        }
        return -1;
    }

    public void SetCurrentLevel(int buildIndex)
    {
        Progress.SetCurrent(LevelAtBuildIndex(buildIndex));
    }

    public void SyncProgress(Action done)
    {
        Progress.Sync(done);
    }

    public void SaveToCloud(Action done)
    {
        PlatformServices.CloudStore.Initialize(() => SyncProgress(done), message => ReportCloudError(done, message));
    }

    public void ReportCloudError(Action done, string message)
    {
        Debug.LogError(GameTexts.CloudErrorPrefix + message);
        SyncProgress(done);
    }

    // done learns whether the cloud raised the player's progress.
    public void LoadFromCloud(Action<bool> done)
    {
        int highest = Progress.highest;
        SyncProgress(() => done(highest < Progress.highest));
    }
}
