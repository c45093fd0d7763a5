package com.vorn.pim;

import javax.microedition.pim.PIMItem;

// One field of an item with its values. The natives read the field id, the value count, the
// attribute masks and the values array (String[], long[], int[], boolean[], String[][] or byte[][]
// by the field's data type; a binary value holds its Base64 text).
final class PIMField {
    int field;
    int dataType;
    int spare;
    int valueCount;
    int[] attributes;
    Object values;

    PIMField(int field, int dataType) {
        this.field = field;
        this.dataType = dataType;
        attributes = new int[1];
        values = newArray(dataType, 1);
    }

    private static Object newArray(int dataType, int n) {
        switch (dataType) {
            case PIMItem.DATE:
                return new long[n];
            case PIMItem.INT:
                return new int[n];
            case PIMItem.BOOLEAN:
                return new boolean[n];
            case PIMItem.STRING_ARRAY:
                return new String[n][];
            case PIMItem.BINARY:
                return new byte[n][];
            default:
                return new String[n];
        }
    }

    // Room for one more value; its index.
    int grow() {
        if (valueCount == attributes.length) {
            int n = valueCount * 2 + 1;
            int[] a = new int[n];
            System.arraycopy(attributes, 0, a, 0, valueCount);
            attributes = a;
            Object v = newArray(dataType, n);
            System.arraycopy(values, 0, v, 0, valueCount);
            values = v;
        }
        return valueCount++;
    }

    void remove(int index) {
        System.arraycopy(attributes, index + 1, attributes, index, valueCount - index - 1);
        System.arraycopy(values, index + 1, values, index, valueCount - index - 1);
        valueCount--;
        Object v = newArray(dataType, 1);
        System.arraycopy(v, 0, values, valueCount, 1);  // the dropped slot forgets its value
    }

    void setObject(int index, Object value) {
        switch (dataType) {
            case PIMItem.STRING_ARRAY:
                ((String[][]) values)[index] = (String[]) value;
                return;
            case PIMItem.BINARY:
                ((byte[][]) values)[index] = (byte[]) value;
                return;
            case PIMItem.STRING:
                ((String[]) values)[index] = (String) value;
                return;
            default:
                throw new IllegalArgumentException();
        }
    }

    Object getObject(int index) {
        switch (dataType) {
            case PIMItem.STRING_ARRAY:
                return ((String[][]) values)[index];
            case PIMItem.BINARY:
                return ((byte[][]) values)[index];
            default:
                return ((String[]) values)[index];
        }
    }
}
