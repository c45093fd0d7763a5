package com.vorn.media;

import java.io.IOException;
import java.io.InputStream;
import javax.microedition.media.MediaException;
import javax.microedition.media.protocol.ContentDescriptor;
import javax.microedition.media.protocol.DataSource;
import javax.microedition.media.protocol.SourceStream;

// The content a MIDlet hands a player: an InputStream, or the stream of a DataSource. A DataSource
// is connected when the player is made, started when the player first reads and stopped and
// disconnected when the player closes. Streams and sources are the MIDlet's code: whatever they
// throw or return, the player sees content, an IOException or a MediaException, and its own
// buffers never reach them (they read into a buffer of this class, and only the count they report
// is copied on). Every byte read passes the content's tags on the way.
final class ContentInput extends InputStream {
    private final InputStream stream;
    private final DataSource source;
    private final SourceStream sourceStream;
    private final String contentType;
    private final MediaTags tags = new MediaTags();
    private long position;
    private byte[] scratch = new byte[0];
    private boolean started;
    private boolean ended;

    private ContentInput(InputStream stream, DataSource source, SourceStream sourceStream, String contentType) {
        this.stream = stream;
        this.source = source;
        this.sourceStream = sourceStream;
        this.contentType = contentType;
    }

    static ContentInput of(InputStream stream, String contentType) {
        return new ContentInput(stream, null, null, contentType);
    }

    // Connects the source and finds its stream and content type: the source's own, else its
    // stream's. A source that cannot be used is disconnected again.
    static ContentInput connect(DataSource source) throws IOException, MediaException {
        try {
            source.connect();
        } catch (RuntimeException e) {
            throw new MediaException("the DataSource cannot connect: ".concat(e.toString()));
        }
        ContentInput input = null;
        try {
            SourceStream[] streams = source.getStreams();
            if (streams == null || streams.length == 0 || streams[0] == null) {
                throw new MediaException("the DataSource has no stream");
            }
            String type = source.getContentType();
            if (type == null) {
                ContentDescriptor descriptor = streams[0].getContentDescriptor();
                type = descriptor == null ? null : descriptor.getContentType();
            }
            if (type == null) {
                throw new MediaException("the DataSource names no content type");
            }
            input = new ContentInput(null, source, streams[0], type);
            return input;
        } catch (RuntimeException e) {
            throw new MediaException("the DataSource failed: ".concat(e.toString()));
        } finally {
            if (input == null) {
                disconnect(source);
            }
        }
    }

    String contentType() {
        return contentType;
    }

    MediaTags tags() {
        return tags;
    }

    public int read() throws IOException {
        byte[] one = new byte[1];
        return read(one, 0, 1) == 1 ? one[0] & 0xFF : -1;
    }

    public int read(byte[] b, int off, int len) throws IOException {
        if (off < 0 || len < 0 || len > b.length - off) {
            throw new IndexOutOfBoundsException();
        }
        if (len == 0) {
            return 0;
        }
        if (ended) {
            throw new IOException("the content's source is closed");
        }
        if (scratch.length < len) {
            scratch = new byte[len];
        }
        int n;
        try {
            if (source != null && !started) {
                source.start();
                started = true;
            }
            n = source != null ? sourceStream.read(scratch, 0, len) : stream.read(scratch, 0, len);
        } catch (IOException e) {
            throw e;
        } catch (RuntimeException e) {
            throw new IOException("the content's stream failed: ".concat(e.toString()));
        }
        // A stream reads at least one byte or reports its end (-1); anything else is no content.
        if (n == 0 || n < -1 || n > len) {
            throw new IOException(new StringBuffer("the content's stream read ").append(n).append(" of ").append(len)
                    .append(" bytes").toString());
        }
        if (n < 0) {
            tags.end(position);
            return -1;
        }
        System.arraycopy(scratch, 0, b, off, n);
        tags.feed(position, b, off, n);
        position += n;
        return n;
    }

    // The player closes: a DataSource stops (when it was started) and disconnects.
    void end() {
        if (ended) {
            return;
        }
        ended = true;
        if (source == null) {
            return;
        }
        if (started) {
            try {
                source.stop();
            } catch (Throwable t) {
                PlayerImpl.report(t);
            }
        }
        disconnect(source);
    }

    private static void disconnect(DataSource source) {
        try {
            source.disconnect();
        } catch (Throwable t) {
            PlayerImpl.report(t);
        }
    }
}
