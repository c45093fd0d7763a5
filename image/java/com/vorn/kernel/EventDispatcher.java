package com.vorn.kernel;

// The Java side of upcall events. The run step hands every event that native producers posted to
// dispatch(), which puts one event object with its own deep copy of the arguments into the event
// queue for every listener registered for the event type (the target word is not compared).
public final class EventDispatcher {
    private static final int BUCKETS = 16;

    private static EventListener[] table;
    private static int mask = BUCKETS - 1;
    private static int listenerCount;
    private static int changeCount;
    private static EventQueue queue;

    private EventDispatcher() {
    }

    // Registers the listener for the event type on behalf of the current main task. A listener is
    // registered once; registering it again moves it to the new type.
    public static synchronized void addListener(EventListener listener, int eventType) {
        if (listener.bucket >= 0) {
            removeListener(listener);
        }
        if (table == null) {
            table = new EventListener[BUCKETS];
        }
        int bucket = eventType & mask;
        listener.bucket = bucket;
        listener.eventType = eventType;
        listener.task = currentMainTask();
        listener.previous = null;
        listener.next = table[bucket];
        if (listener.next != null) {
            listener.next.previous = listener;
        }
        table[bucket] = listener;
        listenerCount++;
        changeCount++;
    }

    public static synchronized void removeListener(EventListener listener) {
        if (listener.bucket < 0) {
            return;
        }
        if (listener.previous != null) {
            listener.previous.next = listener.next;
        } else {
            table[listener.bucket] = listener.next;
        }
        if (listener.next != null) {
            listener.next.previous = listener.previous;
        }
        listener.bucket = -1;
        listener.previous = null;
        listener.next = null;
        listener.task = null;
        listenerCount--;
        changeCount++;
    }

    // Unlinks every listener the task registered (the task has ended).
    public static synchronized void removeTaskListeners(Object task) {
        if (table == null) {
            return;
        }
        for (int b = 0; b < table.length; b++) {
            EventListener l = table[b];
            while (l != null) {
                EventListener following = l.next;
                if (l.task == task) {
                    removeListener(l);
                }
                l = following;
            }
        }
    }

    public static int listenerCount() {
        return listenerCount;
    }

    // Entered from the run step for each decoded event: true when at least one listener got it.
    static boolean dispatch(int eventType, int subCode, Object arguments) {
        if (table == null) {
            return false;
        }
        boolean delivered = false;
        for (EventListener l = table[eventType & mask]; l != null; l = l.next) {
            if (l.eventType == eventType) {
                Object copy = DeepCopy.copy(arguments, l.task);
                eventQueue().put(new Event(l, eventType, subCode, copy));
                delivered = true;
            }
        }
        if (delivered) {
            eventsQueued();
        }
        return delivered;
    }

    static EventQueue eventQueue() {
        if (queue == null) {
            queue = new EventQueue();
        }
        return queue;
    }

    // The next event for a listener, or null when none waits.
    public static Event nextEvent() {
        return eventQueue().poll();
    }

    // Hands one event to its listener; an exception the listener throws is dropped.
    public static void deliver(Event event) {
        try {
            event.listener.handleEvent(event.eventType, event.subCode, event.arguments);
        } catch (Throwable t) {
            // the listener's failure does not stop the delivery of later events
        }
    }

    // Wakes the event thread (the queue's reader) when it waits.
    private static native void eventsQueued();

    // The main task running now, or null.
    static native Object currentMainTask();
}
