package com.vorn.pim;

import java.util.Date;
import java.util.Enumeration;
import java.util.Vector;
import javax.microedition.pim.Event;
import javax.microedition.pim.EventList;
import javax.microedition.pim.PIMException;
import javax.microedition.pim.RepeatRule;

final class EventListImpl extends PIMListImpl implements EventList {
    EventListImpl(int mode, String name) {
        super(2, mode, name);
    }

    PIMItemImpl newItem(PIMListImpl list) {
        return new EventImpl(list);
    }

    public Event createEvent() {
        return new EventImpl(this);
    }

    public Event importEvent(Event event) {
        if (event == null) throw new NullPointerException();
        EventImpl copy = new EventImpl(this);
        copy.copyFrom((PIMItemImpl) event);
        copy.repeat = event.getRepeat();
        return copy;
    }

    public void removeEvent(Event event) throws PIMException {
        checkRemovable(event);
        removeItem2((PIMItemImpl) event);
    }

    private native int removeItem2(PIMItemImpl item);

    public int[] getSupportedRepeatRuleFields(int frequency) {
        if (frequency < RepeatRule.DAILY || frequency > RepeatRule.YEARLY) throw new IllegalArgumentException();
        int[] fields = getSupportedRepeatRuleFields0(frequency);
        return fields != null ? fields : new int[0];
    }

    private native int[] getSupportedRepeatRuleFields0(int frequency);

    public Enumeration items(int searchType, long startDate, long endDate, boolean initialEventOnly)
            throws PIMException {
        if (searchType < STARTING || searchType > OCCURRING || startDate > endDate) throw new IllegalArgumentException();
        Vector out = new Vector();
        for (Enumeration e = items(); e.hasMoreElements();) {
            EventImpl event = (EventImpl) e.nextElement();
            PIMField startField = event.find(Event.START);
            PIMField endField = event.find(Event.END);
            long start = startField != null && startField.valueCount > 0 ? ((long[]) startField.values)[0] : Long.MIN_VALUE;
            long end = endField != null && endField.valueCount > 0 ? ((long[]) endField.values)[0] : start;
            if (start == Long.MIN_VALUE) start = end;
            if (start == Long.MIN_VALUE) continue;
            long length = end - start;
            Vector starts = new Vector();
            if (initialEventOnly || event.repeat == null) {
                starts.addElement(new Long(start));
            } else {
                for (Enumeration d = event.repeat.dates(start, startDate - length, endDate); d.hasMoreElements();) {
                    starts.addElement(new Long(((Date) d.nextElement()).getTime()));
                }
            }
            for (int i = 0; i < starts.size(); i++) {
                long s = ((Long) starts.elementAt(i)).longValue();
                long en = s + length;
                boolean hit = searchType == STARTING ? s >= startDate && s <= endDate
                        : searchType == ENDING ? en >= startDate && en <= endDate
                        : s <= endDate && en >= startDate;
                if (hit) {
                    out.addElement(event);
                    break;
                }
            }
        }
        return out.elements();
    }
}
