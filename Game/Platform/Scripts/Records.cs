using System;
using System.Text;
using KestuEngine;
using Platform;

// A record saved as JSON under its key through the configured file manager. Its serialized
// fields are its data.
public abstract class Saveable
{
    protected Saveable()
    {
        SetDefaults();
    }

    public abstract string Key { get; }

    public virtual bool PrettyPrint { get { return true; } }

    protected abstract void SetDefaults();

    public void ResetToDefaults()
    {
        SetDefaults();
    }

    // True when a text was found and applied. A save that exists but does not read, or holds
    // malformed JSON (a damaged file), is a warning: it is kept aside, so that no later save
    // replaces it, and the fields stay as they were.
    public virtual bool Load()
    {
        return LoadInto(this);
    }

    // Applies the saved text to target, a record of this key.
    protected bool LoadInto(Saveable target)
    {
        IFileManager files = PlatformServices.FileManager;
        if (!files.Exists(Key))
            return false;
        string text = files.Read(Key);
        if (text != null)
        {
            try
            {
                target.FromJson(text);
                return true;
            }
            catch (ArgumentException e)
            {
                Debug.LogWarning("Could not load the record " + Key + ": " + e.Message);
            }
        }
        KeepAside(files);
        return false;
    }

    const string UnreadableSuffix = ".unreadable";
    const int KeptUnreadable = 5;

    // "<key>.unreadable" for the first copy, then ".unreadable.2" up to ".unreadable.5"; with
    // all five taken, each moves down one place, the oldest replaced first, and the new copy
    // takes the last.
    static string Aside(string key, int copy)
    {
        return key + UnreadableSuffix + (copy > 1 ? "." + copy : "");
    }

    void KeepAside(IFileManager files)
    {
        int copy = 1;
        while (copy <= KeptUnreadable && files.Exists(Aside(Key, copy)))
            copy++;
        if (copy > KeptUnreadable)
        {
            for (int older = 1; older < KeptUnreadable; older++)
                files.Rename(Aside(Key, older + 1), Aside(Key, older));
            copy = KeptUnreadable;
        }
        Debug.LogWarningFormat("The record {0} could not be read; it is kept as {1}", Key, Aside(Key, copy));
        files.Rename(Key, Aside(Key, copy));
    }

    public virtual void Save()
    {
        WriteLocally();
    }

    protected void WriteLocally()
    {
        string text = ToJson();
        PlatformServices.FileManager.Write(Key, text);
    }

    public virtual string ToJson() { return JsonUtility.ToJson(this, PrettyPrint); }

    public virtual void FromJson(string text) { JsonUtility.FromJsonOverwrite(text, this); }
}

// A record kept on the device only, current from its construction: a first run writes the
// defaults. A save that exists but cannot be read is kept aside by the load first, so the
// defaults never overwrite it.
public abstract class PersistentValue<T> : Saveable where T : PersistentValue<T>
{
    const string KeySuffix = ".json";

    protected PersistentValue()
    {
        if (!Load())
            Save();
    }

    public override string Key { get { return typeof(T).Name + KeySuffix; } }

    public override bool PrettyPrint { get { return false; } }
}

// The byte form of a record.
public interface ISaveableBinary : ISaveable
{
    byte[] GetBytes();
    void SetBytes(byte[] bytes);
}

// A record that also lives in the cloud store: every save merges with the cloud copy.
public abstract class SaveableValue<T> : Saveable, ISaveableBinary where T : SaveableValue<T>, new()
{
    static readonly Encoding Utf16 = new UnicodeEncoding(false, false);

    readonly string key;

    protected SaveableValue(string key)
    {
        this.key = key;
    }

    public override string Key { get { return key; } }

    public string Data() { return ToJson(); }

    public void Apply(string text) { FromJson(text); }

    public virtual Encoding Encoding { get { return Utf16; } }

    public byte[] GetBytes() { return Encoding.GetBytes(ToJson()); }

    public void SetBytes(byte[] bytes) { FromJson(Encoding.GetString(bytes)); }

    // True when this copy changed.
    public abstract bool MergeFrom(T other);

    // A record that has not met its file yet (no load or save since it was made) reads it into a
    // fresh copy before the first save replaces it, so that a damaged one is kept aside.
    public override void Save()
    {
        if (!fileMet)
            LoadInto(new T());
        WriteLocally();
        fileMet = true;
        Sync(null);
    }

    bool fileMet;

    public override bool Load()
    {
        fileMet = true;
        return base.Load();
    }

    // Refreshes from the file, then merges with the cloud copy both ways. done runs at the end
    // whatever happened.
    public void Sync(Action done)
    {
        Load();
        T copy = new T();
        PlatformServices.CloudStore.Load(copy, () => MergeCloudCopy(copy, done), error => FinishSync(done));
    }

    void MergeCloudCopy(T copy, Action done)
    {
        if (MergeFrom(copy))
            WriteLocally();
        if (copy.MergeFrom((T)this))
            PlatformServices.CloudStore.Save(copy, () => FinishSync(done), error => FinishSync(done));
        else
            FinishSync(done);
    }

    static void FinishSync(Action done)
    {
        if (done != null)
            done();
    }
}

// The highest level reached and the level being played.
public class LevelProgress : SaveableValue<LevelProgress>
{
    [SerializeField] int highestLevel;
    [SerializeField] int currentLevel;

    public LevelProgress() : base("LevelProgress.json") {}

    public int highest { get { return highestLevel; } }
    public int current { get { return currentLevel; } }

    protected override void SetDefaults()
    {
        highestLevel = 0;
        currentLevel = 0;
    }

    public void SetCurrent(int level)
    {
        if (currentLevel == level && highestLevel >= level)
            return;
        currentLevel = level;
        highestLevel = Math.Max(highestLevel, level);
        Save();
    }

    // The higher progress wins, and the side taking it over moves to that level. The cloud's
    // value is taken as it is: single-player progress, and level lookups clamp.
    public override bool MergeFrom(LevelProgress other)
    {
        if (highestLevel >= other.highestLevel)
            return false;
        highestLevel = other.highestLevel;
        currentLevel = other.highestLevel;
        return true;
    }
}

// Whether, and when, the first launch was marked.
public class FirstLaunchRecord : PersistentValue<FirstLaunchRecord>
{
    [SerializeField] bool marked;
    [SerializeField] long ticks;

    public bool IsMarked { get { return marked && ticks != 0; } }

    protected override void SetDefaults()
    {
        marked = false;
        ticks = 0;
    }

    public void Mark(bool flag)
    {
        if (marked || !flag)
            return;
        marked = true;
        ticks = DateTime.UtcNow.Ticks;
        Save();
    }
}

// The game's one boolean setting; every instance shares the key.
public class BoolSetting : PersistentValue<BoolSetting>
{
    [SerializeField] bool value;

    public bool Value
    {
        get { return value; }
        set
        {
            if (value == this.value)
                return;
            this.value = value;
            Save();
        }
    }

    protected override void SetDefaults()
    {
        value = false;
    }
}
