package com.vorn.pim;

import javax.microedition.pim.Event;
import javax.microedition.pim.RepeatRule;

final class EventImpl extends PIMItemImpl implements Event {
    RepeatRule repeat;

    EventImpl(PIMListImpl list) {
        super(list, 2);
    }

    public RepeatRule getRepeat() {
        return repeat;
    }

    public void setRepeat(RepeatRule value) {
        repeat = value;
        modified = 1;
    }

    void checkInt(int field, int value) {
        if (field == CLASS && (value < CLASS_CONFIDENTIAL || value > CLASS_PUBLIC)) throw new IllegalArgumentException();
    }
}
