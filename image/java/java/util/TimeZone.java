package java.util;

// Two zones exist: GMT, and the device's zone. The device clock counts its local wall-clock time as
// milliseconds since 1970 (System.currentTimeMillis), so the device's zone is the one whose wall
// clock equals that count: offset 0 and no daylight saving. Unknown IDs give GMT.
public abstract class TimeZone {
    private static final TimeZone GMT = new FixedTimeZone("GMT", 0);

    public TimeZone() {
    }

    // The offset from UTC in milliseconds at the given local date and time (era 1 is AD; month
    // 0-11; dayOfWeek 1-7; millis within the day).
    public abstract int getOffset(int era, int year, int month, int day, int dayOfWeek, int millis);

    public abstract int getRawOffset();

    public abstract boolean useDaylightTime();

    public String getID() {
        return null;
    }

    public static synchronized TimeZone getTimeZone(String ID) {
        if (ID == null) {
            throw new NullPointerException();
        }
        return GMT;
    }

    public static synchronized TimeZone getDefault() {
        return GMT;
    }

    public static String[] getAvailableIDs() {
        String[] ids = {"GMT"};
        return ids;
    }
}

final class FixedTimeZone extends TimeZone {
    private final String id;
    private final int rawOffset;

    FixedTimeZone(String id, int rawOffset) {
        this.id = id;
        this.rawOffset = rawOffset;
    }

    public int getOffset(int era, int year, int month, int day, int dayOfWeek, int millis) {
        if (month < Calendar.JANUARY || month > Calendar.DECEMBER || day < 1 || day > 31
            || dayOfWeek < Calendar.SUNDAY || dayOfWeek > Calendar.SATURDAY || millis < 0
            || millis >= 24 * 60 * 60 * 1000) {
            throw new IllegalArgumentException();
        }
        return rawOffset;
    }

    public int getRawOffset() {
        return rawOffset;
    }

    public boolean useDaylightTime() {
        return false;
    }

    public String getID() {
        return id;
    }
}
