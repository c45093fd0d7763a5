package java.util;

// A growable array of objects: the part of CLDC 1.1's Vector that the class library uses so far.
public class Vector {
    protected Object[] elementData;
    protected int elementCount;
    protected int capacityIncrement;

    public Vector() {
        elementData = new Object[10];
    }

    public int size() {
        return elementCount;
    }

    public Object elementAt(int index) {
        if (index >= elementCount) {
            throw new ArrayIndexOutOfBoundsException();
        }
        return elementData[index];
    }

    public int indexOf(Object elem) {
        for (int i = 0; i < elementCount; i++) {
            if (elem == null ? elementData[i] == null : elem.equals(elementData[i])) {
                return i;
            }
        }
        return -1;
    }

    public void addElement(Object obj) {
        if (elementCount == elementData.length) {
            int grown = capacityIncrement > 0 ? elementData.length + capacityIncrement : elementData.length * 2;
            Object[] data = new Object[grown > elementCount ? grown : elementCount + 1];
            for (int i = 0; i < elementCount; i++) {
                data[i] = elementData[i];
            }
            elementData = data;
        }
        elementData[elementCount++] = obj;
    }

    public void removeElementAt(int index) {
        if (index >= elementCount) {
            throw new ArrayIndexOutOfBoundsException();
        }
        for (int i = index; i < elementCount - 1; i++) {
            elementData[i] = elementData[i + 1];
        }
        elementData[--elementCount] = null;
    }
}
