package java.util;

// The calendar behind Calendar.getInstance: the Gregorian calendar applied to all dates (also
// before its introduction in 1582), lenient (fields out of range carry into the next larger one).
final class CalendarImpl extends Calendar {
    static final String[] DAY_NAMES = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static final String[] MONTH_NAMES = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"
    };

    private static final long MILLIS_PER_DAY = 24L * 60 * 60 * 1000;

    // Whether HOUR and AM_PM were set after HOUR_OF_DAY: they then give the hour.
    private boolean twelveHourSetLast;

    CalendarImpl() {
    }

    void fieldSet(int field) {
        if (field == HOUR || field == AM_PM) {
            twelveHourSetLast = true;
        } else if (field == HOUR_OF_DAY) {
            twelveHourSetLast = false;
        }
    }

    protected void computeFields() {
        long local = time + getTimeZone().getRawOffset();
        long days = floorDiv(local, MILLIS_PER_DAY);
        int millisOfDay = (int) (local - days * MILLIS_PER_DAY);
        // Civil date from days since 1970-01-01, in 400-year eras starting on March 1st.
        long z = days + 719468;
        long era = floorDiv(z, 146097);
        long dayOfEra = z - era * 146097;
        long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        long mp = (5 * dayOfYear + 2) / 153;
        int day = (int) (dayOfYear - (153 * mp + 2) / 5 + 1);
        int month = (int) (mp < 10 ? mp + 2 : mp - 10);
        long year = yearOfEra + era * 400 + (month <= 1 ? 1 : 0);
        fields[YEAR] = (int) year;
        fields[MONTH] = month;
        fields[DAY_OF_MONTH] = day;
        fields[DAY_OF_WEEK] = (int) floorMod(days + 4, 7) + SUNDAY;  // 1970-01-01 was a Thursday
        int hour = millisOfDay / 3600000;
        fields[HOUR_OF_DAY] = hour;
        fields[AM_PM] = hour < 12 ? AM : PM;
        fields[HOUR] = hour % 12;
        fields[MINUTE] = millisOfDay / 60000 % 60;
        fields[SECOND] = millisOfDay / 1000 % 60;
        fields[MILLISECOND] = millisOfDay % 1000;
        for (int i = 0; i < FIELD_COUNT; i++) {
            isSet[i] = true;
        }
        isSet[0] = isSet[3] = isSet[4] = isSet[6] = isSet[8] = false;
    }

    protected void computeTime() {
        long year = fields[YEAR];
        long month = fields[MONTH];
        year += floorDiv(month, 12);
        month = floorMod(month, 12);
        long hour = twelveHourSetLast ? fields[AM_PM] * 12L + fields[HOUR] : fields[HOUR_OF_DAY];
        long days = daysFromCivil(year, (int) month + 1, 1) + fields[DAY_OF_MONTH] - 1;
        long millis = days * MILLIS_PER_DAY + hour * 3600000L + fields[MINUTE] * 60000L
            + fields[SECOND] * 1000L + fields[MILLISECOND];
        time = millis - getTimeZone().getRawOffset();
    }

    // Days from 1970-01-01 to the given date (month 1-12).
    private static long daysFromCivil(long year, int month, int day) {
        year -= month <= 2 ? 1 : 0;
        long era = floorDiv(year, 400);
        long yearOfEra = year - era * 400;
        long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
        long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        return era * 146097 + dayOfEra - 719468;
    }

    private static long floorDiv(long a, long b) {
        long q = a / b;
        return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
    }

    private static long floorMod(long a, long b) {
        return a - floorDiv(a, b) * b;
    }
}
