package com.vorn.io.j2me.http;

// The dates of HTTP headers (RFC 2616 3.3.1), all in GMT: "Sun, 06 Nov 1994 08:49:37 GMT" (RFC
// 1123), "Sunday, 06-Nov-94 08:49:37 GMT" (RFC 850) and "Sun Nov  6 08:49:37 1994" (asctime).
final class HttpDates {
    private static final String MONTHS = "JanFebMarAprMayJunJulAugSepOctNovDec";

    private HttpDates() {
    }

    // Milliseconds since 1970-01-01 GMT, or -1 when the text is none of the three forms.
    static long parse(String text) {
        String[] w = words(text.trim());
        int day;
        int month;
        int year;
        String time;
        if (w.length == 6 && w[0].endsWith(",") && w[5].equals("GMT")) {
            day = number(w[1]);
            month = month(w[2]);
            year = w[3].length() == 4 ? number(w[3]) : -1;
            time = w[4];
        } else if (w.length == 4 && w[0].endsWith(",") && w[3].equals("GMT") && w[1].length() == 9
                && w[1].charAt(2) == '-' && w[1].charAt(6) == '-') {
            day = number(w[1].substring(0, 2));
            month = month(w[1].substring(3, 6));
            int yy = number(w[1].substring(7));
            year = yy < 0 ? -1 : yy < 70 ? 2000 + yy : 1900 + yy;
            time = w[2];
        } else if (w.length == 5 && !w[0].endsWith(",")) {
            month = month(w[1]);
            day = number(w[2]);
            time = w[3];
            year = w[4].length() == 4 ? number(w[4]) : -1;
        } else {
            return -1;
        }
        if (time.length() != 8 || time.charAt(2) != ':' || time.charAt(5) != ':') {
            return -1;
        }
        int hour = number(time.substring(0, 2));
        int minute = number(time.substring(3, 5));
        int second = number(time.substring(6, 8));
        if (day < 1 || day > 31 || month < 0 || year < 1970 || hour < 0 || hour > 23 || minute < 0 || minute > 59
                || second < 0 || second > 60) {
            return -1;
        }
        return ((daysSince1970(year, month + 1, day) * 24 + hour) * 60 + minute) * 60000L + second * 1000L;
    }

    // Days from 1970-01-01 to the date of the proleptic Gregorian calendar.
    static long daysSince1970(int year, int month, int day) {
        int y = month <= 2 ? year - 1 : year;
        int era = y / 400;
        int yearOfEra = y - era * 400;
        int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
        int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        return era * 146097L + dayOfEra - 719468;
    }

    private static int month(String name) {
        int at = name.length() == 3 ? MONTHS.indexOf(name) : -1;
        return at >= 0 && at % 3 == 0 ? at / 3 : -1;
    }

    private static int number(String digits) {
        return (int) decimal(digits, 4);
    }

    // The value of 1 to maxDigits decimal digits and nothing else, else -1.
    static long decimal(String digits, int maxDigits) {
        if (digits.length() == 0 || digits.length() > maxDigits) {
            return -1;
        }
        long n = 0;
        for (int i = 0; i < digits.length(); i++) {
            char c = digits.charAt(i);
            if (c < '0' || c > '9') {
                return -1;
            }
            n = n * 10 + (c - '0');
        }
        return n;
    }

    private static String[] words(String text) {
        java.util.Vector v = new java.util.Vector();
        int i = 0;
        while (i < text.length()) {
            while (i < text.length() && text.charAt(i) == ' ') {
                i++;
            }
            int start = i;
            while (i < text.length() && text.charAt(i) != ' ') {
                i++;
            }
            if (i > start) {
                v.addElement(text.substring(start, i));
            }
        }
        String[] w = new String[v.size()];
        v.copyInto(w);
        return w;
    }
}
