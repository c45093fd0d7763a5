package com.vorn.media;

import javax.microedition.media.control.MetaDataControl;

// What the content's tags say: the keys that have a value, and their values.
final class MetaDataControlImpl implements MetaDataControl {
    private final String[] keys;
    private final String[] values;

    // The tags' values by key (null for a key the tags do not give); null when they give none.
    static MetaDataControlImpl of(String[] allKeys, String[] allValues) {
        int n = 0;
        for (int i = 0; i < allValues.length; i++) {
            if (allValues[i] != null) {
                n++;
            }
        }
        if (n == 0) {
            return null;
        }
        String[] keys = new String[n];
        String[] values = new String[n];
        for (int i = 0, k = 0; i < allValues.length; i++) {
            if (allValues[i] != null) {
                keys[k] = allKeys[i];
                values[k++] = allValues[i];
            }
        }
        return new MetaDataControlImpl(keys, values);
    }

    private MetaDataControlImpl(String[] keys, String[] values) {
        this.keys = keys;
        this.values = values;
    }

    public String[] getKeys() {
        String[] copy = new String[keys.length];
        System.arraycopy(keys, 0, copy, 0, keys.length);
        return copy;
    }

    public String getKeyValue(String key) {
        if (key == null) {
            throw new IllegalArgumentException("null key");
        }
        for (int i = 0; i < keys.length; i++) {
            if (keys[i].equals(key)) {
                return values[i];
            }
        }
        throw new IllegalArgumentException("no such key: ".concat(key));
    }
}
