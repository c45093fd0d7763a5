package vorn.engine;

import java.util.Enumeration;
import java.util.Hashtable;
import java.util.Vector;

// The engine benchmark's programs (tests/kernel/engine_bench.cpp): method calls, array loops,
// string building, collections, a game's frame update and long and float arithmetic. The same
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
}
