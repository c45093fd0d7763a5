package com.vorn.media;

import javax.microedition.media.PlayerListener;
import javax.microedition.media.control.VolumeControl;

// The volume of a player: a level from 0 to 100 (values outside are clamped) and a mute switch.
// The level is kept here and given to the native player whenever one exists.
final class VolumeControlImpl implements VolumeControl {
    private final PlayerImpl player;
    private int level = 100;
    private boolean muted;

    VolumeControlImpl(PlayerImpl player) {
        this.player = player;
    }

    public synchronized void setMute(boolean mute) {
        if (mute == muted) {
            return;
        }
        muted = mute;
        apply();
        player.fire(PlayerListener.VOLUME_CHANGED, this);
    }

    public synchronized boolean isMuted() {
        return muted;
    }

    public synchronized int setLevel(int newLevel) {
        newLevel = newLevel < 0 ? 0 : newLevel > 100 ? 100 : newLevel;
        if (newLevel != level) {
            level = newLevel;
            apply();
            player.fire(PlayerListener.VOLUME_CHANGED, this);
        }
        return level;
    }

    public synchronized int getLevel() {
        return level;
    }

    synchronized void apply() {
        if (player.peer.player != 0) {
            player.peer.control(MediaPeer.SET_VOLUME, muted ? 0 : level, 0, 0, 0);
        }
    }
}
