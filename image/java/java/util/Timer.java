package java.util;

// Runs TimerTasks on one background thread, in the order of their execution times. The times are
// kept on the monotonic clock, so setting the device clock moves no delay or period; a Date given
// to schedule is turned into that clock when the task is scheduled. The thread ends when the timer
// is cancelled, or when the Timer is gone and its last task has run: its queue watches the Timer,
// and a collection that finds the Timer dead wakes the thread.
public class Timer {
    private final TaskQueue queue = new TaskQueue();
    private final TimerThread thread = new TimerThread(queue);

    public Timer() {
        queue.watch(this);
        thread.start();
    }

    public void schedule(TimerTask task, long delay) {
        if (delay < 0) {
            throw new IllegalArgumentException();
        }
        sched(task, monotonicMillis() + delay, 0);
    }

    public void schedule(TimerTask task, Date time) {
        sched(task, fromDate(time), 0);
    }

    public void schedule(TimerTask task, long delay, long period) {
        if (delay < 0 || period <= 0) {
            throw new IllegalArgumentException();
        }
        sched(task, monotonicMillis() + delay, -period);
    }

    public void schedule(TimerTask task, Date firstTime, long period) {
        if (period <= 0) {
            throw new IllegalArgumentException();
        }
        sched(task, fromDate(firstTime), -period);
    }

    public void scheduleAtFixedRate(TimerTask task, long delay, long period) {
        if (delay < 0 || period <= 0) {
            throw new IllegalArgumentException();
        }
        sched(task, monotonicMillis() + delay, period);
    }

    public void scheduleAtFixedRate(TimerTask task, Date firstTime, long period) {
        if (period <= 0) {
            throw new IllegalArgumentException();
        }
        sched(task, fromDate(firstTime), period);
    }

    public void cancel() {
        synchronized (queue) {
            queue.newTasksMayBeScheduled = false;
            queue.clear();
            queue.notify();
        }
    }

    // A Date on the monotonic clock; a negative time is refused.
    private static long fromDate(Date date) {
        long time = date.getTime();
        if (time < 0) {
            throw new IllegalArgumentException();
        }
        return time - System.currentTimeMillis() + monotonicMillis();
    }

    // Milliseconds of the monotonic clock (the one Thread.sleep and Object.wait measure on).
    static native long monotonicMillis();

    private void sched(TimerTask task, long time, long period) {
        synchronized (queue) {
            if (!queue.newTasksMayBeScheduled) {
                throw new IllegalStateException("Timer already cancelled.");
            }
            synchronized (task.lock) {
                if (task.state != TimerTask.VIRGIN) {
                    throw new IllegalStateException("Task already scheduled or cancelled");
                }
                task.nextExecutionTime = time;
                task.period = period;
                task.state = TimerTask.SCHEDULED;
            }
            queue.add(task);
            if (queue.first() == task) {
                queue.notify();
            }
        }
    }
}

// The tasks of a Timer, kept sorted by execution time (a small list: insertion keeps the order).
final class TaskQueue extends com.vorn.kernel.WatchRecord {
    private TimerTask[] tasks = new TimerTask[8];
    private int size;
    boolean newTasksMayBeScheduled = true;

    void add(TimerTask task) {
        if (size == tasks.length) {
            TimerTask[] larger = new TimerTask[size * 2];
            System.arraycopy(tasks, 0, larger, 0, size);
            tasks = larger;
        }
        int i = size;
        while (i > 0 && tasks[i - 1].nextExecutionTime > task.nextExecutionTime) {
            tasks[i] = tasks[i - 1];
            i--;
        }
        tasks[i] = task;
        size++;
    }

    TimerTask first() {
        return size == 0 ? null : tasks[0];
    }

    void removeFirst() {
        System.arraycopy(tasks, 1, tasks, 0, size - 1);
        tasks[--size] = null;
    }

    boolean isEmpty() {
        return size == 0;
    }

    void clear() {
        for (int i = 0; i < size; i++) {
            tasks[i] = null;
        }
        size = 0;
    }
}

// The thread of a Timer: waits for the first task's time, runs it, reschedules repeating tasks. An
// exception that a task throws ends the timer, as the task's failure leaves its state unknown.
final class TimerThread extends Thread {
    private final TaskQueue queue;

    TimerThread(TaskQueue queue) {
        this.queue = queue;
    }

    public void run() {
        try {
            mainLoop();
        } finally {
            synchronized (queue) {
                queue.newTasksMayBeScheduled = false;
                queue.clear();
            }
        }
    }

    private void mainLoop() {
        while (true) {
            TimerTask task;
            boolean fire;
            synchronized (queue) {
                while (queue.isEmpty() && queue.newTasksMayBeScheduled) {
                    if (queue.watchedCount() == 0) {
                        // The Timer is gone: nobody can give this thread a task any more.
                        queue.newTasksMayBeScheduled = false;
                        break;
                    }
                    try {
                        queue.wait();
                    } catch (InterruptedException e) {
                        // keep waiting
                    }
                }
                if (queue.isEmpty()) {
                    return;
                }
                task = queue.first();
                long now;
                long execution;
                synchronized (task.lock) {
                    if (task.state == TimerTask.CANCELLED) {
                        queue.removeFirst();
                        continue;
                    }
                    now = Timer.monotonicMillis();
                    execution = task.nextExecutionTime;
                    fire = execution <= now;
                    if (fire) {
                        queue.removeFirst();
                        if (task.period == 0) {
                            task.state = TimerTask.EXECUTED;
                        } else {
                            task.nextExecutionTime = task.period < 0 ? now - task.period : execution + task.period;
                            queue.add(task);
                        }
                    }
                }
                if (!fire) {
                    try {
                        queue.wait(execution - now);
                    } catch (InterruptedException e) {
                        // look again
                    }
                }
            }
            if (fire) {
                task.run();
            }
        }
    }
}
