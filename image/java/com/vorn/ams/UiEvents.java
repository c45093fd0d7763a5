package com.vorn.ams;

// What the event thread hands to the user interface: input codes of the input ring, native-UI
// upcall events (type 600), and a call after each round of events (pending repaints).
public interface UiEvents {
    void input(int code);

    void upcall(int subCode, Object arguments);

    void idle();
}
