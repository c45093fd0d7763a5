package javax.microedition.media.control;

// A drum machine's own interface, named after the API's MIDIControl, which the library lacks (as a
// real drum-pattern MIDlet carries it and never reaches it).
public interface MidiControl {
    // A constant: javac copies it into the classes that read it, which need no class for it.
    int NOTE_ON = 0x90;

    void shortMidiEvent(int type, int data1, int data2);
}
