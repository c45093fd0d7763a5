package com.vorn.pim;

// The labels of fields, attributes and array elements.
final class Labels {
    private Labels() {
    }

    private static final String[] CONTACT = {"Address", "Birthday", "Class", "E-mail", "Formatted address",
        "Formatted name", "Name", "Nickname", "Note", "Organisation", "Photo", "Photo URL", "Public key",
        "Public key string", "Revision", "Telephone", "Title", "UID", "URL"};
    private static final String[] EVENT = {"Alarm", "Class", "End", "Location", "Note", "Revision", "Start",
        "Summary", "UID"};
    private static final String[] TODO = {"Class", "Completed", "Completion date", "Due", "Note", "Priority",
        "Revision", "Summary", "UID"};
    private static final String[] ATTRIBUTES = {"Assistant", "Car", "Fax", "Home", "Mobile", "Other", "Pager",
        "Preferred", "SMS", "Work"};
    private static final String[] ADDRESS = {"PO box", "Extra", "Street", "Locality", "Region", "Postal code",
        "Country"};
    private static final String[] NAME = {"Family name", "Given name", "Other name", "Prefix", "Suffix"};

    static String field(int type, int field) {
        String[] t = type == 1 ? CONTACT : type == 2 ? EVENT : TODO;
        int i = field - 100;
        return i < 0 || i >= t.length ? null : t[i];
    }

    static String attribute(int type, int attribute) {
        if (attribute == 0) return "None";
        if (type != 1) return null;
        for (int i = 0; i < ATTRIBUTES.length; i++) {
            if (attribute == 1 << i) return ATTRIBUTES[i];
        }
        return null;
    }

    static String element(int field, int element) {
        String[] t = field == 100 ? ADDRESS : NAME;
        return element < 0 || element >= t.length ? null : t[element];
    }
}
