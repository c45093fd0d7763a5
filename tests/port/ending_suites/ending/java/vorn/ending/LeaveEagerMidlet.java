package vorn.ending;

// LeaveMidlet with threads of the highest priority, equal to the application manager's own.
public class LeaveEagerMidlet extends LeaveMidlet {
    protected int threadPriority() {
        return Thread.MAX_PRIORITY;
    }
}
