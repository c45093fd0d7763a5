package com.vorn.pim;

import java.io.UnsupportedEncodingException;
import java.util.Vector;
import javax.microedition.pim.Contact;
import javax.microedition.pim.Event;
import javax.microedition.pim.PIMItem;
import javax.microedition.pim.ToDo;

// vCard 2.1 and vCalendar 1.0 text: reading an item's text into its fields (the item blobs of the
// store, and serial formats), and writing an item as text.
//
// Conventions both directions keep: a value with a line break or another control character is
// written quoted-printable over its UTF-8 bytes; the parts of a structured value (N, ADR) are
// separated by ';', and a ';' or '\' inside a part has a '\' before it; dates are local
// YYYYMMDD or YYYYMMDDTHHMMSS, taken as the wall-clock time of a Java date in UTC.
final class VText {
    private VText() {
    }

    private static final long DAY = 86400000L;

    // ---- Blobs ----

    // The text of an item blob: a big-endian byte count (the text's bytes and a zero byte), then
    // the text in UTF-8 with every UTF-16 unit on its own.
    static String blobText(byte[] blob) {
        if (blob == null || blob.length < 4) return "";
        int count = PIMImpl.readInt(blob, 0) - 1;
        if (count < 0) count = 0;
        if (count > blob.length - 4) count = blob.length - 4;
        return decodeUtf8(blob, 4, count);
    }

    // UTF-8 whose characters may also come as their UTF-16 units each encoded on its own (three
    // bytes for a surrogate, C0 80 for the character 0); a malformed byte becomes U+FFFD.
    static String decodeUtf8(byte[] b, int offset, int length) {
        StringBuffer out = new StringBuffer(length);
        int end = offset + length;
        for (int i = offset; i < end;) {
            int c = b[i] & 0xff;
            if (c < 0x80) {
                out.append((char) c);
                i++;
            } else if ((c & 0xe0) == 0xc0 && i + 1 < end && (b[i + 1] & 0xc0) == 0x80) {
                out.append((char) (((c & 0x1f) << 6) | (b[i + 1] & 0x3f)));
                i += 2;
            } else if ((c & 0xf0) == 0xe0 && i + 2 < end && (b[i + 1] & 0xc0) == 0x80 && (b[i + 2] & 0xc0) == 0x80) {
                out.append((char) (((c & 0x0f) << 12) | ((b[i + 1] & 0x3f) << 6) | (b[i + 2] & 0x3f)));
                i += 3;
            } else if ((c & 0xf8) == 0xf0 && i + 3 < end && (b[i + 1] & 0xc0) == 0x80 && (b[i + 2] & 0xc0) == 0x80
                    && (b[i + 3] & 0xc0) == 0x80) {
                int cp = ((c & 0x07) << 18) | ((b[i + 1] & 0x3f) << 12) | ((b[i + 2] & 0x3f) << 6) | (b[i + 3] & 0x3f);
                if (cp >= 0x10000 && cp <= 0x10ffff) {
                    cp -= 0x10000;
                    out.append((char) (0xd800 + (cp >> 10)));
                    out.append((char) (0xdc00 + (cp & 0x3ff)));
                } else {
                    out.append('\ufffd');
                }
                i += 4;
            } else {
                out.append('\ufffd');
                i++;
            }
        }
        return out.toString();
    }

    // ---- Reading ----

    // The properties of one line: name, parameters (upper case) and the decoded value.
    private static final class Line {
        String name;
        Vector types = new Vector();
        boolean quotedPrintable;
        String value;
    }

    // The logical lines of a text: folded lines joined, quoted-printable soft breaks joined.
    private static Vector lines(String text) {
        Vector raw = new Vector();
        int at = 0;
        int n = text.length();
        while (at < n) {
            int lf = text.indexOf('\n', at);
            int end = lf < 0 ? n : lf;
            int stop = end > at && text.charAt(end - 1) == '\r' ? end - 1 : end;
            String line = text.substring(at, stop);
            if (line.length() > 0 && (line.charAt(0) == ' ' || line.charAt(0) == '\t') && raw.size() > 0) {
                raw.setElementAt(((String) raw.lastElement()).concat(line.substring(1)), raw.size() - 1);
            } else if (raw.size() > 0 && continuesSoftBreak((String) raw.lastElement())) {
                String previous = (String) raw.lastElement();
                raw.setElementAt(previous.substring(0, previous.length() - 1).concat(line), raw.size() - 1);
            } else {
                raw.addElement(line);
            }
            at = end + 1;
        }
        return raw;
    }

    private static boolean continuesSoftBreak(String line) {
        if (!line.endsWith("=")) return false;
        int colon = line.indexOf(':');
        return colon > 0 && line.substring(0, colon).toUpperCase().indexOf("QUOTED-PRINTABLE") >= 0;
    }

    private static Line parse(String text) {
        int colon = text.indexOf(':');
        if (colon <= 0) return null;
        Line line = new Line();
        String head = text.substring(0, colon);
        String value = text.substring(colon + 1);
        int semi = head.indexOf(';');
        String name = (semi < 0 ? head : head.substring(0, semi)).toUpperCase();
        int dot = name.lastIndexOf('.');
        line.name = dot >= 0 ? name.substring(dot + 1) : name;
        while (semi >= 0) {
            int next = head.indexOf(';', semi + 1);
            String p = (next < 0 ? head.substring(semi + 1) : head.substring(semi + 1, next)).toUpperCase();
            semi = next;
            int eq = p.indexOf('=');
            if (eq < 0) {
                if (p.equals("QUOTED-PRINTABLE")) {
                    line.quotedPrintable = true;
                } else if (p.length() > 0) {
                    line.types.addElement(p);
                }
                continue;
            }
            String key = p.substring(0, eq);
            String v = p.substring(eq + 1);
            if (key.equals("ENCODING")) {
                line.quotedPrintable = v.equals("QUOTED-PRINTABLE");
            } else if (key.equals("TYPE")) {
                for (int start = 0; start <= v.length();) {
                    int comma = v.indexOf(',', start);
                    if (comma < 0) comma = v.length();
                    if (comma > start) line.types.addElement(v.substring(start, comma));
                    start = comma + 1;
                }
            }
        }
        line.value = line.quotedPrintable ? decodeQuotedPrintable(value) : value;
        return line;
    }

    private static String decodeQuotedPrintable(String text) {
        byte[] out = new byte[text.length()];
        int n = 0;
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c == '=' && i + 2 < text.length() + 0 && hex(text.charAt(i + 1)) >= 0 && hex(text.charAt(i + 2)) >= 0) {
                out[n++] = (byte) (hex(text.charAt(i + 1)) * 16 + hex(text.charAt(i + 2)));
                i += 2;
            } else if (c < 0x80) {
                out[n++] = (byte) c;
            } else {
                out[n++] = (byte) '?';
            }
        }
        return decodeUtf8(out, 0, n);
    }

    private static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }

    // The parts of a structured value, unescaped; empty parts are null.
    static String[] parts(String value, int size) {
        String[] out = new String[size];
        StringBuffer part = new StringBuffer();
        int index = 0;
        for (int i = 0; i <= value.length(); i++) {
            char c = i < value.length() ? value.charAt(i) : ';';
            if (c == '\\' && i + 1 < value.length()) {
                part.append(value.charAt(++i));
                continue;
            }
            if (c == ';' || i == value.length()) {
                if (index < size && part.length() > 0) out[index] = part.toString();
                index++;
                part.setLength(0);
                continue;
            }
            part.append(c);
        }
        return out;
    }

    private static int contactAttribute(String type) {
        String[] names = {"X-VORN-ASST", "CAR", "FAX", "HOME", "CELL", "X-VORN-OTHER", "PAGER", "PREF", "MSG", "WORK"};
        for (int i = 0; i < names.length; i++) {
            if (names[i].equals(type)) return 1 << i;
        }
        if (type.equals("OTHER")) return Contact.ATTR_OTHER;
        return 0;
    }

    private static int classOf(String value) {
        String v = value.toUpperCase();
        if (v.equals("PUBLIC")) return Contact.CLASS_PUBLIC;
        if (v.equals("CONFIDENTIAL")) return Contact.CLASS_CONFIDENTIAL;
        return Contact.CLASS_PRIVATE;
    }

    // The text's first item read into `item` (the lines of other components are skipped).
    static void read(String text, PIMItemImpl item) {
        Vector all = lines(text);
        int depth = 0;
        long[] alarm = {Long.MIN_VALUE};
        for (int i = 0; i < all.size(); i++) {
            Line line = parse((String) all.elementAt(i));
            if (line == null) continue;
            if (line.name.equals("BEGIN")) {
                depth++;
                continue;
            }
            if (line.name.equals("END")) {
                depth--;
                continue;
            }
            take(item, line, alarm);
        }
        finish(item, alarm[0]);
    }

    // Every item of a text, of no list.
    static Vector readAll(String text) {
        Vector items = new Vector();
        Vector all = lines(text);
        PIMItemImpl item = null;
        long[] alarm = {Long.MIN_VALUE};
        for (int i = 0; i < all.size(); i++) {
            Line line = parse((String) all.elementAt(i));
            if (line == null) continue;
            String v = line.value.trim().toUpperCase();
            if (line.name.equals("BEGIN")) {
                if (v.equals("VCARD")) item = new ContactImpl(null);
                if (v.equals("VEVENT")) item = new EventImpl(null);
                if (v.equals("VTODO")) item = new ToDoImpl(null);
                alarm[0] = Long.MIN_VALUE;
                continue;
            }
            if (line.name.equals("END")) {
                if (item != null && (v.equals("VCARD") || v.equals("VEVENT") || v.equals("VTODO"))) {
                    finish(item, alarm[0]);
                    items.addElement(item);
                    item = null;
                }
                continue;
            }
            if (item != null) take(item, line, alarm);
        }
        return items;
    }

    private static void finish(PIMItemImpl item, long alarm) {
        if (item.kind != 2 || alarm == Long.MIN_VALUE) return;
        PIMField start = item.find(Event.START);
        if (start != null && start.valueCount > 0) {
            long seconds = (((long[]) start.values)[0] - alarm) / 1000;
            item.take(Event.ALARM, 0, new Integer((int) seconds));
        }
    }

    private static void take(PIMItemImpl item, Line line, long[] alarm) {
        String name = line.name;
        String value = line.value;
        if (name.equals("UID")) {
            item.uid = value;
            item.take(item.kind == 1 ? Contact.UID : Event.UID, 0, value);
            return;
        }
        if (item.kind == 1) {
            int attributes = 0;
            for (int i = 0; i < line.types.size(); i++) attributes |= contactAttribute((String) line.types.elementAt(i));
            if (name.equals("N")) {
                String[] p = parts(value, 5);
                if (anySet(p)) item.take(Contact.NAME, 0, p);
            } else if (name.equals("ADR")) {
                String[] p = parts(value, 7);
                if (anySet(p)) item.take(Contact.ADDR, attributes, p);
            } else if (name.equals("FN")) {
                item.take(Contact.FORMATTED_NAME, 0, value);
            } else if (name.equals("EMAIL")) {
                item.take(Contact.EMAIL, attributes, value);
            } else if (name.equals("ORG")) {
                item.take(Contact.ORG, 0, value);
            } else if (name.equals("TEL")) {
                item.take(Contact.TEL, attributes, value);
            } else if (name.equals("TITLE")) {
                item.take(Contact.TITLE, 0, value);
            } else if (name.equals("NOTE")) {
                item.take(Contact.NOTE, 0, value);
            } else if (name.equals("URL")) {
                item.take(Contact.URL, 0, value);
            } else if (name.equals("BDAY")) {
                long d = parseDate(value);
                if (d != Long.MIN_VALUE) item.take(Contact.BIRTHDAY, 0, new Long(d));
            } else if (name.equals("PHOTO")) {
                byte[] text = new byte[value.length()];
                for (int i = 0; i < text.length; i++) text[i] = (byte) value.charAt(i);
                if (text.length > 0) item.take(Contact.PHOTO, 0, text);
            }
            return;
        }
        if (name.equals("SUMMARY")) {
            item.take(Event.SUMMARY, 0, value);
        } else if (name.equals("DESCRIPTION")) {
            item.take(Event.NOTE, 0, value);
        } else if (name.equals("CLASS")) {
            item.take(item.kind == 2 ? Event.CLASS : ToDo.CLASS, 0, new Integer(classOf(value)));
        } else if (item.kind == 2) {
            long d = parseDate(value);
            if (name.equals("LOCATION")) {
                item.take(Event.LOCATION, 0, value);
            } else if (name.equals("DTSTART") && d != Long.MIN_VALUE) {
                item.take(Event.START, 0, new Long(d));
            } else if (name.equals("DTEND") && d != Long.MIN_VALUE) {
                item.take(Event.END, 0, new Long(d));
            } else if (name.equals("DALARM") && d != Long.MIN_VALUE) {
                alarm[0] = d;
            }
        } else {
            long d = parseDate(value);
            if (name.equals("STATUS")) {
                item.take(ToDo.COMPLETED, 0, new Boolean(value.trim().toUpperCase().equals("COMPLETED")));
            } else if (name.equals("DUE") && d != Long.MIN_VALUE) {
                item.take(ToDo.DUE, 0, new Long(d));
            } else if (name.equals("COMPLETED") && d != Long.MIN_VALUE) {
                item.take(ToDo.COMPLETION_DATE, 0, new Long(d));
            } else if (name.equals("PRIORITY")) {
                try {
                    item.take(ToDo.PRIORITY, 0, new Integer(Integer.parseInt(value.trim())));
                } catch (NumberFormatException e) {
                    // not a priority
                }
            }
        }
    }

    private static boolean anySet(String[] parts) {
        for (int i = 0; i < parts.length; i++) {
            if (parts[i] != null) return true;
        }
        return false;
    }

    // ---- Dates ----

    // Days since 1970-01-01 of a civil date.
    static long daysFromCivil(long y, int m, int d) {
        y -= m <= 2 ? 1 : 0;
        long era = (y >= 0 ? y : y - 399) / 400;
        long yoe = y - era * 400;
        long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe - 719468;
    }

    // YYYYMMDD or YYYYMMDDTHHMMSS (a trailing Z allowed): the Java date of that wall-clock time in
    // UTC, or Long.MIN_VALUE.
    static long parseDate(String text) {
        String t = text.trim();
        if (t.endsWith("Z")) t = t.substring(0, t.length() - 1);
        if (t.length() != 8 && t.length() != 15) return Long.MIN_VALUE;
        int[] v = new int[6];
        int[][] spans = {{0, 4}, {4, 6}, {6, 8}, {9, 11}, {11, 13}, {13, 15}};
        int fields = t.length() == 8 ? 3 : 6;
        if (fields == 6 && t.charAt(8) != 'T') return Long.MIN_VALUE;
        for (int f = 0; f < fields; f++) {
            int n = 0;
            for (int i = spans[f][0]; i < spans[f][1]; i++) {
                char c = t.charAt(i);
                if (c < '0' || c > '9') return Long.MIN_VALUE;
                n = n * 10 + (c - '0');
            }
            v[f] = n;
        }
        if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 59) return Long.MIN_VALUE;
        return daysFromCivil(v[0], v[1], v[2]) * DAY + ((v[3] * 60L + v[4]) * 60 + v[5]) * 1000;
    }

    private static void two(StringBuffer b, int v) {
        b.append((char) ('0' + v / 10)).append((char) ('0' + v % 10));
    }

    static String dateText(long millis, boolean withTime) {
        long days = millis >= 0 ? millis / DAY : -((-millis + DAY - 1) / DAY);
        long ofDay = millis - days * DAY;
        long z = days + 719468;
        long era = (z >= 0 ? z : z - 146096) / 146097;
        long doe = z - era * 146097;
        long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        long mp = (5 * doy + 2) / 153;
        int d = (int) (doy - (153 * mp + 2) / 5 + 1);
        int m = (int) (mp < 10 ? mp + 3 : mp - 9);
        long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
        StringBuffer b = new StringBuffer();
        String year = String.valueOf(y);
        for (int i = year.length(); i < 4; i++) b.append('0');
        b.append(year);
        two(b, m);
        two(b, d);
        if (withTime) {
            long s = ofDay / 1000;
            b.append('T');
            two(b, (int) (s / 3600));
            two(b, (int) (s / 60 % 60));
            two(b, (int) (s % 60));
        }
        return b.toString();
    }

    // ---- Writing ----

    private static boolean breaksLines(String value) {
        for (int i = 0; i < value.length(); i++) {
            char c = value.charAt(i);
            if ((c < 0x20 && c != '\t') || c == 0x7f) return true;
        }
        return false;
    }

    private static final String HEX = "0123456789ABCDEF";

    private static String encodeQuotedPrintable(String value) {
        byte[] bytes;
        try {
            bytes = value.getBytes("UTF-8");
        } catch (UnsupportedEncodingException e) {
            bytes = value.getBytes();
        }
        StringBuffer out = new StringBuffer();
        int column = 0;
        for (int i = 0; i < bytes.length; i++) {
            int b = bytes[i];
            if ((b >= 33 && b <= 60) || (b >= 62 && b <= 126) || ((b == 32 || b == 9) && column < 64)) {
                out.append((char) b);
                column++;
            } else {
                out.append('=').append(HEX.charAt((b >> 4) & 15)).append(HEX.charAt(b & 15));
                column += 3;
            }
            if (column >= 65) {
                out.append("=\r\n");
                column = 0;
            }
        }
        return out.toString();
    }

    private static void line(StringBuffer out, String name, String parameters, String value) {
        if (value == null || value.length() == 0) return;
        out.append(name);
        if (parameters != null) out.append(parameters);
        if (breaksLines(value)) {
            out.append(";ENCODING=QUOTED-PRINTABLE:").append(encodeQuotedPrintable(value));
        } else {
            out.append(':').append(value);
        }
        out.append("\r\n");
    }

    private static String escapedParts(String[] parts) {
        StringBuffer b = new StringBuffer();
        for (int i = 0; i < parts.length; i++) {
            if (i > 0) b.append(';');
            String p = parts[i];
            for (int k = 0; p != null && k < p.length(); k++) {
                char c = p.charAt(k);
                if (c == ';' || c == '\\') b.append('\\');
                b.append(c);
            }
        }
        return b.toString();
    }

    private static String contactParameters(int attributes) {
        String[] names = {"X-VORN-ASST", "CAR", "FAX", "HOME", "CELL", "X-VORN-OTHER", "PAGER", "PREF", "MSG", "WORK"};
        StringBuffer b = new StringBuffer();
        for (int i = 0; i < names.length; i++) {
            if ((attributes & (1 << i)) != 0) b.append(';').append(names[i]);
        }
        return b.length() > 0 ? b.toString() : null;
    }

    private static String className(int value) {
        return value == Contact.CLASS_PUBLIC ? "PUBLIC" : value == Contact.CLASS_CONFIDENTIAL ? "CONFIDENTIAL" : "PRIVATE";
    }

    static String write(PIMItemImpl item) {
        StringBuffer out = new StringBuffer();
        if (item.kind == 1) {
            out.append("BEGIN:VCARD\r\nVERSION:2.1\r\n");
            int[] order = {Contact.ADDR, Contact.NAME, Contact.FORMATTED_NAME, Contact.EMAIL, Contact.ORG, Contact.TEL,
                Contact.TITLE, Contact.BIRTHDAY, Contact.NOTE, Contact.URL, Contact.UID, Contact.PHOTO};
            String[] names = {"ADR", "N", "FN", "EMAIL", "ORG", "TEL", "TITLE", "BDAY", "NOTE", "URL", "UID", "PHOTO"};
            for (int k = 0; k < order.length; k++) {
                PIMField f = item.find(order[k]);
                for (int v = 0; f != null && v < f.valueCount; v++) {
                    String params = contactParameters(f.attributes[v]);
                    switch (f.dataType) {
                        case PIMItem.STRING_ARRAY:
                            line(out, names[k], params, escapedParts((String[]) f.getObject(v)));
                            break;
                        case PIMItem.DATE:
                            line(out, names[k], null, dateText(((long[]) f.values)[v], false));
                            break;
                        case PIMItem.BINARY: {
                            byte[] text = (byte[]) f.getObject(v);
                            char[] chars = new char[text.length];
                            for (int i = 0; i < text.length; i++) chars[i] = (char) (text[i] & 0xff);
                            line(out, names[k], ";ENCODING=BASE64", new String(chars));
                            break;
                        }
                        default:
                            line(out, names[k], params, (String) f.getObject(v));
                            break;
                    }
                }
            }
            out.append("END:VCARD\r\n");
            return out.toString();
        }
        String component = item.kind == 2 ? "VEVENT" : "VTODO";
        out.append("BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:").append(component).append("\r\n");
        for (int k = 0; k < item.fields.length; k++) {
            PIMField f = item.fields[k];
            if (f.valueCount == 0) continue;
            String name = calendarName(item.kind, f.field);
            if (name == null) continue;
            switch (f.dataType) {
                case PIMItem.STRING:
                    line(out, name, null, (String) f.getObject(0));
                    break;
                case PIMItem.DATE:
                    line(out, name, null, dateText(((long[]) f.values)[0], true));
                    break;
                case PIMItem.BOOLEAN:
                    line(out, name, null, ((boolean[]) f.values)[0] ? "COMPLETED" : "UNCOMPLETED");
                    break;
                default: {
                    int value = ((int[]) f.values)[0];
                    if (name.equals("CLASS")) {
                        line(out, name, null, className(value));
                    } else if (name.equals("DALARM")) {
                        PIMField start = item.find(Event.START);
                        if (start != null && start.valueCount > 0) {
                            line(out, name, null, dateText(((long[]) start.values)[0] - value * 1000L, true));
                        }
                    } else {
                        line(out, name, null, String.valueOf(value));
                    }
                    break;
                }
            }
        }
        out.append("END:").append(component).append("\r\nEND:VCALENDAR\r\n");
        return out.toString();
    }

    private static String calendarName(int kind, int field) {
        if (kind == 2) {
            switch (field) {
                case Event.SUMMARY: return "SUMMARY";
                case Event.UID: return "UID";
                case Event.LOCATION: return "LOCATION";
                case Event.NOTE: return "DESCRIPTION";
                case Event.CLASS: return "CLASS";
                case Event.START: return "DTSTART";
                case Event.END: return "DTEND";
                case Event.ALARM: return "DALARM";
                default: return null;
            }
        }
        switch (field) {
            case ToDo.SUMMARY: return "SUMMARY";
            case ToDo.UID: return "UID";
            case ToDo.COMPLETED: return "STATUS";
            case ToDo.NOTE: return "DESCRIPTION";
            case ToDo.CLASS: return "CLASS";
            case ToDo.DUE: return "DUE";
            case ToDo.PRIORITY: return "PRIORITY";
            case ToDo.COMPLETION_DATE: return "COMPLETED";
            default: return null;
        }
    }
}
