package java.util;

// Runs TimerTasks on one background thread, in the order of their execution times.
public class Timer {
    private final TaskQueue queue = new TaskQueue();
    private final TimerThread thread = new TimerThread(queue);

    public Timer() {
        thread.start();
    }

    public void schedule(TimerTask task, long delay) {
        if (delay < 0) {
            throw new IllegalArgumentException();
        }
        sched(task, System.currentTimeMillis() + delay, 0);
    }

    public void schedule(TimerTask task, Date time) {
        sched(task, time.getTime(), 0);
    }

    public void schedule(TimerTask task, long delay, long period) {
        if (delay < 0 || period <= 0) {
            throw new IllegalArgumentException();
        }
        sched(task, System.currentTimeMillis() + delay, -period);
    }

    public void schedule(TimerTask task, Date firstTime, long period) {
        if (period <= 0) {
            throw new IllegalArgumentException();
        }
        sched(task, firstTime.getTime(), -period);
    }

    public void scheduleAtFixedRate(TimerTask task, long delay, long period) {
        if (delay < 0 || period <= 0) {
            throw new IllegalArgumentException();
        }
        sched(task, System.currentTimeMillis() + delay, period);
    }

    public void scheduleAtFixedRate(TimerTask task, Date firstTime, long period) {
        if (period <= 0) {
            throw new IllegalArgumentException();
        }
        sched(task, firstTime.getTime(), period);
    }

    public void cancel() {
        synchronized (queue) {
            queue.newTasksMayBeScheduled = false;
            queue.clear();
            queue.notify();
        }
    }

    private void sched(TimerTask task, long time, long period) {
        if (time < 0) {
            throw new IllegalArgumentException();
        }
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
final class TaskQueue {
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
                    now = System.currentTimeMillis();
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
