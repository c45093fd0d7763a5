package com.vorn.media;

import javax.microedition.media.control.RateControl;

// The playback rate of a player that plays through a media graph, in thousandths of a percent. The
// graph reports its rate in tenths of the normal one, so rates are set in those steps (a rate
// between two steps takes the lower one) and read back as the graph has them; the graph plays at
// most 16 times as fast as normal. The rate is kept here and given to the native player whenever
// one exists.
final class RateControlImpl implements RateControl {
    static final int NORMAL = 100000;
    private static final int STEP = 10000;
    private static final int MIN = STEP;
    private static final int MAX = 16 * NORMAL;

    private final PlayerImpl player;
    private int rate = NORMAL;

    RateControlImpl(PlayerImpl player) {
        this.player = player;
    }

    public synchronized int setRate(int millirate) {
        int r = millirate < MIN ? MIN : millirate > MAX ? MAX : millirate;
        rate = r - r % STEP;
        apply();
        return rate;
    }

    public synchronized int getRate() {
        return rate;
    }

    public int getMaxRate() {
        return MAX;
    }

    public int getMinRate() {
        return MIN;
    }

    synchronized void apply() {
        if (player.peer.player != 0) {
            int set = player.peer.control(MediaPeer.SET_RATE, rate, 0, 0, 0);
            if (set > 0) {
                rate = set;
            }
        }
    }
}
