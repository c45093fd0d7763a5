package com.vorn.kernel;

// A listener for one upcall event type (210 application manager, 300 file roots, 400 media, 600
// native UI, 1100 push). The record is also the listener's link in the dispatcher's table.
public abstract class EventListener {
    int bucket = -1;       // -1 while not registered
    int eventType;
    Object task;           // the main task that registered it
    EventListener previous;
    EventListener next;

    protected EventListener() {
    }

    // Called on the event thread with the listener's own copy of the arguments: null for none, the
    // int[] or String of a single argument, an Object[] for several.
    public abstract void handleEvent(int eventType, int subCode, Object arguments);
}
