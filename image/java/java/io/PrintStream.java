package java.io;

import com.vorn.io.ConsoleOutputStream;
import com.vorn.io.Encodings;

// Text in the default encoding (the console takes the characters). Never throws IOException: a
// failure sets the error flag that checkError reports.
public class PrintStream extends OutputStream {
    private OutputStream out;
    private boolean trouble;

    public PrintStream(OutputStream out) {
        if (out == null) {
            throw new NullPointerException();
        }
        this.out = out;
    }

    public synchronized void flush() {
        if (out == null) {
            return;
        }
        try {
            out.flush();
        } catch (IOException e) {
            trouble = true;
        }
    }

    public synchronized void close() {
        if (out == null) {
            return;
        }
        try {
            out.close();
        } catch (IOException e) {
            trouble = true;
        }
        out = null;
    }

    public boolean checkError() {
        flush();
        return trouble;
    }

    protected void setError() {
        trouble = true;
    }

    public synchronized void write(int b) {
        if (out == null) {
            trouble = true;
            return;
        }
        try {
            out.write(b);
        } catch (IOException e) {
            trouble = true;
        }
    }

    public synchronized void write(byte[] buf, int off, int len) {
        InputStream.checkSlice(buf.length, off, len);
        if (out == null) {
            trouble = true;
            return;
        }
        try {
            out.write(buf, off, len);
        } catch (IOException e) {
            trouble = true;
        }
    }

    // The console takes text as characters (System.out and System.err print every character,
    // whatever the default encoding can encode); any other stream gets the default encoding's bytes.
    private void writeText(String s) {
        OutputStream o = out;
        if (o instanceof ConsoleOutputStream) {
            ((ConsoleOutputStream) o).print(s);
            return;
        }
        byte[] bytes = Encodings.encode(s);
        write(bytes, 0, bytes.length);
    }

    public void print(boolean b) {
        writeText(b ? "true" : "false");
    }

    public void print(char c) {
        writeText(String.valueOf(c));
    }

    public void print(int i) {
        writeText(String.valueOf(i));
    }

    public void print(long l) {
        writeText(String.valueOf(l));
    }

    public void print(float f) {
        writeText(String.valueOf(f));
    }

    public void print(double d) {
        writeText(String.valueOf(d));
    }

    public void print(char[] s) {
        writeText(new String(s));
    }

    public void print(String s) {
        writeText(s == null ? "null" : s);
    }

    public void print(Object obj) {
        writeText(String.valueOf(obj));
    }

    public void println() {
        write('\n');
    }

    public synchronized void println(boolean x) {
        print(x);
        println();
    }

    public synchronized void println(char x) {
        print(x);
        println();
    }

    public synchronized void println(int x) {
        print(x);
        println();
    }

    public synchronized void println(long x) {
        print(x);
        println();
    }

    public synchronized void println(float x) {
        print(x);
        println();
    }

    public synchronized void println(double x) {
        print(x);
        println();
    }

    public synchronized void println(char[] x) {
        print(x);
        println();
    }

    public synchronized void println(String x) {
        print(x);
        println();
    }

    public synchronized void println(Object x) {
        print(x);
        println();
    }
}
