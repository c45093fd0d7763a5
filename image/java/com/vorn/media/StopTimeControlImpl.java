package com.vorn.media;

import javax.microedition.media.Player;
import javax.microedition.media.control.StopTimeControl;

// The stop time of a player that plays through a media graph: the graph's stop position, at which
// the graph pauses and the player reports STOPPED_AT_TIME. The time is kept here (microseconds) and
// given to the native player whenever one exists; reaching it clears it.
final class StopTimeControlImpl implements StopTimeControl {
    private final PlayerImpl player;
    private long stopTime = RESET;

    StopTimeControlImpl(PlayerImpl player) {
        this.player = player;
    }

    public synchronized void setStopTime(long time) {
        if (player.getState() == Player.STARTED && stopTime != RESET) {
            throw new IllegalStateException("a started player's stop time is set already");
        }
        stopTime = time;
        apply();
    }

    public synchronized long getStopTime() {
        return stopTime;
    }

    // The player stopped at the stop time: it holds no more.
    synchronized void reached() {
        stopTime = RESET;
    }

    synchronized void apply() {
        if (player.peer.player == 0) {
            return;
        }
        // Milliseconds for the port: none (-1) for RESET; a time before the start stops at once.
        int ms = -1;
        if (stopTime != RESET) {
            ms = (int) Math.min(Math.max(stopTime, 0) / 1000, Integer.MAX_VALUE);
        }
        player.peer.control(MediaPeer.SET_STOP_TIME, ms, 0, 0, 0);
    }
}
