package java.util;

public class Date {
    private long millis;

    public Date() {
        this(System.currentTimeMillis());
    }

    public Date(long date) {
        millis = date;
    }

    public long getTime() {
        return millis;
    }

    public void setTime(long time) {
        millis = time;
    }

    public boolean equals(Object obj) {
        return obj instanceof Date && ((Date) obj).millis == millis;
    }

    public int hashCode() {
        return (int) (millis ^ (millis >>> 32));
    }

    // "dow mon dd hh:mm:ss zzz yyyy" in the default time zone, e.g. "Thu Jan 01 00:00:00 GMT 1970".
    public String toString() {
        Calendar c = Calendar.getInstance();
        c.setTime(this);
        StringBuffer sb = new StringBuffer(28);
        sb.append(CalendarImpl.DAY_NAMES[c.get(Calendar.DAY_OF_WEEK) - Calendar.SUNDAY]).append(' ');
        sb.append(CalendarImpl.MONTH_NAMES[c.get(Calendar.MONTH)]).append(' ');
        twoDigits(sb, c.get(Calendar.DAY_OF_MONTH)).append(' ');
        twoDigits(sb, c.get(Calendar.HOUR_OF_DAY)).append(':');
        twoDigits(sb, c.get(Calendar.MINUTE)).append(':');
        twoDigits(sb, c.get(Calendar.SECOND)).append(' ');
        sb.append(c.getTimeZone().getID()).append(' ');
        sb.append(c.get(Calendar.YEAR));
        return sb.toString();
    }

    private static StringBuffer twoDigits(StringBuffer sb, int value) {
        if (value < 10) {
            sb.append('0');
        }
        return sb.append(value);
    }
}
