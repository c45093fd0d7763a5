package com.vorn.pim;

import java.util.Enumeration;
import java.util.Vector;
import javax.microedition.pim.PIMException;
import javax.microedition.pim.ToDo;
import javax.microedition.pim.ToDoList;

final class ToDoListImpl extends PIMListImpl implements ToDoList {
    ToDoListImpl(int mode, String name) {
        super(3, mode, name);
    }

    PIMItemImpl newItem(PIMListImpl list) {
        return new ToDoImpl(list);
    }

    public ToDo createToDo() {
        return new ToDoImpl(this);
    }

    public ToDo importToDo(ToDo item) {
        if (item == null) throw new NullPointerException();
        ToDoImpl copy = new ToDoImpl(this);
        copy.copyFrom((PIMItemImpl) item);
        return copy;
    }

    public void removeToDo(ToDo item) throws PIMException {
        checkRemovable(item);
        removeItem3((PIMItemImpl) item);
    }

    private native int removeItem3(PIMItemImpl item);

    public Enumeration items(int field, long startDate, long endDate) throws PIMException {
        if (dataTypeOf(3, field) != ToDo.DATE) throw new IllegalArgumentException();
        if (startDate > endDate) throw new IllegalArgumentException();
        Vector out = new Vector();
        for (Enumeration e = items(); e.hasMoreElements();) {
            PIMItemImpl item = (PIMItemImpl) e.nextElement();
            PIMField f = item.find(field);
            if (f == null || f.valueCount == 0) continue;
            long d = ((long[]) f.values)[0];
            if (d >= startDate && d <= endDate) out.addElement(item);
        }
        return out.elements();
    }
}
