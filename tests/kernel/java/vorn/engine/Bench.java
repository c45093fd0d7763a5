package vorn.engine;

import java.util.Enumeration;
import java.util.Hashtable;
import java.util.Vector;

// The engine benchmark's programs (tests/kernel/engine_bench.cpp): method calls, array loops,
// string building, collections, a game's frame update, long and float arithmetic, and the work a
// MIDlet's frame does: a software raster's inner loop, a long-arithmetic hash, particles (short-lived
// objects and interface calls) and a text parser. The same
// source runs on the JDK (tests/kernel/bench_jdk/BenchMain.java), so it uses only the API common
// to both; each program returns a number that the benchmark compares across the three runs.
public class Bench {
    static int fib(int n) {
        return n < 2 ? n : fib(n - 1) + fib(n - 2);
    }

    public static int calls(int n) {
        return fib(n);
    }

    public static int sieve(int n) {
        boolean[] composite = new boolean[n + 1];
        int count = 0;
        for (int i = 2; i <= n; i++) {
            if (!composite[i]) {
                count++;
                for (int j = i + i; j <= n; j += i) composite[j] = true;
            }
        }
        return count;
    }

    // A growing character buffer, as a string builder keeps it.
    static final class Builder {
        char[] chars = new char[16];
        int length;

        Builder append(char c) {
            if (length == chars.length) {
                char[] bigger = new char[chars.length * 2];
                for (int k = 0; k < length; k++) bigger[k] = chars[k];
                chars = bigger;
            }
            chars[length++] = c;
            return this;
        }

        Builder append(int v) {
            if (v < 0) {
                append('-');
                v = -v;
            }
            if (v >= 10) append(v / 10);
            return append((char) ('0' + v % 10));
        }
    }

    public static int strings(int n) {
        int total = 0;
        for (int k = 0; k < n; k++) {
            Builder b = new Builder();
            for (int j = 0; j < 20; j++) b.append(j * k).append(',');
            total += b.length;
        }
        return total;
    }

    // The same text built with the class library's StringBuffer.
    public static int buffers(int n) {
        int total = 0;
        for (int k = 0; k < n; k++) {
            StringBuffer b = new StringBuffer();
            for (int j = 0; j < 20; j++) b.append(j * k).append(',');
            total += b.toString().length();
        }
        return total;
    }

    // Counting with a Hashtable, a Vector kept as a window of the last 100 keys, and an
    // Enumeration over the table.
    public static int collections(int n) {
        Hashtable counts = new Hashtable();
        Vector window = new Vector();
        int total = 0;
        for (int i = 0; i < n; i++) {
            Integer key = new Integer(i * 7 % 500);
            Integer old = (Integer) counts.get(key);
            counts.put(key, new Integer(old == null ? 1 : old.intValue() + 1));
            window.addElement(key);
            if (window.size() > 100) {
                total += ((Integer) window.elementAt(0)).intValue();
                window.removeElementAt(0);
            }
        }
        for (Enumeration e = counts.elements(); e.hasMoreElements();) {
            total += ((Integer) e.nextElement()).intValue();
        }
        return total + counts.size() + window.size();
    }

    // A game's frame update: entities move in fixed point over a tile map, bounce off solid tiles,
    // and every pair is tested for overlap.
    static final class Entity {
        int x;  // position in 1/256 pixel
        int y;
        int vx;
        int vy;
        int w;  // size in pixels
        int h;
        int hits;
    }

    static final class Game {
        static final int TILE_SHIFT = 4;  // 16-pixel tiles
        final Entity[] entities;
        final byte[] map;
        final int columns;
        final int rows;
        int collisions;

        Game(int count, int columns, int rows) {
            this.columns = columns;
            this.rows = rows;
            map = new byte[columns * rows];
            int seed = 7;
            for (int i = 0; i < map.length; i++) {
                seed = seed * 1103515245 + 12345;
                int col = i % columns;
                int row = i / columns;
                boolean edge = col == 0 || row == 0 || col == columns - 1 || row == rows - 1;
                map[i] = (byte) (edge || (seed >>> 24) < 24 ? 1 : 0);
            }
            entities = new Entity[count];
            for (int i = 0; i < count; i++) {
                Entity e = new Entity();
                int col = 1 + i * 7 % (columns - 2);
                int row = 1 + i * 3 % (rows - 2);
                map[row * columns + col] = 0;
                e.x = (col << TILE_SHIFT) << 8;
                e.y = (row << TILE_SHIFT) << 8;
                seed = seed * 1103515245 + 12345;
                e.vx = (seed >> 8) % 384;
                seed = seed * 1103515245 + 12345;
                e.vy = (seed >> 8) % 384;
                e.w = 6 + i % 8;
                e.h = 6 + i % 5;
                entities[i] = e;
            }
        }

        boolean solid(int px, int py) {
            int col = px >> TILE_SHIFT;
            int row = py >> TILE_SHIFT;
            if (col < 0 || row < 0 || col >= columns || row >= rows) return true;
            return map[row * columns + col] != 0;
        }

        boolean blocked(int px, int py, int w, int h) {
            return solid(px, py) || solid(px + w - 1, py) || solid(px, py + h - 1) || solid(px + w - 1, py + h - 1);
        }

        void step() {
            Entity[] es = entities;
            int n = es.length;
            for (int i = 0; i < n; i++) {
                Entity e = es[i];
                int nx = e.x + e.vx;
                if (blocked(nx >> 8, e.y >> 8, e.w, e.h)) {
                    e.vx = -e.vx;
                } else {
                    e.x = nx;
                }
                int ny = e.y + e.vy;
                if (blocked(e.x >> 8, ny >> 8, e.w, e.h)) {
                    e.vy = -e.vy;
                } else {
                    e.y = ny;
                }
            }
            for (int i = 0; i < n; i++) {
                Entity a = es[i];
                int ax = a.x >> 8;
                int ay = a.y >> 8;
                for (int j = i + 1; j < n; j++) {
                    Entity b = es[j];
                    int bx = b.x >> 8;
                    int by = b.y >> 8;
                    if (ax < bx + b.w && bx < ax + a.w && ay < by + b.h && by < ay + a.h) {
                        a.hits++;
                        b.hits++;
                        collisions++;
                    }
                }
            }
        }
    }

    public static int game(int frames) {
        Game g = new Game(48, 40, 30);
        for (int f = 0; f < frames; f++) g.step();
        int sum = g.collisions;
        for (int i = 0; i < g.entities.length; i++) {
            Entity e = g.entities[i];
            sum = sum * 31 + e.x + e.y * 7 + e.hits;
        }
        return sum;
    }

    // Long and float arithmetic as a game's physics and random numbers use them: a 64-bit linear
    // congruential generator, a damped float integration and a long checksum.
    public static int longFloat(int n) {
        long seed = 42;
        long sum = 0;
        float x = 0;
        float v = 1;
        for (int i = 0; i < n; i++) {
            seed = seed * 6364136223846793005L + 1442695040888963407L;
            float r = (int) (seed >>> 40) * (1.0f / 16777216);
            v = v * 0.99f + (r - 0.5f) * 0.1f;
            x = x + v * 0.01f;
            if (x > 100 || x < -100) x = -x * 0.5f;
            sum += (long) (x * 1000.0f) ^ (seed >> 17);
        }
        return (int) (sum ^ (sum >>> 32));
    }

    // A software raster's inner loop over int arrays: a 64x64 texture mapped affinely onto a
    // 176x208 screen and blended half and half with what the screen holds.
    public static int raster(int frames) {
        final int width = 176;
        final int height = 208;
        int[] screen = new int[width * height];
        int[] texture = new int[64 * 64];
        int seed = 11;
        for (int i = 0; i < texture.length; i++) {
            seed = seed * 1103515245 + 12345;
            texture[i] = seed | 0xff000000;
        }
        for (int f = 0; f < frames; f++) {
            int du = 700 + f * 3;
            int dv = 150 - f;
            for (int y = 0; y < height; y++) {
                int u = (f << 9) + y * 41;
                int v = y << 10;
                int row = y * width;
                for (int x = 0; x < width; x++) {
                    int t = texture[((v >> 10) & 63) << 6 | ((u >> 10) & 63)];
                    int d = screen[row + x];
                    screen[row + x] = (((t & 0xfefefe) >> 1) + ((d & 0xfefefe) >> 1)) | 0xff000000;
                    u += du;
                    v += dv;
                }
            }
        }
        int sum = 0;
        for (int i = 0; i < screen.length; i++) sum = sum * 31 + screen[i];
        return sum;
    }

    // A 64-bit hash over a byte array: FNV-1a per byte, a multiply-xorshift finaliser per block.
    public static int hash(int rounds) {
        byte[] data = new byte[4096];
        int seed = 5;
        for (int i = 0; i < data.length; i++) {
            seed = seed * 1103515245 + 12345;
            data[i] = (byte) (seed >> 16);
        }
        long h = 0xcbf29ce484222325L;
        for (int r = 0; r < rounds; r++) {
            for (int i = 0; i < data.length; i++) {
                h ^= data[i] & 0xff;
                h *= 0x100000001b3L;
            }
            h ^= h >>> 33;
            h *= 0xff51afd7ed558ccdL;
            h ^= h >>> 33;
        }
        return (int) (h ^ (h >>> 32));
    }

    // Particles: up to 256 live ones, eight born a frame, each frame's forces gathered through an
    // interface into a new vector per particle, dead ones dropped.
    static final class Particle {
        int x;  // 1/256 pixel
        int y;
        int vx;
        int vy;
        int life;
    }

    static final class Vec {
        int x;
        int y;
    }

    interface Force {
        void apply(Particle p, Vec acc);
    }

    static final class Gravity implements Force {
        public void apply(Particle p, Vec acc) {
            acc.y += 40;
        }
    }

    static final class Wind implements Force {
        int strength = 3;

        public void apply(Particle p, Vec acc) {
            acc.x += ((p.y >> 8) & 31) * strength - 45;
        }
    }

    static final class Drag implements Force {
        public void apply(Particle p, Vec acc) {
            acc.x -= p.vx >> 5;
            acc.y -= p.vy >> 5;
        }
    }

    public static int particles(int frames) {
        Particle[] live = new Particle[256];
        Force[] forces = {new Gravity(), new Wind(), new Drag()};
        int count = 0;
        int seed = 3;
        int sum = 0;
        for (int f = 0; f < frames; f++) {
            for (int k = 0; k < 8 && count < live.length; k++) {
                Particle p = new Particle();
                seed = seed * 1103515245 + 12345;
                p.x = (88 << 8) + ((seed >> 12) & 2047) - 1024;
                p.y = 200 << 8;
                seed = seed * 1103515245 + 12345;
                p.vx = ((seed >> 12) & 511) - 256;
                p.vy = -1200 - ((seed >> 4) & 511);
                p.life = 40 + (seed >>> 27);
                live[count++] = p;
            }
            for (int i = 0; i < count; i++) {
                Particle p = live[i];
                Vec acc = new Vec();
                for (int j = 0; j < forces.length; j++) forces[j].apply(p, acc);
                p.vx += acc.x;
                p.vy += acc.y;
                p.x += p.vx;
                p.y += p.vy;
                if (--p.life <= 0 || p.y > (208 << 8)) {
                    sum += (p.x >> 8) + (p.y >> 8);
                    live[i] = live[--count];
                    live[count] = null;
                    i--;
                }
            }
        }
        return sum * 31 + count;
    }

    // A text parser: a settings text of 200 lines read word by word with charAt, words gathered in
    // a StringBuffer, numbers parsed, quoted strings skipped with indexOf.
    public static int parser(int rounds) {
        StringBuffer source = new StringBuffer();
        for (int i = 0; i < 200; i++) {
            source.append("item").append(i).append(" = ").append(i * 37 % 1000).append(", name: \"w");
            source.append(i).append("\";\n");
        }
        String text = source.toString();
        int length = text.length();
        int total = 0;
        StringBuffer word = new StringBuffer();
        for (int r = 0; r < rounds; r++) {
            int pos = 0;
            while (pos < length) {
                char c = text.charAt(pos);
                if (c >= 'a' && c <= 'z' || c >= '0' && c <= '9') {
                    word.setLength(0);
                    while (pos < length) {
                        c = text.charAt(pos);
                        if (!(c >= 'a' && c <= 'z' || c >= '0' && c <= '9')) break;
                        word.append(c);
                        pos++;
                    }
                    String w = word.toString();
                    char first = w.charAt(0);
                    total += first >= '0' && first <= '9' ? Integer.parseInt(w) : w.hashCode();
                } else if (c == '"') {
                    int end = text.indexOf('"', pos + 1);
                    total += end - pos;
                    pos = end + 1;
                } else {
                    pos++;
                }
            }
        }
        return total;
    }
}
