package vorn.mediaprobe;

import java.io.IOException;
import javax.microedition.media.Control;
import javax.microedition.media.protocol.ContentDescriptor;
import javax.microedition.media.protocol.DataSource;
import javax.microedition.media.protocol.SourceStream;

// A DataSource over bytes in memory that writes down every call the player makes ("connect",
// "start", ..., "end" for a read at the end of its bytes), hands its stream out in reads of at most
// `chunk` bytes, and misbehaves on demand: in one of its calls (FAIL_*) or in what its stream's
// reads return (READ_*).
class ProbeSource extends DataSource {
    static final int WELL = 0;
    static final int FAIL_CONNECT_IO = 1;        // connect throws IOException
    static final int FAIL_CONNECT_RUNTIME = 2;   // connect throws a RuntimeException
    static final int NO_STREAMS = 3;             // getStreams gives null
    static final int NULL_STREAM = 4;            // getStreams gives {null}
    static final int FAIL_TYPE = 5;              // getContentType throws
    static final int FAIL_START = 6;             // start throws IOException
    static final int READ_ZERO = 7;              // read gives 0
    static final int READ_TOO_MANY = 8;          // read gives more than asked
    static final int READ_NEGATIVE = 9;          // read gives -7
    static final int READ_RUNTIME = 10;          // read throws a NullPointerException
    static final int READ_IO = 11;               // read throws IOException
    static final int FAIL_STOP_DISCONNECT = 12;  // stop and disconnect throw
    static final int LYING_LENGTH = 13;          // the stream claims a length of -5 and a huge transfer size

    final StringBuffer log = new StringBuffer();
    private final byte[] content;
    private final String type;
    private final String descriptorType;
    private final int chunk;
    private final int mode;
    private int position;

    // `type` is the source's content type, `descriptorType` its stream's (either may be null).
    ProbeSource(byte[] content, String type, String descriptorType, int chunk, int mode) {
        super("probe://" + mode);
        this.content = content;
        this.type = type;
        this.descriptorType = descriptorType;
        this.chunk = chunk;
        this.mode = mode;
    }

    private void note(String call) {
        log.append(log.length() == 0 ? "" : " ").append(call);
    }

    public String getContentType() {
        note("type");
        if (mode == FAIL_TYPE) {
            throw new IllegalStateException("no type today");
        }
        return type;
    }

    public void connect() throws IOException {
        note("connect");
        if (mode == FAIL_CONNECT_IO) {
            throw new IOException("no line");
        }
        if (mode == FAIL_CONNECT_RUNTIME) {
            throw new ArithmeticException("connect divided by zero");
        }
    }

    public void disconnect() {
        note("disconnect");
        if (mode == FAIL_STOP_DISCONNECT) {
            throw new IllegalStateException("disconnect failed on purpose");
        }
    }

    public void start() throws IOException {
        note("start");
        if (mode == FAIL_START) {
            throw new IOException("cannot start");
        }
    }

    public void stop() throws IOException {
        note("stop");
        if (mode == FAIL_STOP_DISCONNECT) {
            throw new IOException("stop failed on purpose");
        }
    }

    public SourceStream[] getStreams() {
        note("streams");
        if (mode == NO_STREAMS) {
            return null;
        }
        return new SourceStream[] {mode == NULL_STREAM ? null : new Stream()};
    }

    public Control[] getControls() {
        return new Control[0];
    }

    public Control getControl(String controlType) {
        return null;
    }

    private final class Stream implements SourceStream {
        public ContentDescriptor getContentDescriptor() {
            return descriptorType == null ? null : new ContentDescriptor(descriptorType);
        }

        public long getContentLength() {
            return mode == LYING_LENGTH ? -5 : content.length;
        }

        public int read(byte[] b, int off, int len) throws IOException {
            switch (mode) {
                case READ_ZERO:
                    return 0;
                case READ_TOO_MANY:
                    return len + 5;
                case READ_NEGATIVE:
                    return -7;
                case READ_RUNTIME:
                    throw new NullPointerException("read lost its way");
                case READ_IO:
                    throw new IOException("the line dropped");
                default:
                    break;
            }
            if (position == content.length) {
                // A live source would block here: the player asks only when it needs the end.
                note("end");
                return -1;
            }
            int n = Math.min(Math.min(len, chunk), content.length - position);
            System.arraycopy(content, position, b, off, n);
            position += n;
            return n;
        }

        public int getTransferSize() {
            return mode == LYING_LENGTH ? Integer.MAX_VALUE : chunk;
        }

        public long seek(long where) throws IOException {
            throw new IOException("not seekable");
        }

        public long tell() {
            return position;
        }

        public int getSeekType() {
            return NOT_SEEKABLE;
        }

        public Control[] getControls() {
            return new Control[0];
        }

        public Control getControl(String controlType) {
            return null;
        }
    }
}
