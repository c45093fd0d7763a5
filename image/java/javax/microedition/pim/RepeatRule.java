package javax.microedition.pim;

import java.util.Calendar;
import java.util.Date;
import java.util.Enumeration;
import java.util.TimeZone;
import java.util.Vector;

// How an event repeats. The int fields hold 0 while not set and the end Long.MIN_VALUE; the
// native side reads them in the order they are declared.
public class RepeatRule {
    public static final int FREQUENCY = 0;
    public static final int DAY_IN_MONTH = 1;
    public static final int DAY_IN_WEEK = 2;
    public static final int DAY_IN_YEAR = 4;
    public static final int MONTH_IN_YEAR = 8;
    public static final int WEEK_IN_MONTH = 16;
    public static final int COUNT = 32;
    public static final int END = 64;
    public static final int INTERVAL = 128;
    public static final int DAILY = 0x10;
    public static final int WEEKLY = 0x11;
    public static final int MONTHLY = 0x12;
    public static final int YEARLY = 0x13;
    public static final int FIRST = 0x1;
    public static final int SECOND = 0x2;
    public static final int THIRD = 0x4;
    public static final int FOURTH = 0x8;
    public static final int FIFTH = 0x10;
    public static final int LAST = 0x20;
    public static final int SECONDLAST = 0x40;
    public static final int THIRDLAST = 0x80;
    public static final int FOURTHLAST = 0x100;
    public static final int FIFTHLAST = 0x200;
    public static final int SATURDAY = 0x400;
    public static final int FRIDAY = 0x800;
    public static final int THURSDAY = 0x1000;
    public static final int WEDNESDAY = 0x2000;
    public static final int TUESDAY = 0x4000;
    public static final int MONDAY = 0x8000;
    public static final int SUNDAY = 0x10000;
    public static final int JANUARY = 0x20000;
    public static final int FEBRUARY = 0x40000;
    public static final int MARCH = 0x80000;
    public static final int APRIL = 0x100000;
    public static final int MAY = 0x200000;
    public static final int JUNE = 0x400000;
    public static final int JULY = 0x800000;
    public static final int AUGUST = 0x1000000;
    public static final int SEPTEMBER = 0x2000000;
    public static final int OCTOBER = 0x4000000;
    public static final int NOVEMBER = 0x8000000;
    public static final int DECEMBER = 0x10000000;

    private static final long DAY = 86400000L;
    private static final int MAX_DATES = 10000;

    private Vector exceptDates = new Vector();
    private Object spare;
    private int frequency;
    private int count;
    private int interval;
    private int monthInYear;
    private int dayInWeek;
    private int weekInMonth;
    private int dayInMonth;
    private int dayInYear;
    private long until = Long.MIN_VALUE;

    public RepeatRule() {
    }

    public int[] getFields() {
        int[] all = {FREQUENCY, COUNT, INTERVAL, MONTH_IN_YEAR, DAY_IN_WEEK, WEEK_IN_MONTH, DAY_IN_MONTH, DAY_IN_YEAR};
        int n = 0;
        int[] set = new int[9];
        for (int i = 0; i < all.length; i++) {
            if (slot(all[i]) != 0) set[n++] = all[i];
        }
        if (until != Long.MIN_VALUE) set[n++] = END;
        int[] out = new int[n];
        System.arraycopy(set, 0, out, 0, n);
        return out;
    }

    public int getInt(int field) {
        if (field == END) throw new IllegalArgumentException();
        int v = slot(field);
        if (v == 0) throw new FieldEmptyException(null, field);
        return v;
    }

    public void setInt(int field, int value) {
        switch (field) {
            case FREQUENCY:
                if (value < DAILY || value > YEARLY) throw new IllegalArgumentException();
                frequency = value;
                return;
            case COUNT:
                if (value < 1) throw new IllegalArgumentException();
                count = value;
                return;
            case INTERVAL:
                if (value < 1) throw new IllegalArgumentException();
                interval = value;
                return;
            case MONTH_IN_YEAR:
                if (value == 0 || (value & ~0x1ffe0000) != 0) throw new IllegalArgumentException();
                monthInYear = value;
                return;
            case DAY_IN_WEEK:
                if (value == 0 || (value & ~0x1fc00) != 0) throw new IllegalArgumentException();
                dayInWeek = value;
                return;
            case WEEK_IN_MONTH:
                if (value == 0 || (value & ~0x3ff) != 0) throw new IllegalArgumentException();
                weekInMonth = value;
                return;
            case DAY_IN_MONTH:
                if (value < 1 || value > 31) throw new IllegalArgumentException();
                dayInMonth = value;
                return;
            case DAY_IN_YEAR:
                if (value < 1 || value > 366) throw new IllegalArgumentException();
                dayInYear = value;
                return;
            default:
                throw new IllegalArgumentException();
        }
    }

    public long getDate(int field) {
        if (field != END) throw new IllegalArgumentException();
        if (until == Long.MIN_VALUE) throw new FieldEmptyException(null, field);
        return until;
    }

    public void setDate(int field, long value) {
        if (field != END) throw new IllegalArgumentException();
        until = value;
    }

    public void addExceptDate(long date) {
        Long d = new Long(date);
        if (!exceptDates.contains(d)) exceptDates.addElement(d);
    }

    public void removeExceptDate(long date) {
        exceptDates.removeElement(new Long(date));
    }

    public Enumeration getExceptDates() {
        Vector copy = new Vector();
        for (int i = 0; i < exceptDates.size(); i++) copy.addElement(new Date(((Long) exceptDates.elementAt(i)).longValue()));
        return copy.elements();
    }

    private int slot(int field) {
        switch (field) {
            case FREQUENCY:
                return frequency;
            case COUNT:
                return count;
            case INTERVAL:
                return interval;
            case MONTH_IN_YEAR:
                return monthInYear;
            case DAY_IN_WEEK:
                return dayInWeek;
            case WEEK_IN_MONTH:
                return weekInMonth;
            case DAY_IN_MONTH:
                return dayInMonth;
            case DAY_IN_YEAR:
                return dayInYear;
            default:
                throw new IllegalArgumentException();
        }
    }

    private static final int[] WEEKDAY_MASKS = {SUNDAY, MONDAY, TUESDAY, WEDNESDAY, THURSDAY, FRIDAY, SATURDAY};

    // Whether the day (a calendar set to it) is one of the rule's days within its period.
    private boolean matches(Calendar c, Calendar start) {
        int wd = WEEKDAY_MASKS[c.get(Calendar.DAY_OF_WEEK) - 1];
        int month = JANUARY << c.get(Calendar.MONTH);
        int day = c.get(Calendar.DAY_OF_MONTH);
        switch (frequency) {
            case DAILY:
                return true;
            case WEEKLY:
                return dayInWeek != 0 ? (dayInWeek & wd) != 0 : c.get(Calendar.DAY_OF_WEEK) == start.get(Calendar.DAY_OF_WEEK);
            case MONTHLY:
                if (dayInMonth != 0) return day == dayInMonth;
                if (dayInWeek != 0 && weekInMonth != 0) return (dayInWeek & wd) != 0 && weekMatches(c, day);
                return day == start.get(Calendar.DAY_OF_MONTH);
            case YEARLY:
                if (monthInYear != 0 && (monthInYear & month) == 0) return false;
                if (monthInYear == 0 && c.get(Calendar.MONTH) != start.get(Calendar.MONTH)) {
                    return dayInYear != 0 && dayOfYear(c) == dayInYear;
                }
                if (dayInMonth != 0) return day == dayInMonth;
                if (dayInWeek != 0 && weekInMonth != 0) return (dayInWeek & wd) != 0 && weekMatches(c, day);
                if (dayInYear != 0) return dayOfYear(c) == dayInYear;
                return day == start.get(Calendar.DAY_OF_MONTH);
            default:
                return false;
        }
    }

    private boolean weekMatches(Calendar c, int day) {
        int fromStart = (day - 1) / 7;
        int length = monthLength(c);
        int fromEnd = (length - day) / 7;
        return (weekInMonth & (FIRST << fromStart)) != 0 || (weekInMonth & (LAST << fromEnd)) != 0;
    }

    private static int monthLength(Calendar c) {
        int m = c.get(Calendar.MONTH);
        int y = c.get(Calendar.YEAR);
        int[] lengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (m == 1 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
        return lengths[m];
    }

    private static int dayOfYear(Calendar c) {
        int total = c.get(Calendar.DAY_OF_MONTH);
        int m = c.get(Calendar.MONTH);
        Calendar probe = Calendar.getInstance(TimeZone.getTimeZone("GMT"));
        for (int i = 0; i < m; i++) {
            probe.set(Calendar.YEAR, c.get(Calendar.YEAR));
            probe.set(Calendar.MONTH, i);
            probe.set(Calendar.DAY_OF_MONTH, 1);
            total += monthLength(probe);
        }
        return total;
    }

    // The period (0-based) a day falls in, counted from the start's period.
    private long periodOf(Calendar c, Calendar start, long dayIndex, long startDayIndex) {
        switch (frequency) {
            case DAILY:
                return dayIndex - startDayIndex;
            case WEEKLY:
                // Weeks begin on the start's weekday.
                return (dayIndex - startDayIndex) / 7;
            case MONTHLY:
                return (c.get(Calendar.YEAR) - start.get(Calendar.YEAR)) * 12L + c.get(Calendar.MONTH) - start.get(Calendar.MONTH);
            default:
                return c.get(Calendar.YEAR) - start.get(Calendar.YEAR);
        }
    }

    // The dates on which the event starting at startDate occurs within [subsetBeginning,
    // subsetEnding], as Dates in order.
    public Enumeration dates(long startDate, long subsetBeginning, long subsetEnding) {
        if (subsetBeginning > subsetEnding) throw new IllegalArgumentException();
        Vector out = new Vector();
        if (frequency == 0) {
            if (startDate >= subsetBeginning && startDate <= subsetEnding) out.addElement(new Date(startDate));
            return out.elements();
        }
        TimeZone gmt = TimeZone.getTimeZone("GMT");
        Calendar start = Calendar.getInstance(gmt);
        start.setTime(new Date(startDate));
        Calendar c = Calendar.getInstance(gmt);
        long timeOfDay = ((startDate % DAY) + DAY) % DAY;
        long startDay = (startDate - timeOfDay) / DAY;
        int step = interval > 0 ? interval : 1;
        int made = 0;
        for (long d = startDay; made < MAX_DATES; d++) {
            long when = d * DAY + timeOfDay;
            if (until != Long.MIN_VALUE && when > until) break;
            if (when > subsetEnding) break;
            c.setTime(new Date(when));
            if (periodOf(c, start, d, startDay) % step != 0) continue;
            if (d != startDay && !matches(c, start)) continue;
            made++;
            if (count != 0 && made > count) break;
            if (when >= subsetBeginning && !exceptDates.contains(new Long(when))) out.addElement(new Date(when));
        }
        return out.elements();
    }

    public boolean equals(Object other) {
        if (!(other instanceof RepeatRule)) return false;
        RepeatRule o = (RepeatRule) other;
        if (o.frequency != frequency || o.count != count || o.until != until || o.monthInYear != monthInYear
                || o.dayInWeek != dayInWeek || o.weekInMonth != weekInMonth || o.dayInMonth != dayInMonth
                || o.dayInYear != dayInYear) {
            return false;
        }
        int a = interval == 0 ? 1 : interval;
        int b = o.interval == 0 ? 1 : o.interval;
        if (a != b || exceptDates.size() != o.exceptDates.size()) return false;
        for (int i = 0; i < exceptDates.size(); i++) {
            if (!o.exceptDates.contains(exceptDates.elementAt(i))) return false;
        }
        return true;
    }

    public int hashCode() {
        return frequency * 31 + count * 7 + interval;
    }
}
