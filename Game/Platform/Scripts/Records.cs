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

    // True when a text was found and applied. Malformed JSON (a damaged save or cloud copy) is a
    // warning and leaves the fields as they were, instead of raising out of constructors and syncs.
    public virtual bool Load()
    {
        IFileManager files = PlatformServices.FileManager;
        if (!files.Exists(Key))
            return false;
        string text = files.Read(Key);
        if (text == null)
            return false;
        try
        {
            FromJson(text);
        }
        catch (ArgumentException e)
        {
            Debug.LogWarning("Could not load the record " + Key + ": " + e.Message);
            return false;
        }
        return true;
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
// defaults. A save that exists but cannot be read is set aside as "<key>.unreadable" first, so
// the defaults never overwrite it.
public abstract class PersistentValue<T> : Saveable where T : PersistentValue<T>
{
    const string KeySuffix = ".json";
    const string UnreadableSuffix = ".unreadable";

    protected PersistentValue()
    {
        if (Load())
            return;
        IFileManager files = PlatformServices.FileManager;
        if (files.Exists(Key))
        {
            Debug.LogWarningFormat("The record {0} could not be read; it is kept as {0}{1} and the defaults are saved", Key, UnreadableSuffix);
            files.Rename(Key, Key + UnreadableSuffix);
        }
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

    public override void Save()
    {
        WriteLocally();
        Sync(null);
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
