package vorn.ending;

// LeaveMidlet ended by a thread of its own while its startApp has not returned.
public class LeaveLaterMidlet extends LeaveMidlet {
    protected boolean leaveFromThread() {
        return true;
    }
}
