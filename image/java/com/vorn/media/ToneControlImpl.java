package com.vorn.media;

import javax.microedition.media.Player;
import javax.microedition.media.control.ToneControl;

// The tone device's sequence (JSR-135 tone sequence format), checked when it is set.
final class ToneControlImpl implements ToneControl {
    private final PlayerImpl player;

    ToneControlImpl(PlayerImpl player) {
        this.player = player;
    }

    public void setSequence(byte[] sequence) {
        int state = player.getState();
        if (state == Player.PREFETCHED || state == Player.STARTED) {
            throw new IllegalStateException();
        }
        if (sequence == null || !valid(sequence)) {
            throw new IllegalArgumentException("bad tone sequence");
        }
        byte[] copy = new byte[sequence.length];
        System.arraycopy(sequence, 0, copy, 0, sequence.length);
        player.sequence = copy;
    }

    // version 1, an optional tempo (5-127) and resolution (1-127), block definitions, then events:
    // notes 0-127 and silences with durations 1-127, blocks played after their definition, volumes
    // 0-100, repeats of 2-127 of a note or silence.
    static boolean valid(byte[] s) {
        if (s.length < 2 || s[0] != VERSION || s[1] != 1) {
            return false;
        }
        int at = 2;
        if (at < s.length && s[at] == TEMPO) {
            if (at + 1 >= s.length || s[at + 1] < 5) {
                return false;
            }
            at += 2;
        }
        if (at < s.length && s[at] == RESOLUTION) {
            if (at + 1 >= s.length || s[at + 1] < 1) {
                return false;
            }
            at += 2;
        }
        boolean[] defined = new boolean[128];
        while (at < s.length && s[at] == BLOCK_START) {
            if (at + 1 >= s.length || s[at + 1] < 0 || defined[s[at + 1]]) {
                return false;
            }
            int block = s[at + 1];
            at = events(s, at + 2, block, defined);
            if (at < 0) {
                return false;
            }
            defined[block] = true;
        }
        return events(s, at, -1, defined) == s.length;
    }

    // The position after the events of a block (ended by its BLOCK_END) or of the sequence; -1 for
    // a malformed event.
    private static int events(byte[] s, int at, int block, boolean[] defined) {
        while (at < s.length) {
            byte b = s[at];
            if (at + 1 >= s.length) {
                return -1;
            }
            byte arg = s[at + 1];
            if (b >= 0 || b == SILENCE) {
                if (arg < 1) {
                    return -1;
                }
            } else if (b == REPEAT) {
                if (arg < 2 || at + 3 >= s.length || (s[at + 2] < 0 && s[at + 2] != SILENCE) || s[at + 3] < 1) {
                    return -1;
                }
                at += 2;
            } else if (b == PLAY_BLOCK) {
                if (arg < 0 || !defined[arg]) {
                    return -1;
                }
            } else if (b == SET_VOLUME) {
                if (arg < 0 || arg > 100) {
                    return -1;
                }
            } else if (b == BLOCK_END && block >= 0) {
                return arg == block ? at + 2 : -1;
            } else {
                return -1;
            }
            at += 2;
        }
        return block < 0 ? at : -1;
    }
}
