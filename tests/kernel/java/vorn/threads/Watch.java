package vorn.threads;

import java.util.Timer;
import java.util.TimerTask;

// Threads that serve an object end when it is gone: a Timer's thread, woken by the collection that
// finds its Timer dead (the Timer's queue is a watch record of the Timer).
public class Watch {
    static boolean taskRan;

    // 0 when the threads of dropped Timers end (one idle, one after its last task has run) and a
    // kept Timer's thread stays until it is cancelled; else the number of the failed check.
    public static int timerThreadsEndWithTheirTimer() {
        int before = Thread.activeCount();
        Timer kept = new Timer();
        taskRan = false;
        if (dropTimers() != before + 3) {
            return 1;
        }
        System.gc();
        settle(before + 1);
        if (Thread.activeCount() != before + 1) {
            return 2;
        }
        if (!taskRan) {
            return 3;
        }
        kept.cancel();
        settle(before);
        if (Thread.activeCount() != before) {
            return 4;
        }
        return 0;
    }

    // Two Timers dropped on return; the threads alive while both were still referenced.
    private static int dropTimers() {
        Timer idle = new Timer();
        Timer busy = new Timer();
        busy.schedule(new TimerTask() {
            public void run() {
                taskRan = true;
            }
        }, 0);
        int alive = Thread.activeCount();
        // Both are referenced up to here.
        return idle != busy ? alive : -1;
    }

    // Lets the woken threads run to their end, a bounded number of rounds.
    private static void settle(int count) {
        for (int i = 0; i < 20 && Thread.activeCount() > count; i++) {
            Thread.yield();
        }
    }
}
