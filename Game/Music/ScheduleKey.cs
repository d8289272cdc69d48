using System;

// When something is due and whose it is: keys order by time, then by id. The ids are hash codes
// over the whole 32-bit range, so they compare three-way (a difference could overflow and break
// the order of the sorted queues).
public struct ScheduleKey : IComparable<ScheduleKey>, IEquatable<ScheduleKey>
{
    public double time;
    public int id;

    public ScheduleKey(double time, int id)
    {
        this.time = time;
        this.id = id;
    }

    public int CompareTo(ScheduleKey other)
    {
        double difference = time - other.time;
        if (difference < 0.0)
            return -1;
        if (difference > 0.0)
            return 1;
        return id < other.id ? -1 : id > other.id ? 1 : 0;
    }

    public bool Equals(ScheduleKey other)
    {
        return time == other.time && id == other.id;
    }

    public override bool Equals(object other)
    {
        return other is ScheduleKey && Equals((ScheduleKey)other);
    }

    public override int GetHashCode()
    {
        // 0 and -0 are one time.
        return (time == 0.0 ? 0.0 : time).GetHashCode() * 31 + id;
    }

    public override string ToString()
    {
        return "(time " + time.ToString("R", System.Globalization.CultureInfo.InvariantCulture) + ", id " + id + ")";
    }
}
