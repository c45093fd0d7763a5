package java.lang;

// Text forms of float and double values, as Float/Double.toString and parseFloat/parseDouble give
// them. The digits come from the kernel: the shortest decimal that reads back as the value (with
// the closest one chosen among several, ties to an even last digit, and two-digit candidates
// considered when one digit would do); decimal input is rounded correctly, for a float directly
// to the float.
final class NumberText {
    // The decimal exponent is packed above the digit count.
    private static final int COUNT_BITS = 5;
    // Significant digits passed on; beyond them one sticky digit keeps the rounding exact (no
    // double has more than 767 significant decimal digits).
    private static final int MAX_DIGITS = 780;
    private static final int MAX_EXPONENT = 1000000;

    private NumberText() {
    }

    static String toString(double d, boolean isFloat) {
        if (d != d) {
            return "NaN";
        }
        if (d == Double.POSITIVE_INFINITY) {
            return "Infinity";
        }
        if (d == Double.NEGATIVE_INFINITY) {
            return "-Infinity";
        }
        if (d == 0) {
            return 1 / d < 0 ? "-0.0" : "0.0";
        }
        char[] digits = new char[24];
        int packed = shortestDigits(d < 0 ? -d : d, isFloat, digits);
        int count = packed & ((1 << COUNT_BITS) - 1);
        int exponent = packed >> COUNT_BITS;  // the value is d1.d2...dn x 10^exponent
        char[] out = new char[32];
        int pos = 0;
        if (d < 0) {
            out[pos++] = '-';
        }
        if (exponent >= -3 && exponent < 7) {
            if (exponent < 0) {
                out[pos++] = '0';
                out[pos++] = '.';
                for (int i = -1; i > exponent; i--) {
                    out[pos++] = '0';
                }
                for (int i = 0; i < count; i++) {
                    out[pos++] = digits[i];
                }
            } else {
                for (int i = 0; i <= exponent; i++) {
                    out[pos++] = i < count ? digits[i] : '0';
                }
                out[pos++] = '.';
                if (count > exponent + 1) {
                    for (int i = exponent + 1; i < count; i++) {
                        out[pos++] = digits[i];
                    }
                } else {
                    out[pos++] = '0';
                }
            }
        } else {
            out[pos++] = digits[0];
            out[pos++] = '.';
            if (count > 1) {
                for (int i = 1; i < count; i++) {
                    out[pos++] = digits[i];
                }
            } else {
                out[pos++] = '0';
            }
            out[pos++] = 'E';
            if (exponent < 0) {
                out[pos++] = '-';
                exponent = -exponent;
            }
            if (exponent >= 100) {
                out[pos++] = (char) ('0' + exponent / 100);
            }
            if (exponent >= 10) {
                out[pos++] = (char) ('0' + exponent / 10 % 10);
            }
            out[pos++] = (char) ('0' + exponent % 10);
        }
        return new String(out, 0, pos);
    }

    // [blanks] [sign] (NaN | Infinity | digits [. [digits]] [exponent] [suffix] |
    // . digits [exponent] [suffix]) [blanks]; the exponent is e or E, an optional sign and digits;
    // the suffix one of f F d D.
    static double parse(String s, boolean isFloat) throws NumberFormatException {
        String t = s.trim();
        int length = t.length();
        int i = 0;
        boolean negative = false;
        if (i < length && (t.charAt(i) == '-' || t.charAt(i) == '+')) {
            negative = t.charAt(i) == '-';
            i++;
        }
        if (t.startsWith("NaN", i) && i + 3 == length) {
            return Double.NaN;
        }
        if (t.startsWith("Infinity", i) && i + 8 == length) {
            return negative ? Double.NEGATIVE_INFINITY : Double.POSITIVE_INFINITY;
        }
        byte[] text = new byte[MAX_DIGITS + 16];
        int count = 0;          // significant digits kept
        boolean dropped = false; // a non-zero digit beyond MAX_DIGITS
        int pointExponent = 0;   // decimal exponent of the first significant digit, minus one
        boolean anyDigit = false;
        boolean seenPoint = false;
        boolean leading = true;
        for (; i < length; i++) {
            char c = t.charAt(i);
            if (c == '.') {
                if (seenPoint) {
                    throw new NumberFormatException(s);
                }
                seenPoint = true;
                continue;
            }
            if (c < '0' || c > '9') {
                break;
            }
            anyDigit = true;
            if (leading && c == '0') {
                if (seenPoint) {
                    pointExponent--;
                }
                continue;
            }
            if (leading) {
                leading = false;
                pointExponent--;  // counted back up for every integer digit
            }
            if (!seenPoint) {
                pointExponent++;
            }
            if (count < MAX_DIGITS) {
                text[count++] = (byte) c;
            } else if (c != '0') {
                dropped = true;
            }
        }
        if (!anyDigit) {
            throw new NumberFormatException(s);
        }
        long exponent = 0;
        if (i < length && (t.charAt(i) == 'e' || t.charAt(i) == 'E')) {
            i++;
            boolean negativeExponent = false;
            if (i < length && (t.charAt(i) == '-' || t.charAt(i) == '+')) {
                negativeExponent = t.charAt(i) == '-';
                i++;
            }
            int start = i;
            for (; i < length && t.charAt(i) >= '0' && t.charAt(i) <= '9'; i++) {
                if (exponent < MAX_EXPONENT) {
                    exponent = exponent * 10 + (t.charAt(i) - '0');
                }
            }
            if (i == start) {
                throw new NumberFormatException(s);
            }
            if (negativeExponent) {
                exponent = -exponent;
            }
        }
        if (i < length) {
            char c = t.charAt(i);
            if (c == 'f' || c == 'F' || c == 'd' || c == 'D') {
                i++;
            }
        }
        if (i != length) {
            throw new NumberFormatException(s);
        }
        if (count == 0) {
            return negative ? -0.0 : 0.0;
        }
        if (dropped) {
            text[count++] = '1';
        }
        // d1 . d2 d3 ... e exponent
        long e = exponent + pointExponent;
        int n = 0;
        byte[] normal = new byte[count + 16];
        normal[n++] = text[0];
        normal[n++] = '.';
        for (int k = 1; k < count; k++) {
            normal[n++] = text[k];
        }
        if (count == 1) {
            normal[n++] = '0';
        }
        normal[n++] = 'e';
        String digits = Long.toString(e);
        for (int k = 0; k < digits.length(); k++) {
            normal[n++] = (byte) digits.charAt(k);
        }
        double value = parseDecimal(normal, n, isFloat);
        return negative ? -value : value;
    }

    // The digits of value (positive, finite, non-zero) as ASCII characters, and
    // (exponent << COUNT_BITS) | digit count.
    private static native int shortestDigits(double value, boolean isFloat, char[] digits);

    // text holds "d.ddd...e[-]ddd" with a non-zero first digit: the value rounded to the nearest
    // double (or float), infinity when too large, zero when too small.
    private static native double parseDecimal(byte[] text, int length, boolean isFloat);
}
