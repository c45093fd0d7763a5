package com.vorn.pim;

import com.vorn.kernel.Finalizable;
import com.vorn.kernel.NativeEvent;
import java.util.Enumeration;
import java.util.Vector;
import javax.microedition.pim.Contact;
import javax.microedition.pim.PIM;
import javax.microedition.pim.PIMException;
import javax.microedition.pim.PIMItem;
import javax.microedition.pim.PIMList;
import javax.microedition.pim.UnsupportedFieldException;

// A list of the store, open from its open() until close() (or until it is collected). The natives
// read and write the fields up to the type; the tables after it are this side's copy of what the
// list supports.
public abstract class PIMListImpl implements PIMList, Finalizable {
    String name;
    int spare;
    int handle;
    byte open;
    int useCount;
    int mode;
    int type;
    int[] fields;
    int[] valueCounts;
    int[][] attributes;
    int[][] elements;

    PIMListImpl(int type, int mode, String name) {
        this.type = type;
        this.mode = mode;
        this.name = name;
    }

    // Opens the list, waiting while another thread holds it open in the same mode, and reads what
    // it supports.
    void open() throws PIMException {
        String opened = null;
        while (NativeEvent.asyncNativeStep()) opened = openPIMList();
        name = opened;
        useCount = 1;
        fields = getSupportedFields0();
        if (fields == null) fields = new int[0];
        valueCounts = new int[fields.length];
        attributes = new int[fields.length][];
        elements = new int[fields.length][];
        for (int i = 0; i < fields.length; i++) {
            valueCounts[i] = maxValues0(fields[i]);
            attributes[i] = getSupportedAttributes0(fields[i]);
            if (attributes[i] == null) attributes[i] = new int[0];
            elements[i] = new int[0];
            if (type == PIM.CONTACT_LIST && dataTypeOf(type, fields[i]) == PIMItem.STRING_ARRAY) {
                int[] e = getSupportedArrayElements0(fields[i]);
                if (e != null) elements[i] = e;
            }
        }
    }

    private native String openPIMList();

    private native int[] getSupportedFields0();

    private native int maxValues0(int field);

    private native int[] getSupportedAttributes0(int field);

    private native int[] getSupportedArrayElements0(int field);

    private native int close0();

    private native int addCategory0(String category);

    private native int deleteCategory0(String category, boolean deleteUnassigned);

    private native int renameCategory0(String from, String to);

    private native int maxCategories0();

    private native byte[] getCategories0();

    public native void finalize();

    void checkOpen() throws PIMException {
        if (open == 0) throw new PIMException(null, PIMException.LIST_CLOSED);
    }

    private void checkReadable() throws PIMException {
        checkOpen();
        if (mode == PIM.WRITE_ONLY) throw new SecurityException();
    }

    public String getName() {
        return name;
    }

    public void close() throws PIMException {
        checkOpen();
        useCount = 0;
        close0();
    }

    // A new item of this list's kind (no list when `list` is null).
    abstract PIMItemImpl newItem(PIMListImpl list);

    public Enumeration items() throws PIMException {
        checkReadable();
        return new PIMItemEnumeration(this);
    }

    public Enumeration items(PIMItem matchingItem) throws PIMException {
        if (matchingItem == null) throw new NullPointerException();
        if (!(matchingItem instanceof PIMItemImpl) || ((PIMItemImpl) matchingItem).kind != type) {
            throw new IllegalArgumentException();
        }
        checkReadable();
        Vector out = new Vector();
        for (Enumeration e = new PIMItemEnumeration(this); e.hasMoreElements();) {
            PIMItemImpl item = (PIMItemImpl) e.nextElement();
            if (Match.matches(item, (PIMItemImpl) matchingItem)) out.addElement(item);
        }
        return out.elements();
    }

    public Enumeration items(String matchingValue) throws PIMException {
        if (matchingValue == null) throw new NullPointerException();
        checkReadable();
        Vector out = new Vector();
        for (Enumeration e = new PIMItemEnumeration(this); e.hasMoreElements();) {
            PIMItemImpl item = (PIMItemImpl) e.nextElement();
            if (Match.containsText(item, matchingValue)) out.addElement(item);
        }
        return out.elements();
    }

    public Enumeration itemsByCategory(String category) throws PIMException {
        checkReadable();
        // No item has a category: UNCATEGORIZED (null) names them all.
        if (category == null) return new PIMItemEnumeration(this);
        return new Vector().elements();
    }

    public String[] getCategories() throws PIMException {
        checkOpen();
        return PIMImpl.names(getCategories0());
    }

    public boolean isCategory(String category) throws PIMException {
        if (category == null) throw new NullPointerException();
        checkOpen();
        return false;
    }

    public void addCategory(String category) throws PIMException {
        if (category == null) throw new NullPointerException();
        checkOpen();
        addCategory0(category);
    }

    public void deleteCategory(String category, boolean deleteUnassignedItems) throws PIMException {
        if (category == null) throw new NullPointerException();
        checkOpen();
        deleteCategory0(category, deleteUnassignedItems);
    }

    public void renameCategory(String currentCategory, String newCategory) throws PIMException {
        if (currentCategory == null || newCategory == null) throw new NullPointerException();
        checkOpen();
        renameCategory0(currentCategory, newCategory);
    }

    public int maxCategories() {
        return maxCategories0();
    }

    int indexOf(int field) {
        for (int i = 0; fields != null && i < fields.length; i++) {
            if (fields[i] == field) return i;
        }
        return -1;
    }

    private int checkedIndex(int field) {
        if (dataTypeOf(type, field) < 0) throw new IllegalArgumentException();
        int i = indexOf(field);
        if (i < 0) throw new UnsupportedFieldException(null, field);
        return i;
    }

    public boolean isSupportedField(int field) {
        return indexOf(field) >= 0;
    }

    public int[] getSupportedFields() {
        int[] copy = new int[fields.length];
        System.arraycopy(fields, 0, copy, 0, fields.length);
        return copy;
    }

    int[] attributesOf(int field) {
        int i = indexOf(field);
        return i < 0 ? new int[0] : attributes[i];
    }

    public boolean isSupportedAttribute(int field, int attribute) {
        int i = indexOf(field);
        if (i < 0) return false;
        if (attribute == PIMItem.ATTR_NONE) return true;
        for (int k = 0; k < attributes[i].length; k++) {
            if (attributes[i][k] == attribute) return true;
        }
        return false;
    }

    public int[] getSupportedAttributes(int field) {
        int[] a = attributes[checkedIndex(field)];
        int[] copy = new int[a.length];
        System.arraycopy(a, 0, copy, 0, a.length);
        return copy;
    }

    public boolean isSupportedArrayElement(int stringArrayField, int arrayElement) {
        int i = indexOf(stringArrayField);
        if (i < 0) return false;
        for (int k = 0; k < elements[i].length; k++) {
            if (elements[i][k] == arrayElement) return true;
        }
        return false;
    }

    public int[] getSupportedArrayElements(int stringArrayField) {
        int i = checkedIndex(stringArrayField);
        if (dataTypeOf(type, stringArrayField) != PIMItem.STRING_ARRAY) throw new IllegalArgumentException();
        int[] copy = new int[elements[i].length];
        System.arraycopy(elements[i], 0, copy, 0, copy.length);
        return copy;
    }

    public int getFieldDataType(int field) {
        checkedIndex(field);
        return dataTypeOf(type, field);
    }

    public String getFieldLabel(int field) {
        checkedIndex(field);
        return Labels.field(type, field);
    }

    public String getAttributeLabel(int attribute) {
        String label = Labels.attribute(type, attribute);
        if (label == null) throw new IllegalArgumentException();
        return label;
    }

    public String getArrayElementLabel(int stringArrayField, int arrayElement) {
        checkedIndex(stringArrayField);
        if (!isSupportedArrayElement(stringArrayField, arrayElement)) throw new IllegalArgumentException();
        return Labels.element(stringArrayField, arrayElement);
    }

    public int maxValues(int field) {
        int i = indexOf(field);
        return i < 0 ? 0 : valueCounts[i];
    }

    public int stringArraySize(int stringArrayField) {
        checkedIndex(stringArrayField);
        int size = arraySizeOf(stringArrayField);
        if (size < 0 || dataTypeOf(type, stringArrayField) != PIMItem.STRING_ARRAY) throw new IllegalArgumentException();
        return size;
    }

    // The element count of a string-array field (ADDR 7, NAME 5).
    static int arraySizeOf(int field) {
        return field == 100 ? 7 : field == 106 ? 5 : -1;
    }

    // The data type of a standard field of a list type, or -1.
    static int dataTypeOf(int type, int field) {
        int[] table = type == PIM.CONTACT_LIST ? CONTACT_TYPES : type == PIM.EVENT_LIST ? EVENT_TYPES : TODO_TYPES;
        int i = field - 100;
        return i < 0 || i >= table.length ? -1 : table[i];
    }

    // Data types of the fields from 100 on.
    private static final int[] CONTACT_TYPES = {
        PIMItem.STRING_ARRAY, PIMItem.DATE, PIMItem.INT, PIMItem.STRING, PIMItem.STRING, PIMItem.STRING,
        PIMItem.STRING_ARRAY, PIMItem.STRING, PIMItem.STRING, PIMItem.STRING, PIMItem.BINARY, PIMItem.STRING,
        PIMItem.BINARY, PIMItem.STRING, PIMItem.DATE, PIMItem.STRING, PIMItem.STRING, PIMItem.STRING, PIMItem.STRING};
    private static final int[] EVENT_TYPES = {
        PIMItem.INT, PIMItem.INT, PIMItem.DATE, PIMItem.STRING, PIMItem.STRING, PIMItem.DATE, PIMItem.DATE,
        PIMItem.STRING, PIMItem.STRING};
    private static final int[] TODO_TYPES = {
        PIMItem.INT, PIMItem.BOOLEAN, PIMItem.DATE, PIMItem.DATE, PIMItem.STRING, PIMItem.INT, PIMItem.DATE,
        PIMItem.STRING, PIMItem.STRING};

    // The item a blob of the enumeration holds.
    PIMItemImpl itemOf(byte[] blob) {
        PIMItemImpl item = newItem(this);
        VText.read(VText.blobText(blob), item);
        item.modified = 0;
        return item;
    }

    // Whether an item belongs to this list; removal needs it.
    void checkRemovable(PIMItem item) throws PIMException {
        if (item == null) throw new NullPointerException();
        checkOpen();
        if (mode == PIM.READ_ONLY) throw new SecurityException();
        if (!(item instanceof PIMItemImpl) || ((PIMItemImpl) item).list != this) {
            throw new PIMException(null, PIMException.GENERAL_ERROR);
        }
    }
}
