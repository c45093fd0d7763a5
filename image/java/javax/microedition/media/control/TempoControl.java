package javax.microedition.media.control;

public interface TempoControl extends RateControl {
    int setTempo(int millitempo);

    int getTempo();
}
