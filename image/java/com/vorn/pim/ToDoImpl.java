package com.vorn.pim;

import javax.microedition.pim.ToDo;

final class ToDoImpl extends PIMItemImpl implements ToDo {
    ToDoImpl(PIMListImpl list) {
        super(list, 3);
    }

    void checkInt(int field, int value) {
        if (field == CLASS && (value < CLASS_CONFIDENTIAL || value > CLASS_PUBLIC)) throw new IllegalArgumentException();
        if (field == PRIORITY && (value < 0 || value > 9)) throw new IllegalArgumentException();
    }
}
