package vorn.threads;

import com.vorn.kernel.MainTask;

// The main entry of the VM runs in the tests of the run glue. Its first argument (after a
// "-Xexcept") says what it does:
//   "exit" n        ends with exit status n
//   "exitFirst" n   ends with n on the first run of the test program, with 0 on later runs
//   "throw"         throws and catches an exception, then ends with 0
//   "sleep"         starts a thread that sleeps 1 s, then returns (the VM goes on)
//   "exitLater" n   starts a thread that ends the VM after 30 ms: with n on the first run of the
//                   test program, with 0 on later runs
//   "peers" n       keeps four finalizable peers (handles 40 to 43) in a static, then ends with n
//   "priority"      ends with its own priority x 100 + the priority of a thread it makes
//   "overflow"      recurses until the stack overflows, catches the error and ends with 0
//   "register" n    registers three registrations with the task (released: Probe.released with 1,
//                   10 and 100), unregisters the second, and ends with n from another thread, so
//                   that the main entry never returns
//   "spin" n [yield] starts a thread that sleeps 100 ms and then runs for n ms of the clock (busy,
//                   or calling Thread.yield), and a thread that ends the VM with 7 when the run
//                   state 0 is requested; upcall events of type 999 have a listener
public class TestMain {
    static Object[] kept;

    // Ends the VM with the status, by the kernel's path (Runtime.exit refuses).
    static void end(int status) {
        MainTask.exitMainTask(status, false);
    }

    public static void main(String[] args) {
        int i = args.length > 0 && args[0].equals("-Xexcept") ? 1 : 0;
        String what = i < args.length ? args[i] : "";
        int n = i + 1 < args.length ? Integer.parseInt(args[i + 1]) : 0;
        if (what.equals("exit")) {
            end(n);
        } else if (what.equals("exitFirst")) {
            end(Probe.runCount() == 1 ? n : 0);
        } else if (what.equals("throw")) {
            try {
                throw new IllegalStateException("thrown by the test");
            } catch (IllegalStateException e) {
            }
            end(0);
        } else if (what.equals("exitLater")) {
            final int status = Probe.runCount() == 1 ? n : 0;
            new Thread() {
                public void run() {
                    Log.sleep(30);
                    end(status);
                }
            }.start();
        } else if (what.equals("register")) {
            com.vorn.kernel.Registration second = new Released(10);
            com.vorn.kernel.MainTask.register(new Released(1));
            com.vorn.kernel.MainTask.register(second);
            com.vorn.kernel.MainTask.register(new Released(100));
            com.vorn.kernel.MainTask.unregister(second);
            final int status = n;
            new Thread() {
                public void run() {
                    end(status);
                }
            }.start();
            Log.sleep(1000);
        } else if (what.equals("overflow")) {
            try {
                deep(0);
            } catch (OutOfMemoryError e) {
            }
            end(0);
        } else if (what.equals("priority")) {
            Thread made = new Thread();
            end(Thread.currentThread().getPriority() * 100 + made.getPriority());
        } else if (what.equals("peers")) {
            kept = new Object[4];
            for (int k = 0; k < kept.length; k++) {
                kept[k] = new vorn.test.Peer(40 + k);
            }
            end(n);
        } else if (what.equals("spin")) {
            final int ms = n;
            final boolean yielding = i + 2 < args.length && args[i + 2].equals("yield");
            com.vorn.kernel.EventDispatcher.addListener(new com.vorn.kernel.EventListener() {
                public void handleEvent(int eventType, int subCode, Object arguments) {
                }
            }, 999);
            new Thread() {
                public void run() {
                    Log.sleep(100);
                    long end = Probe.clockMs() + ms;
                    while (Probe.clockMs() < end) {
                        if (yielding) {
                            Thread.yield();
                        }
                        Probe.tick();
                    }
                }
            }.start();
            new Thread() {
                public void run() {
                    com.vorn.kernel.NativeEvent e = com.vorn.kernel.MainTask.current().runStateEvent();
                    while (true) {
                        e.await(0);
                        if (e.value() == 0) {
                            end(7);
                        }
                    }
                }
            }.start();
        } else if (what.equals("sleep")) {
            new Thread() {
                public void run() {
                    Log.sleep(1000);
                }
            }.start();
        }
    }

    static int deep(int n) {
        return deep(n + 1) + 1;
    }

    static final class Released implements com.vorn.kernel.Registration {
        private final int value;

        Released(int value) {
            this.value = value;
        }

        public void release() {
            Probe.released(value);
        }
    }
}
