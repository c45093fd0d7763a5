package com.vorn.pim;

import javax.microedition.pim.PIMItem;

// Matching items for PIMList.items(PIMItem) and items(String).
final class Match {
    private Match() {
    }

    private static boolean containsIgnoreCase(String text, String part) {
        if (text == null) return false;
        return text.toLowerCase().indexOf(part.toLowerCase()) >= 0;
    }

    static boolean containsText(PIMItemImpl item, String value) {
        for (int i = 0; i < item.fields.length; i++) {
            PIMField f = item.fields[i];
            for (int v = 0; v < f.valueCount; v++) {
                if (f.dataType == PIMItem.STRING && containsIgnoreCase((String) f.getObject(v), value)) return true;
                if (f.dataType == PIMItem.STRING_ARRAY) {
                    String[] parts = (String[]) f.getObject(v);
                    for (int k = 0; parts != null && k < parts.length; k++) {
                        if (containsIgnoreCase(parts[k], value)) return true;
                    }
                }
            }
        }
        return false;
    }

    // Every value of the pattern has a matching value in the item.
    static boolean matches(PIMItemImpl item, PIMItemImpl pattern) {
        for (int i = 0; i < pattern.fields.length; i++) {
            PIMField p = pattern.fields[i];
            PIMField f = item.find(p.field);
            for (int v = 0; v < p.valueCount; v++) {
                if (f == null || !anyMatch(f, p, v)) return false;
            }
        }
        return true;
    }

    private static boolean anyMatch(PIMField f, PIMField p, int v) {
        for (int k = 0; k < f.valueCount; k++) {
            switch (p.dataType) {
                case PIMItem.STRING:
                    if (containsIgnoreCase((String) f.getObject(k), (String) p.getObject(v))) return true;
                    break;
                case PIMItem.STRING_ARRAY: {
                    String[] want = (String[]) p.getObject(v);
                    String[] have = (String[]) f.getObject(k);
                    boolean all = true;
                    for (int e = 0; want != null && e < want.length; e++) {
                        if (want[e] != null && (have == null || e >= have.length || !containsIgnoreCase(have[e], want[e]))) {
                            all = false;
                        }
                    }
                    if (all) return true;
                    break;
                }
                case PIMItem.DATE:
                    if (((long[]) f.values)[k] == ((long[]) p.values)[v]) return true;
                    break;
                case PIMItem.INT:
                    if (((int[]) f.values)[k] == ((int[]) p.values)[v]) return true;
                    break;
                case PIMItem.BOOLEAN:
                    if (((boolean[]) f.values)[k] == ((boolean[]) p.values)[v]) return true;
                    break;
                default:
                    return true;
            }
        }
        return false;
    }
}
