package com.vorn.ams;

import com.vorn.io.Encodings;
import com.vorn.kernel.Event;
import com.vorn.kernel.EventDispatcher;
import com.vorn.kernel.EventListener;
import com.vorn.kernel.InputEventQueue;
import com.vorn.kernel.MainTask;
import com.vorn.kernel.NativeEvent;
import com.vorn.kernel.Registration;

// The image's main entry, run once per VM run. It starts the converters, registers the input sink
// and the listeners of the upcall event types, creates the application manager's upcall queue
// (freed when the run ends), starts the event thread (which reads the input ring and the upcall
// events) and the run-state thread (which obeys the run states the platform requests and reports
// its own), and hands the arguments to the manager class named by "com.vorn.ams.Main.manager".
// The manager's result is the VM's exit status; 1, 2 and 5 ask the platform for a new run.
public final class Main {
    public static final int STATE_STOP = 0;
    public static final int STATE_PAUSED = 1;
    public static final int STATE_ACTIVE = 3;

    // Application manager, file roots, media, native UI, push.
    private static final int[] EVENT_TYPES = {210, 300, 400, 600, 1100};

    private static InputEventQueue input;
    private static Manager manager;
    private static int state;
    private static UiEvents ui;
    // The upcall queue is the run's: given back at the end of main, or by the VM stop when another
    // thread ended the VM first.
    private static final Registration UPCALL_QUEUE = new Registration() {
        public void release() {
            AmsNatives.freeUpcallQueue();
        }
    };

    private Main() {
    }

    public static void main(String[] args) {
        Encodings.startUp();
        int status;
        try {
            manager = makeManager();
            start();
            status = manager.run(args);
        } catch (Throwable t) {
            t.printStackTrace();
            status = -1;
        }
        MainTask.unregister(UPCALL_QUEUE);
        AmsNatives.freeUpcallQueue();
        clearEventSink();
        MainTask.exitMainTask(status, false);
    }

    private static Manager makeManager() throws Exception {
        String name = System.getProperty("com.vorn.ams.Main.manager");
        if (name == null) {
            name = "com.vorn.ams.Manager";
        }
        return (Manager) Class.forName(name).newInstance();
    }

    private static void start() {
        state = STATE_ACTIVE;
        input = InputEventQueue.create();
        InputEventQueue.setDefault(input);
        initEventSink(input);
        for (int i = 0; i < EVENT_TYPES.length; i++) {
            EventDispatcher.addListener(new Listener(), EVENT_TYPES[i]);
        }
        // Install requests and run-state changes (type 210) reach the manager through its queue,
        // which lives for the run; without one they are dropped and the run goes on.
        AmsNatives.createUpcallQueue();
        MainTask.register(UPCALL_QUEUE);
        new Worker(null).start();
        new Worker(MainTask.current().runStateEvent()).start();
    }

    // The UI side (javax.microedition.lcdui) registers itself when it is first used.
    public static void setUi(UiEvents events) {
        ui = events;
    }

    // Wakes the event thread (a repaint was asked for).
    public static void wakeEvents() {
        InputEventQueue q = input;
        if (q != null) {
            q.signal();
        }
    }

    // The run state the platform asks for now.
    public static int runState() {
        return state;
    }

    // The application itself paused or became active again (MIDlet.notifyPaused, resumeRequest):
    // the platform learns of it.
    static void changeState(int next) {
        int previous = state;
        if (previous == next || previous == STATE_STOP) {
            return;
        }
        state = next;
        notifyRunState(previous, next);
    }

    // Where the native UI's events go: nowhere once the MIDlet of the run has ended.
    private static UiEvents uiOfRunningMidlet() {
        Manager m = manager;
        return m != null && m.midletEnded() ? null : ui;
    }

    private static void eventLoop() {
        InputEventQueue q = input;
        while (true) {
            for (Event e = EventDispatcher.nextEvent(); e != null; e = EventDispatcher.nextEvent()) {
                EventDispatcher.deliver(e);
            }
            while (q.available() > 0) {
                int code = q.take();
                UiEvents u = uiOfRunningMidlet();
                if (u != null) {
                    try {
                        u.input(code);
                    } catch (Throwable t) {
                        // A MIDlet's key handler failed: reported, and the next events still come.
                        t.printStackTrace();
                    }
                }
            }
            UiEvents u = uiOfRunningMidlet();
            if (u != null) {
                try {
                    u.idle();
                } catch (Throwable t) {
                    // A MIDlet's paint or serial call failed: reported; the next round paints again.
                    t.printStackTrace();
                }
            }
            q.await(0);
        }
    }

    private static void watchRunState(NativeEvent e) {
        while (true) {
            e.await(0);
            int requested = e.value();
            if (requested == state) {
                continue;
            }
            int previous = state;
            if (requested == STATE_STOP) {
                state = STATE_STOP;
                manager.stop();
                return;
            }
            state = requested;
            if (requested == STATE_PAUSED) {
                manager.pause();
            } else {
                manager.resume();
            }
            notifyRunState(previous, requested);
        }
    }

    // The event thread (no event given) or the run-state thread.
    private static final class Worker extends Thread {
        private final NativeEvent runState;

        Worker(NativeEvent runState) {
            this.runState = runState;
        }

        public void run() {
            if (runState == null) {
                eventLoop();
            } else {
                watchRunState(runState);
            }
        }
    }

    private static final class Listener extends EventListener {
        public void handleEvent(int eventType, int subCode, Object arguments) {
            if (eventType == 600) {
                UiEvents u = uiOfRunningMidlet();
                if (u != null) {
                    u.upcall(subCode, arguments);
                }
            } else {
                manager.upcall(eventType, subCode, arguments);
            }
        }
    }

    private static native int initEventSink(InputEventQueue queue);

    private static native void clearEventSink();

    private static native void notifyRunState(int previous, int next);
}
