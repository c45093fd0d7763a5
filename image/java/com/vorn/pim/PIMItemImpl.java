package com.vorn.pim;

import javax.microedition.pim.FieldEmptyException;
import javax.microedition.pim.FieldFullException;
import javax.microedition.pim.PIM;
import javax.microedition.pim.PIMException;
import javax.microedition.pim.PIMItem;
import javax.microedition.pim.PIMList;
import javax.microedition.pim.UnsupportedFieldException;

// An item of a list (or of no list, when read from a serial format): its fields in Java objects.
// The natives read the UID, the fields and the list, and write the revision.
public abstract class PIMItemImpl implements PIMItem {
    int spare;
    long version;
    String uid;
    String[] categories = new String[0];
    int kind;
    int spare2;
    PIMField[] fields = new PIMField[0];
    byte modified;
    int spare3;
    PIMListImpl list;

    PIMItemImpl(PIMListImpl list, int kind) {
        this.list = list;
        this.kind = kind;
    }

    public String toString() {
        return new StringBuffer("PIMItemImpl(UID=").append(uid).append(')').toString();
    }

    public PIMList getPIMList() {
        return list;
    }

    public void commit() throws PIMException {
        if (list == null) throw new PIMException(null, PIMException.GENERAL_ERROR);
        list.checkOpen();
        if (list.mode == PIM.READ_ONLY) throw new SecurityException();
        loadCategories();
        uid = commit0();
        modified = 0;
    }

    private native String commit0();

    private native byte[] loadCategories();

    private native int maxCategories0();

    public boolean isModified() {
        return modified != 0;
    }

    public int[] getFields() {
        int n = 0;
        for (int i = 0; i < fields.length; i++) {
            if (fields[i].valueCount > 0) n++;
        }
        int[] out = new int[n];
        n = 0;
        for (int i = 0; i < fields.length; i++) {
            if (fields[i].valueCount > 0) out[n++] = fields[i].field;
        }
        return out;
    }

    // ---- Field access ----

    int dataTypeOf(int field) {
        return PIMListImpl.dataTypeOf(kind, field);
    }

    private void checkType(int field, int dataType) {
        int type = dataTypeOf(field);
        if (type < 0) throw new IllegalArgumentException();
        if (list != null && !list.isSupportedField(field)) throw new UnsupportedFieldException(null, field);
        if (type != dataType) throw new IllegalArgumentException();
    }

    PIMField find(int field) {
        for (int i = 0; i < fields.length; i++) {
            if (fields[i].field == field) return fields[i];
        }
        return null;
    }

    private PIMField existing(int field, int dataType, int index) {
        checkType(field, dataType);
        PIMField f = find(field);
        if (f == null || f.valueCount == 0) throw new IndexOutOfBoundsException();
        if (index < 0 || index >= f.valueCount) throw new IndexOutOfBoundsException();
        return f;
    }

    // A new value slot of the field (made when missing); its index.
    private int addSlot(int field, int dataType, int attributes, PIMField[] out) {
        checkType(field, dataType);
        PIMField f = find(field);
        if (f == null) {
            f = new PIMField(field, dataType);
            PIMField[] larger = new PIMField[fields.length + 1];
            System.arraycopy(fields, 0, larger, 0, fields.length);
            larger[fields.length] = f;
            fields = larger;
        }
        int max = list != null ? list.maxValues(field) : -1;
        if (max >= 0 && f.valueCount >= max) throw new FieldFullException(null, field);
        int index = f.grow();
        f.attributes[index] = attributesFor(field, attributes);
        out[0] = f;
        modified = 1;
        return index;
    }

    private int attributesFor(int field, int attributes) {
        if (list == null) return attributes;
        int[] supported = list.attributesOf(field);
        int kept = 0;
        for (int i = 0; i < supported.length; i++) kept |= attributes & supported[i];
        return kept;
    }

    private PIMField changed(int field, int dataType, int index, int attributes) {
        PIMField f = existing(field, dataType, index);
        f.attributes[index] = attributesFor(field, attributes);
        modified = 1;
        return f;
    }

    public byte[] getBinary(int field, int index) {
        PIMField f = existing(field, BINARY, index);
        byte[] text = (byte[]) f.getObject(index);
        byte[] data = Base64.decode(text);
        return data != null ? data : new byte[0];
    }

    private static byte[] binaryText(byte[] value, int offset, int length) {
        if (value == null) throw new NullPointerException();
        if (length <= 0 || offset < 0 || offset >= value.length) throw new IllegalArgumentException();
        if (length > value.length - offset) length = value.length - offset;
        return Base64.encode(value, offset, length);
    }

    public void addBinary(int field, int attributes, byte[] value, int offset, int length) {
        byte[] text = binaryText(value, offset, length);
        PIMField[] f = new PIMField[1];
        int i = addSlot(field, BINARY, attributes, f);
        f[0].setObject(i, text);
    }

    public void setBinary(int field, int index, int attributes, byte[] value, int offset, int length) {
        byte[] text = binaryText(value, offset, length);
        changed(field, BINARY, index, attributes).setObject(index, text);
    }

    // The Base64 text of a binary value as read from a serial format.
    void addBinaryText(int field, int attributes, byte[] text) {
        PIMField[] f = new PIMField[1];
        int i = addSlot(field, BINARY, attributes, f);
        f[0].setObject(i, text);
    }

    public long getDate(int field, int index) {
        return ((long[]) existing(field, DATE, index).values)[index];
    }

    public void addDate(int field, int attributes, long value) {
        PIMField[] f = new PIMField[1];
        int i = addSlot(field, DATE, attributes, f);
        ((long[]) f[0].values)[i] = value;
    }

    public void setDate(int field, int index, int attributes, long value) {
        ((long[]) changed(field, DATE, index, attributes).values)[index] = value;
    }

    public int getInt(int field, int index) {
        return ((int[]) existing(field, INT, index).values)[index];
    }

    void checkInt(int field, int value) {
    }

    public void addInt(int field, int attributes, int value) {
        checkType(field, INT);
        checkInt(field, value);
        PIMField[] f = new PIMField[1];
        int i = addSlot(field, INT, attributes, f);
        ((int[]) f[0].values)[i] = value;
    }

    public void setInt(int field, int index, int attributes, int value) {
        checkType(field, INT);
        checkInt(field, value);
        ((int[]) changed(field, INT, index, attributes).values)[index] = value;
    }

    public String getString(int field, int index) {
        return (String) existing(field, STRING, index).getObject(index);
    }

    public void addString(int field, int attributes, String value) {
        if (value == null) throw new NullPointerException();
        PIMField[] f = new PIMField[1];
        int i = addSlot(field, STRING, attributes, f);
        f[0].setObject(i, value);
    }

    public void setString(int field, int index, int attributes, String value) {
        if (value == null) throw new NullPointerException();
        changed(field, STRING, index, attributes).setObject(index, value);
    }

    public boolean getBoolean(int field, int index) {
        return ((boolean[]) existing(field, BOOLEAN, index).values)[index];
    }

    public void addBoolean(int field, int attributes, boolean value) {
        PIMField[] f = new PIMField[1];
        int i = addSlot(field, BOOLEAN, attributes, f);
        ((boolean[]) f[0].values)[i] = value;
    }

    public void setBoolean(int field, int index, int attributes, boolean value) {
        ((boolean[]) changed(field, BOOLEAN, index, attributes).values)[index] = value;
    }

    public String[] getStringArray(int field, int index) {
        String[] v = (String[]) existing(field, STRING_ARRAY, index).getObject(index);
        String[] copy = new String[v.length];
        System.arraycopy(v, 0, copy, 0, v.length);
        return copy;
    }

    private String[] checkedArray(int field, String[] value) {
        if (value == null) throw new NullPointerException();
        checkType(field, STRING_ARRAY);
        int size = PIMListImpl.arraySizeOf(field);
        if (value.length != size) throw new IllegalArgumentException();
        boolean any = false;
        String[] copy = new String[size];
        for (int i = 0; i < size; i++) {
            copy[i] = value[i];
            if (value[i] != null) {
                if (list != null && !list.isSupportedArrayElement(field, i)) {
                    copy[i] = null;
                } else {
                    any = true;
                }
            }
        }
        if (!any) throw new IllegalArgumentException();
        return copy;
    }

    public void addStringArray(int field, int attributes, String[] value) {
        String[] copy = checkedArray(field, value);
        PIMField[] f = new PIMField[1];
        int i = addSlot(field, STRING_ARRAY, attributes, f);
        f[0].setObject(i, copy);
    }

    public void setStringArray(int field, int index, int attributes, String[] value) {
        String[] copy = checkedArray(field, value);
        changed(field, STRING_ARRAY, index, attributes).setObject(index, copy);
    }

    public int countValues(int field) {
        if (dataTypeOf(field) < 0) throw new IllegalArgumentException();
        if (list != null && !list.isSupportedField(field)) throw new UnsupportedFieldException(null, field);
        PIMField f = find(field);
        return f == null ? 0 : f.valueCount;
    }

    public void removeValue(int field, int index) {
        if (dataTypeOf(field) < 0) throw new IllegalArgumentException();
        if (list != null && !list.isSupportedField(field)) throw new UnsupportedFieldException(null, field);
        PIMField f = find(field);
        if (f == null || index < 0 || index >= f.valueCount) throw new IndexOutOfBoundsException();
        f.remove(index);
        modified = 1;
    }

    public int getAttributes(int field, int index) {
        if (dataTypeOf(field) < 0) throw new IllegalArgumentException();
        if (list != null && !list.isSupportedField(field)) throw new UnsupportedFieldException(null, field);
        PIMField f = find(field);
        if (f == null || index < 0 || index >= f.valueCount) throw new IndexOutOfBoundsException();
        return f.attributes[index];
    }

    // ---- Categories: the store keeps none ----

    public void addToCategory(String category) throws PIMException {
        if (category == null) throw new NullPointerException();
        throw new PIMException(null, PIMException.GENERAL_ERROR);
    }

    public void removeFromCategory(String category) {
        if (category == null) throw new NullPointerException();
    }

    public String[] getCategories() {
        return new String[0];
    }

    public int maxCategories() {
        return maxCategories0();
    }

    // ---- Field values as read (no list checks) ----

    void take(int field, int attributes, Object value) {
        int type = dataTypeOf(field);
        if (type < 0) return;
        PIMField f = find(field);
        if (f == null) {
            f = new PIMField(field, type);
            PIMField[] larger = new PIMField[fields.length + 1];
            System.arraycopy(fields, 0, larger, 0, fields.length);
            larger[fields.length] = f;
            fields = larger;
        }
        int i = f.grow();
        f.attributes[i] = attributes;
        switch (type) {
            case DATE:
                ((long[]) f.values)[i] = ((Long) value).longValue();
                break;
            case INT:
                ((int[]) f.values)[i] = ((Integer) value).intValue();
                break;
            case BOOLEAN:
                ((boolean[]) f.values)[i] = ((Boolean) value).booleanValue();
                break;
            default:
                f.setObject(i, value);
                break;
        }
    }

    // Copies the fields of another item that this item's list supports.
    void copyFrom(PIMItemImpl other) {
        for (int i = 0; i < other.fields.length; i++) {
            PIMField f = other.fields[i];
            if (list != null && !list.isSupportedField(f.field)) continue;
            int max = list != null ? list.maxValues(f.field) : -1;
            for (int v = 0; v < f.valueCount && (max < 0 || v < max); v++) {
                Object value;
                switch (f.dataType) {
                    case DATE:
                        value = new Long(((long[]) f.values)[v]);
                        break;
                    case INT:
                        value = new Integer(((int[]) f.values)[v]);
                        break;
                    case BOOLEAN:
                        value = new Boolean(((boolean[]) f.values)[v]);
                        break;
                    default:
                        value = f.getObject(v);
                        break;
                }
                take(f.field, attributesFor(f.field, f.attributes[v]), value);
            }
        }
        modified = 1;
    }
}
