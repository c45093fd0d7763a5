package com.vorn.kernel;

// The VM-wide queue of upcall events waiting for their listeners: a ring of 16 entries at first,
// doubled when full up to 2048 (beyond that java/lang/Error). The run step puts (on the VM's own
// context, which must not block); the event thread takes.
final class EventQueue {
    private static final int FIRST_LENGTH = 16;
    private static final int MAX_LENGTH = 2048;

    private Event[] ring = new Event[FIRST_LENGTH];
    private int writeIndex;
    private int readIndex;

    EventQueue() {
    }

    boolean isEmpty() {
        return readIndex == writeIndex;
    }

    int size() {
        return (writeIndex - readIndex) & (ring.length - 1);
    }

    void put(Event event) {
        while (((writeIndex + 1) & (ring.length - 1)) == readIndex) {
            grow();
        }
        ring[writeIndex] = event;
        writeIndex = (writeIndex + 1) & (ring.length - 1);
    }

    // Twice the length, the entries moved in order: from the read index to the old end, then the
    // wrapped part after them.
    private void grow() {
        int length = ring.length;
        if (length * 2 > MAX_LENGTH) {
            throw new Error("Event queue full");
        }
        Event[] larger = new Event[length * 2];
        System.arraycopy(ring, readIndex, larger, readIndex, length - readIndex);
        if (writeIndex < readIndex) {
            System.arraycopy(ring, 0, larger, length, writeIndex);
            writeIndex += length;
        }
        ring = larger;
    }

    // The oldest event, or null when the queue is empty.
    Event poll() {
        if (readIndex == writeIndex) {
            return null;
        }
        Event event = ring[readIndex];
        ring[readIndex] = null;
        readIndex = (readIndex + 1) & (ring.length - 1);
        return event;
    }
}
