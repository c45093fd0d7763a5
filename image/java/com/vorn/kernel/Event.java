package com.vorn.kernel;

// One upcall event for one listener, in the VM-wide event queue.
public final class Event {
    final EventListener listener;
    final int eventType;
    final int subCode;
    final Object arguments;  // the listener's own copy
    int result = -1;

    Event(EventListener listener, int eventType, int subCode, Object arguments) {
        this.listener = listener;
        this.eventType = eventType;
        this.subCode = subCode;
        this.arguments = arguments;
    }
}
