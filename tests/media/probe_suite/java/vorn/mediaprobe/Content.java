package vorn.mediaprobe;

import java.io.ByteArrayOutputStream;

// Media files the probes play, made here: PCM WAV with an INFO list, MP3 with ID3 tags, MIDI.
final class Content {
    private Content() {
    }

    // 16-bit mono PCM at 8,000 Hz: `samples` samples of a ramp (sample i is i * 7 mod 65536), then
    // a LIST of INFO texts when `info` gives any (pairs of an id and a text).
    static byte[] wav(int samples, String[] info) {
        short[] ramp = new short[samples];
        for (int i = 0; i < samples; i++) {
            ramp[i] = (short) (i * 7);
        }
        return wav(ramp, info);
    }

    // `samples` samples of a sine of `hz` and `amplitude`, for wav().
    static short[] sine(int hz, int samples, int amplitude) {
        short[] out = new short[samples];
        for (int i = 0; i < samples; i++) {
            out[i] = (short) Math.floor(amplitude * Math.sin(2 * Math.PI * hz * i / 8000.0) + 0.5);
        }
        return out;
    }

    // 16-bit mono PCM at 8,000 Hz of these samples, then the INFO list as above.
    static byte[] wav(short[] pcm, String[] info) {
        int samples = pcm.length;
        ByteArrayOutputStream list = new ByteArrayOutputStream();
        if (info != null && info.length > 0) {
            text(list, "INFO");
            for (int i = 0; i < info.length; i += 2) {
                byte[] value = utf8(info[i + 1]);
                text(list, info[i]);
                le(list, value.length + 1, 4);
                list.write(value, 0, value.length);
                list.write(0);
                if ((value.length + 1) % 2 != 0) {
                    list.write(0);
                }
            }
        }
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        wavHead(out, 16, 2 * samples, list.size() > 0 ? 8 + list.size() : 0);
        for (int i = 0; i < samples; i++) {
            le(out, pcm[i], 2);
        }
        if (list.size() > 0) {
            text(out, "LIST");
            le(out, list.size(), 4);
            byte[] b = list.toByteArray();
            out.write(b, 0, b.length);
        }
        return out.toByteArray();
    }

    // The head of a mono PCM WAV file at 8,000 Hz of `bits` a sample, up to its data chunk's size
    // (`data` bytes), `more` bytes of chunks following the data.
    private static void wavHead(ByteArrayOutputStream out, int bits, int data, int more) {
        wavHead(out, 8000, bits, 1, data, more);
    }

    private static void wavHead(ByteArrayOutputStream out, int rate, int bits, int channels, int data, int more) {
        int block = channels * bits / 8;
        text(out, "RIFF");
        le(out, 36 + data + more, 4);
        text(out, "WAVEfmt ");
        le(out, 16, 4);
        le(out, 1, 2);             // PCM
        le(out, channels, 2);
        le(out, rate, 4);          // samples a second
        le(out, rate * block, 4);  // bytes a second
        le(out, block, 2);         // block alignment
        le(out, bits, 2);          // bits a sample
        text(out, "data");
        le(out, data, 4);
    }

    // PCM of `frames` frames at `rate`, `bits` (8 or 16) a sample and `channels` (1 or 2) whose
    // samples say where they are: the left channel rises evenly from -30,000 at the first frame
    // towards +20,000 at the end (in 8-bit samples, steps of 256), passing 0 at three fifths of the
    // way and not at its middle, the right channel is its mirror.
    static byte[] ramp(int rate, int bits, int channels, int frames) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        wavHead(out, rate, bits, channels, frames * channels * bits / 8, 0);
        for (int i = 0; i < frames; i++) {
            double at = -30000 + 50000.0 * i / frames;
            for (int c = 0; c < channels; c++) {
                double v = c == 0 ? at : -at;
                if (bits == 8) {
                    out.write(128 + (int) Math.floor(v / 256 + 0.5));
                } else {
                    le(out, (int) Math.floor(v + 0.5), 2);
                }
            }
        }
        return out.toByteArray();
    }

    // `frames` frames of MPEG-1 layer III at 128 kbit/s and 44,100 Hz (417 bytes, 1152 samples
    // each), after `head` (an ID3v2 tag, or nothing) and before `tail` (an ID3v1 tag, or nothing).
    static byte[] mp3(byte[] head, int frames, byte[] tail) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        if (head != null) {
            out.write(head, 0, head.length);
        }
        for (int i = 0; i < frames; i++) {
            out.write(0xFF);
            out.write(0xFB);
            out.write(0x90);
            for (int k = 3; k < 417; k++) {
                out.write(0);
            }
        }
        if (tail != null) {
            out.write(tail, 0, tail.length);
        }
        return out.toByteArray();
    }

    // An ID3v2 tag of the version (2, 3 or 4) around frames made by frame().
    static byte[] id3(int version, byte[] frames) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        text(out, "ID3");
        out.write(version);
        out.write(0);
        out.write(0);
        syncsafe(out, frames.length);
        out.write(frames, 0, frames.length);
        return out.toByteArray();
    }

    // One ID3v2 frame: the id, its size as the version writes it, no flags (versions 3 and 4),
    // and the body.
    static byte[] frame(int version, String id, byte[] body) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        text(out, id);
        if (version == 2) {
            be(out, body.length, 3);
        } else if (version == 3) {
            be(out, body.length, 4);
        } else {
            syncsafe(out, body.length);
        }
        if (version > 2) {
            out.write(0);
            out.write(0);
        }
        out.write(body, 0, body.length);
        return out.toByteArray();
    }

    // A text frame's body: the encoding byte (0 ISO 8859-1, 1 UTF-16 with a byte-order mark,
    // 3 UTF-8) and the text.
    static byte[] textBody(int encoding, String text) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        out.write(encoding);
        if (encoding == 1) {
            out.write(0xFF);
            out.write(0xFE);
            for (int i = 0; i < text.length(); i++) {
                le(out, text.charAt(i), 2);
            }
        } else {
            byte[] b = encoding == 3 ? utf8(text) : latin1(text);
            out.write(b, 0, b.length);
        }
        return out.toByteArray();
    }

    // An ID3v1 tag: title, artist, album and year, padded with NULs.
    static byte[] id3v1(String title, String artist, String year) {
        byte[] t = new byte[128];
        copy(latin1("TAG"), t, 0, 3);
        copy(latin1(title), t, 3, 30);
        copy(latin1(artist), t, 33, 30);
        copy(latin1(year), t, 93, 4);
        return t;
    }

    static byte[] concat(byte[] a, byte[] b) {
        byte[] c = new byte[a.length + b.length];
        System.arraycopy(a, 0, c, 0, a.length);
        System.arraycopy(b, 0, c, a.length, b.length);
        return c;
    }

    // A MIDI file of one track: middle C held for `quarters` quarter notes at 120 beats a minute
    // (half a second each), 96 ticks a quarter note.
    static byte[] midi(int quarters) {
        ByteArrayOutputStream track = new ByteArrayOutputStream();
        byte[] on = {0, (byte) 0x90, 60, 100};
        track.write(on, 0, on.length);
        varLength(track, 96 * quarters);
        byte[] rest = {(byte) 0x80, 60, 0, 0, (byte) 0xFF, 0x2F, 0};
        track.write(rest, 0, rest.length);
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        midiHead(out, 0, 1);
        midiTrack(out, track.toByteArray());
        return out.toByteArray();
    }

    // A MIDI file of one second at 120 beats a minute, 96 ticks a quarter note: a flute (program
    // 74) plays A4 for the first half second.
    static byte[] melody() {
        byte[] track = {0, (byte) 0xC0, 73, 0, (byte) 0x90, 69, 100, 0x60, (byte) 0x80, 69, 0, 0x60, (byte) 0xFF, 0x2F,
                        0};
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        midiHead(out, 0, 1);
        midiTrack(out, track);
        return out.toByteArray();
    }

    // A MIDI file's header: its format, its track count, 96 ticks a quarter note.
    private static void midiHead(ByteArrayOutputStream out, int format, int tracks) {
        text(out, "MThd");
        be(out, 6, 4);
        be(out, format, 2);
        be(out, tracks, 2);
        be(out, 96, 2);
    }

    private static void midiTrack(ByteArrayOutputStream out, byte[] events) {
        text(out, "MTrk");
        be(out, events.length, 4);
        out.write(events, 0, events.length);
    }

    // 8-bit mono PCM at 8,000 Hz: `samples` samples of a sine of `hz` whose amplitude is `steps` of
    // the 128 either side of the middle, as a phone game's small sound effects are made.
    static byte[] wav8(int hz, int samples, int steps) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        wavHead(out, 8, samples, 0);
        for (int i = 0; i < samples; i++) {
            out.write(128 + (int) Math.floor(steps * Math.sin(2 * Math.PI * hz * i / 8000.0) + 0.5));
        }
        return out.toByteArray();
    }

    // A General MIDI song of `quarters` quarter notes at 120 beats a minute (96 ticks a quarter),
    // four tracks as game music has them: a piano's melody in eighths, a bass in quarters, string
    // chords a bar long and drums (bass drum, snare, hi-hat). Every channel is panned by `pan`
    // (64 the middle, 127 the right) and sends nothing to the reverb, so a channel's sound stays on
    // its side. It starts with the piano's first note at once.
    static byte[] song(int quarters, int pan) {
        int total = 96 * quarters;
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        midiHead(out, 1, 4);
        int[][] melody = {{60}, {62}, {64}, {65}, {67}, {65}, {64}, {62}};
        int[][] bass = {{36}, {43}, {41}, {43}};
        int[][] chords = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
        int[][] drums = {{36, 42}, {42}, {38, 42}, {42}};
        int[] panDry = {10, pan, 91, 0};
        track(out, 0, 0, panDry, melody, 48, 44, 96, total);
        track(out, 1, 33, panDry, bass, 96, 90, 96, total);
        track(out, 2, 48, panDry, chords, 384, 380, 96, total);
        track(out, 9, 0, panDry, drums, 48, 10, 96, total);
        return out.toByteArray();
    }

    // A dense General MIDI song of `quarters` quarter notes at 120 beats a minute, as loud as a
    // game's music gets: seven channels at the channel volume 100 (piano chords of four notes in
    // eighths, a synth bass in eighths, string chords a bar long, brass stabs on the off-beats, a
    // square lead in sixteenths, distorted guitar chords in quarters) at velocity 90, and drums (bass
    // drum, snare, hi-hats, a crash cymbal at each bar) at velocity 127;
    // the reverb as the synthesizer has it.
    static byte[] denseSong(int quarters) {
        int total = 96 * quarters;
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        midiHead(out, 1, 8);
        int[][] piano = {{60, 64, 67, 72}, {60, 64, 67, 72}, {57, 60, 64, 69}, {57, 60, 64, 69}, {53, 57, 60, 65},
                         {53, 57, 60, 65}, {55, 59, 62, 67}, {55, 59, 62, 67}};
        int[][] bass = {{36}, {36}, {48}, {36}, {33}, {33}, {45}, {33}, {29}, {29}, {41}, {29}, {31}, {31}, {43}, {31}};
        int[][] strings = {{60, 64, 67, 72}};
        int[][] brass = {{}, {67, 72, 76}, {}, {67, 72, 76}};
        int[][] lead = {{72}, {74}, {76}, {79}, {76}, {74}, {72}, {67}};
        int[][] guitar = {{48, 55, 60}, {45, 52, 57}, {41, 48, 53}, {43, 50, 55}};
        int[][] drums = {{36, 42, 49}, {42}, {38, 42}, {42}, {36, 42}, {36, 42}, {38, 42, 46}, {42}};
        int[][] crash = {{49, 57}};
        track(out, 0, 0, new int[] {10, 40, 7, 100}, piano, 48, 45, 90, total);
        track(out, 1, 38, new int[] {10, 64, 7, 100}, bass, 48, 43, 90, total);
        track(out, 2, 48, new int[] {10, 90, 7, 100}, strings, 384, 382, 90, total);
        track(out, 3, 61, new int[] {10, 30, 7, 100}, brass, 48, 29, 90, total);
        track(out, 4, 80, new int[] {10, 70, 7, 100}, lead, 24, 21, 90, total);
        track(out, 5, 30, new int[] {10, 100, 7, 100}, guitar, 96, 94, 90, total);
        track(out, 9, 0, new int[] {10, 64, 7, 100}, drums, 48, 19, 127, total);
        track(out, 9, 0, new int[] {10, 64, 7, 100}, crash, 384, 39, 127, total);
        return out.toByteArray();
    }

    // An ocarina (as near a sine as General MIDI gets: its own steps from one sample to the next are
    // small) holds C4 at velocity 127 for `quarters` quarter notes at 120 beats a minute, up to the
    // very end of the file: what sounds at the end is cut there.
    static byte[] heldNote(int quarters) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        midiHead(out, 0, 1);
        int total = 96 * quarters;
        track(out, 0, 79, new int[] {7, 100}, new int[][] {{60}}, total, total, 127, total);
        return out.toByteArray();
    }

    // A track of one channel: its program and controllers (pairs of a number and a value) at the
    // start, then each step of `step` ticks strikes the pattern's next notes at `velocity` for
    // `length` ticks, up to `total` ticks.
    private static void track(ByteArrayOutputStream out, int channel, int program, int[] controllers, int[][] pattern,
                              int step, int length, int velocity, int total) {
        ByteArrayOutputStream e = new ByteArrayOutputStream();
        e.write(0);
        e.write(0xC0 | channel);
        e.write(program);
        for (int i = 0; i + 1 < controllers.length; i += 2) {
            e.write(0);
            e.write(0xB0 | channel);
            e.write(controllers[i]);
            e.write(controllers[i + 1]);
        }
        int last = 0;
        for (int i = 0, tick = 0; tick + step <= total; i++, tick += step) {
            int[] notes = pattern[i % pattern.length];
            for (int k = 0; k < notes.length; k++) {
                varLength(e, tick - last);
                last = tick;
                e.write(0x90 | channel);
                e.write(notes[k]);
                e.write(velocity);
            }
            for (int k = 0; k < notes.length; k++) {
                varLength(e, tick + length - last);
                last = tick + length;
                e.write(0x80 | channel);
                e.write(notes[k]);
                e.write(0);
            }
        }
        varLength(e, total - last);
        e.write(0xFF);
        e.write(0x2F);
        e.write(0);
        midiTrack(out, e.toByteArray());
    }

    // A delta time as a variable-length quantity.
    private static void varLength(ByteArrayOutputStream out, int v) {
        int shift = 21;
        while (shift > 0 && (v >> shift) == 0) {
            shift -= 7;
        }
        for (; shift > 0; shift -= 7) {
            out.write(0x80 | ((v >> shift) & 0x7F));
        }
        out.write(v & 0x7F);
    }

    static void text(ByteArrayOutputStream out, String s) {
        byte[] b = latin1(s);
        out.write(b, 0, b.length);
    }

    static void le(ByteArrayOutputStream out, int v, int bytes) {
        for (int i = 0; i < bytes; i++) {
            out.write(v >>> (8 * i));
        }
    }

    static void be(ByteArrayOutputStream out, int v, int bytes) {
        for (int i = bytes - 1; i >= 0; i--) {
            out.write(v >>> (8 * i));
        }
    }

    private static void syncsafe(ByteArrayOutputStream out, int v) {
        for (int shift = 21; shift >= 0; shift -= 7) {
            out.write((v >> shift) & 0x7F);
        }
    }

    private static void copy(byte[] from, byte[] to, int at, int most) {
        System.arraycopy(from, 0, to, at, from.length < most ? from.length : most);
    }

    static byte[] latin1(String s) {
        byte[] b = new byte[s.length()];
        for (int i = 0; i < b.length; i++) {
            b[i] = (byte) s.charAt(i);
        }
        return b;
    }

    static byte[] utf8(String s) {
        try {
            return s.getBytes("UTF-8");
        } catch (java.io.UnsupportedEncodingException e) {
            throw new RuntimeException(e.toString());
        }
    }
}
