package vorn.mediaprobe;

import java.io.ByteArrayInputStream;
import javax.microedition.media.Manager;
import javax.microedition.media.MediaException;
import javax.microedition.media.Player;
import javax.microedition.media.PlayerListener;
import javax.microedition.media.TimeBase;
import javax.microedition.media.control.MetaDataControl;
import javax.microedition.media.control.RateControl;
import javax.microedition.media.control.StopTimeControl;
import javax.microedition.midlet.MIDlet;

// The rules of the time base and of the controls a player offers, as the API documentation states
// them: "timebase: ...", "stoptime: ...", "rate: ..." and "tags: ..." lines, one a rule.
public class Rules extends MIDlet {
    // A call whose outcome is printed: what it gives (null: "ok"), or the exception's class.
    abstract static class Call {
        abstract String run() throws Exception;

        String outcome() {
            try {
                String gives = run();
                return gives == null ? "ok" : gives;
            } catch (Exception e) {
                String name = e.getClass().getName();
                return name.substring(name.lastIndexOf('.') + 1);
            }
        }
    }

    protected void startApp() {
        try {
            timeBase();
            stopTime();
            rate();
            tags();
        } catch (Throwable t) {
            print("rules", "failed: " + t);
        }
        print("rules", "done");
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    static void print(String topic, String line) {
        System.out.println(topic + ": " + line);
    }

    static Player midi(int quarters) throws Exception {
        return Manager.createPlayer(new ByteArrayInputStream(Content.midi(quarters)), "audio/midi");
    }

    // ---- The time base ----

    private void timeBase() throws Exception {
        final TimeBase system = Manager.getSystemTimeBase();
        long first = system.getTime();
        long second = system.getTime();
        print("timebase", "the system's: " + (system == Manager.getSystemTimeBase() ? "one" : "several") + ", "
                + (first > 0 && second >= first ? "in microseconds that never go back" : "going back"));
        final TimeBase own = new TimeBase() {
            public long getTime() {
                return 42;
            }
        };
        final Player p = midi(20);  // ten seconds: it still plays while the calls are made
        Call get = new Call() {
            String run() {
                return p.getTimeBase() == system ? "the system's" : "another";
            }
        };
        Call setSystem = new Call() {
            String run() throws MediaException {
                p.setTimeBase(system);
                return null;
            }
        };
        Call setNull = new Call() {
            String run() throws MediaException {
                p.setTimeBase(null);
                return get.outcome();
            }
        };
        Call setOwn = new Call() {
            String run() throws MediaException {
                p.setTimeBase(own);
                return null;
            }
        };
        print("timebase", "unrealized: get " + get.outcome() + ", set " + setSystem.outcome());
        p.realize();
        print("timebase", "realized: get " + get.outcome() + ", set the system's " + setSystem.outcome()
                + ", set null (then get) " + setNull.outcome() + ", set its own " + setOwn.outcome());
        p.start();
        print("timebase", "started: get " + get.outcome() + ", set the system's " + setSystem.outcome());
        p.stop();
        p.close();
        print("timebase", "closed: get " + get.outcome() + ", set " + setSystem.outcome());
    }

    // ---- The stop time ----

    private void stopTime() throws Exception {
        Player p = midi(4);  // two seconds
        Events events = new Events();
        p.addPlayerListener(events);
        p.realize();
        final StopTimeControl stop = (StopTimeControl) p.getControl("javax.microedition.media.control.StopTimeControl");
        print("stoptime", "at first " + time(stop.getStopTime()));
        stop.setStopTime(300000);
        p.start();
        Object at = events.await(PlayerListener.STOPPED_AT_TIME, 1);
        print("stoptime", "STOPPED_AT_TIME at " + at + " us, then " + state(p) + " at " + p.getMediaTime()
                + " us, the stop time " + time(stop.getStopTime()));
        // Far enough ahead that the player is still on its way when it is set again.
        stop.setStopTime(1800000);
        p.start();
        Call again = new Call() {
            String run() {
                stop.setStopTime(700000);
                return null;
            }
        };
        print("stoptime", "set again while started: " + again.outcome());
        at = events.await(PlayerListener.STOPPED_AT_TIME, 2);
        print("stoptime", "STOPPED_AT_TIME at " + at + " us");
        p.start();
        at = events.await(PlayerListener.END_OF_MEDIA, 1);
        print("stoptime", "started again: END_OF_MEDIA at " + at + " us");
        p.setMediaTime(1500000);
        stop.setStopTime(1000000);
        p.start();
        at = events.await(PlayerListener.STOPPED_AT_TIME, 3);
        print("stoptime", "a stop time passed before the start: STOPPED_AT_TIME at " + at + " us");
        print("stoptime", "events: " + events.names());
        p.close();

        Player pcm = Manager.createPlayer(new ByteArrayInputStream(Content.wav(800, null)), "audio/x-wav");
        pcm.realize();
        print("stoptime", "a PCM player: " + ControlNames.of(pcm) + ", StopTimeControl "
                + pcm.getControl("StopTimeControl") + ", RateControl " + pcm.getControl("RateControl"));
        pcm.close();
    }

    private static String time(long t) {
        return t == StopTimeControl.RESET ? "RESET" : t + " us";
    }

    private static String state(Player p) {
        switch (p.getState()) {
            case Player.STARTED:
                return "started";
            case Player.PREFETCHED:
                return "prefetched";
            default:
                return "state " + p.getState();
        }
    }

    // ---- The rate ----

    private void rate() throws Exception {
        Player p = midi(20);  // ten seconds
        Events events = new Events();
        p.addPlayerListener(events);
        p.realize();
        RateControl rate = (RateControl) p.getControl("RateControl");
        print("rate", rate.getMinRate() + " to " + rate.getMaxRate() + ", now " + rate.getRate());
        int[] asked = {125000, 5, -200000, Integer.MAX_VALUE, 200000};
        StringBuffer line = new StringBuffer("set");
        for (int i = 0; i < asked.length; i++) {
            line.append(' ').append(asked[i]).append(": ").append(rate.setRate(asked[i]));
        }
        print("rate", line.toString());
        p.prefetch();
        p.deallocate();
        p.prefetch();
        print("rate", "after deallocate and prefetch: " + rate.getRate());
        rate.setRate(rate.getMaxRate());
        TimeBase clock = Manager.getSystemTimeBase();
        long began = clock.getTime();
        p.start();
        Object at = events.await(PlayerListener.END_OF_MEDIA, 1);
        long took = clock.getTime() - began;
        print("rate", "sixteen times as fast: END_OF_MEDIA at " + at + " us, "
                + (took < 10000000 ? "in less than the ten seconds" : "after " + took + " us"));
        p.close();
    }

    // ---- Tags ----

    private void tags() throws Exception {
        byte[] frames3 = concat(new byte[][] {
            Content.frame(3, "TIT2", Content.textBody(0, "Latin One")),
            Content.frame(3, "TPE1", Content.textBody(1, "\u00c5sa")),
            Content.frame(3, "TCOP", Content.textBody(0, "2004 Vorn")),
            Content.frame(3, "TYER", Content.textBody(0, "2004")),
        });
        byte[] frames4 = concat(new byte[][] {
            Content.frame(4, "TDRC", Content.textBody(3, "2024-05-01")),
            Content.frame(4, "TIT2", Content.textBody(3, "Caf\u00e9 au lait")),
        });
        byte[] frames2 = concat(new byte[][] {
            Content.frame(2, "TT2", Content.textBody(0, "Two")),
            Content.frame(2, "TP1", Content.textBody(0, "Old Tagger")),
        });
        // A compressed frame (flag 0x80 of its second flag byte) is passed by; the next is read.
        byte[] compressed = Content.frame(3, "TIT2", Content.textBody(0, "Squeezed"));
        compressed[9] = (byte) 0x80;
        byte[] afterCompressed = concat(new byte[][] {compressed, Content.frame(3, "TPE1", Content.textBody(0, "Plain"))});
        // A frame whose size runs past the tag's end.
        byte[] overlong = Content.frame(3, "TIT2", Content.textBody(0, "Cut"));
        overlong[7] = 100;
        // A tag whose size has a byte with its high bit set (not sync-safe).
        byte[] badSize = Content.id3(3, Content.frame(3, "TIT2", Content.textBody(0, "Bad")));
        badSize[8] = (byte) 0x81;
        // Text that breaks off inside a UTF-8 sequence, and UTF-16 without a byte-order mark.
        byte[] cutUtf8 = Content.concat(Content.textBody(3, "Bad "), new byte[] {(byte) 0xC3});
        byte[] noMark = {1, 'N', 0, 'o', 0};
        byte[] brokenTexts = Content.concat(Content.frame(4, "TIT2", cutUtf8), Content.frame(4, "TPE1", noMark));
        byte[] v1 = Content.id3v1("Tail Title", "Tail Artist", "1999");
        byte[] wavHugeList = Content.wav(100, new String[] {"INAM", "Never"});
        // The LIST's size, before "INFO", "INAM", INAM's size and its text "Never" with a NUL.
        int list = wavHugeList.length - 6 - 4 - 4 - 4 - 4;
        wavHugeList[list] = (byte) 0xFF;
        wavHugeList[list + 1] = (byte) 0xFF;
        wavHugeList[list + 2] = (byte) 0xFF;
        wavHugeList[list + 3] = (byte) 0x7F;

        Object[] cases = {
            "wav", "audio/x-wav", Content.wav(400, new String[] {
                "INAM", "Ramp", "IART", "Probe", "ICOP", "(c) Vorn", "ICRD", "2024-05-01", "ISFT", "ignored"}),
            "wav in UTF-8", "audio/x-wav", Content.wav(400, new String[] {"INAM", "Caf\u00e9"}),
            "mp3 ID3v2.3", "audio/mpeg", Content.mp3(Content.id3(3, frames3), 4, null),
            "mp3 ID3v2.4", "audio/mpeg", Content.mp3(Content.id3(4, frames4), 4, null),
            "mp3 ID3v2.2", "audio/mpeg", Content.mp3(Content.id3(2, frames2), 4, null),
            "mp3 ID3v1", "audio/mpeg", Content.mp3(null, 4, v1),
            "mp3 ID3v2 and v1", "audio/mpeg", Content.mp3(Content.id3(4, frames4), 4, v1),
            "mp3 untagged", "audio/mpeg", Content.mp3(null, 4, null),
            "mp3 compressed frame", "audio/mpeg", Content.mp3(Content.id3(3, afterCompressed), 4, null),
            "mp3 frame past the tag", "audio/mpeg", Content.mp3(Content.id3(3, overlong), 4, null),
            "mp3 broken texts", "audio/mpeg", Content.mp3(Content.id3(4, brokenTexts), 4, null),
            "mp3 tag size not sync-safe", "audio/mpeg", Content.mp3(badSize, 4, null),
            "wav LIST past the file", "audio/x-wav", wavHugeList,
            "midi", "audio/midi", Content.midi(1),
        };
        for (int i = 0; i < cases.length; i += 3) {
            Player p = Manager.createPlayer(new ByteArrayInputStream((byte[]) cases[i + 2]), (String) cases[i + 1]);
            showTags((String) cases[i], p);
        }
        showTags("mp3 file", Manager.createPlayer("file:///Storage%20Card/tagged.mp3"));

        Player p = Manager.createPlayer(new ByteArrayInputStream(Content.wav(400, new String[] {"INAM", "Ramp"})),
                "audio/x-wav");
        p.realize();
        final MetaDataControl tags = (MetaDataControl) p.getControl("MetaDataControl");
        Call nullKey = new Call() {
            String run() {
                return tags.getKeyValue(null);
            }
        };
        Call otherKey = new Call() {
            String run() {
                return tags.getKeyValue(MetaDataControl.AUTHOR_KEY);
            }
        };
        tags.getKeys()[0] = "changed";
        print("tags", "the key null: " + nullKey.outcome() + ", a key it lacks: " + otherKey.outcome()
                + ", its keys after a change to what getKeys gave: " + tags.getKeys()[0]);
        p.close();
    }

    private static void showTags(String name, Player p) {
        try {
            p.realize();
            MetaDataControl tags = (MetaDataControl) p.getControl("MetaDataControl");
            StringBuffer line = new StringBuffer(name).append(':');
            if (tags == null) {
                line.append(" no MetaDataControl");
            } else {
                String[] keys = tags.getKeys();
                for (int k = 0; k < keys.length; k++) {
                    line.append(k == 0 ? " " : ", ").append(keys[k]).append('=').append(visible(tags.getKeyValue(keys[k])));
                }
            }
            p.prefetch();
            print("tags", line.append(", prefetched").toString());
        } catch (Exception e) {
            print("tags", name + ": " + e);
        } finally {
            p.close();
        }
    }

    // The text as the console shows it: a character beyond ISO 8859-1 as a backslash, "u" and its
    // four hexadecimal digits.
    private static String visible(String text) {
        StringBuffer s = new StringBuffer();
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c <= 0xFF) {
                s.append(c);
            } else {
                String hex = Integer.toHexString(c + 0x10000);
                s.append("\\u").append(hex.substring(1));
            }
        }
        return s.toString();
    }

    private static byte[] concat(byte[][] parts) {
        byte[] all = new byte[0];
        for (int i = 0; i < parts.length; i++) {
            all = Content.concat(all, parts[i]);
        }
        return all;
    }
}
