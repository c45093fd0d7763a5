package vorn.mediaprobe;

import javax.microedition.media.Control;
import javax.microedition.media.Controllable;

// The controls of a player by the first control type each implements.
final class ControlNames {
    private static final String[] TYPES = {
        "ToneControl", "VideoControl", "VolumeControl", "StopTimeControl", "TempoControl", "RateControl",
        "MetaDataControl", "FramePositioningControl", "PitchControl", "RecordControl", "MIDIControl",
    };

    private ControlNames() {
    }

    static String of(Controllable player) throws ClassNotFoundException {
        StringBuffer s = new StringBuffer();
        Control[] all = player.getControls();
        for (int i = 0; i < all.length; i++) {
            String name = all[i].getClass().getName();
            for (int k = 0; k < TYPES.length; k++) {
                if (Class.forName("javax.microedition.media.control." + TYPES[k]).isInstance(all[i])) {
                    name = TYPES[k];
                    break;
                }
            }
            s.append(i == 0 ? "" : " ").append(name);
        }
        return s.toString();
    }
}
