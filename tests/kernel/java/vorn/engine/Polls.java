package vorn.engine;

// Loops that hold references across their polls while the test collects and compacts at every
// poll. Each walks a list allocated in order and cuts off the cell behind it as it goes, so at
// every poll the garbage lies below everything the loop still holds and the collection moves all
// of it: a reference kept anywhere the collector does not update points at a freed cell.
public class Polls {
    int value;
    long wide;
    Polls next;

    // n cells, the first allocated first, each value 3k+1 and wide k << 33.
    static Polls list(int n) {
        Polls first = null, last = null;
        for (int k = 0; k < n; k++) {
            Polls c = new Polls();
            c.value = 3 * k + 1;
            c.wide = (long) k << 33;
            if (last == null) first = c;
            else last.next = c;
            last = c;
        }
        return first;
    }

    static int spin(int k) {
        int s = 0;
        for (int i = 0; i < k; i++) s += i;
        return s;
    }

    static int combine(Polls c, int[] a, int s) {
        return c.value + a.length * s;
    }

    // Without calls, field and array access only: the back edge is the loop's one poll, and cur,
    // next, acc and seen live in locals across it. With calls, cur and acc also lie on the operand
    // stack while spin runs and polls at its own back edges.
    static int walk(int n, boolean calls) {
        Polls cur = list(n);
        int[] acc = new int[4];
        Polls[] seen = new Polls[8];
        int count = 0;
        long wides = 0;
        int total = 0;
        while (cur != null) {
            if (calls) total += combine(cur, acc, spin((count & 7) + 2));
            Polls next = cur.next;
            cur.next = null;
            acc[count & 3] += cur.value;
            wides += cur.wide;
            seen[count & 7] = cur;
            count++;
            cur = next;
        }
        if (calls) {
            int expected = 0;
            for (int k = 0; k < n; k++) {
                int j = (k & 7) + 2;
                expected += 3 * k + 1 + 4 * (j * (j - 1) / 2);
            }
            if (total != expected) return 20;
        }
        return check(n, count, wides, acc, seen, calls ? 10 : 0);
    }

    // 0 when the walk saw every cell whole; else the number of the first failed check (plus base).
    static int check(int n, int count, long wides, int[] acc, Polls[] seen, int base) {
        if (count != n) return base + 1;
        long expectedWides = 0;
        int[] expectedAcc = new int[4];
        for (int k = 0; k < n; k++) {
            expectedWides += (long) k << 33;
            expectedAcc[k & 3] += 3 * k + 1;
        }
        if (wides != expectedWides) return base + 2;
        for (int j = 0; j < 4; j++) {
            if (acc[j] != expectedAcc[j]) return base + 3;
        }
        for (int j = 0; j < 8; j++) {
            int k = n - 1 - ((n - 1 - j) & 7);
            Polls c = seen[j];
            if (c == null || c.value != 3 * k + 1 || c.wide != (long) k << 33 || c.next != null) return base + 4;
        }
        return 0;
    }

    // Allocation in the loop: each cell is copied as the walk cuts it off, the copies linked in a
    // new list and kept in an array too, while cur, next, the last copy and the arrays live in
    // locals across every allocation (each of which may collect and move them all).
    static int copy(int n) {
        Polls cur = list(n);
        Polls[] kept = new Polls[n];
        Polls head = null, last = null;
        int count = 0;
        while (cur != null) {
            Polls next = cur.next;
            cur.next = null;
            Polls c = new Polls();
            c.value = cur.value * 2;
            c.wide = cur.wide + 1;
            int[] box = new int[(count & 3) + 1];
            box[box.length - 1] = cur.value;
            c.value += box[box.length - 1] - cur.value;
            if (last == null) head = c;
            else last.next = c;
            last = c;
            kept[count++] = c;
            cur = next;
        }
        if (count != n) return 31;
        int k = 0;
        for (Polls c = head; c != null; c = c.next, k++) {
            if (c != kept[k] || c.value != 2 * (3 * k + 1) || c.wide != ((long) k << 33) + 1) return 32;
        }
        return k == n ? 0 : 33;
    }

    // Collects and compacts the heap (a native that compiled code calls directly).
    static native int collect();

    // The walk with a collection in every step, made by a native the loop calls: cur, acc, seen
    // and count live in locals across it, and every collection moves the cells they refer to.
    static int walkCollecting(int n) {
        Polls cur = list(n);
        int[] acc = new int[4];
        Polls[] seen = new Polls[8];
        int count = 0;
        long wides = 0;
        while (cur != null) {
            Polls next = cur.next;
            cur.next = null;
            collect();
            acc[count & 3] += cur.value;
            wides += cur.wide;
            seen[count & 7] = cur;
            count++;
            cur = next;
        }
        return check(n, count, wides, acc, seen, 30);
    }

    public static int run(int n) {
        int r = walk(n, false);
        if (r == 0) r = walk(n, true);
        return r != 0 ? r : copy(n);
    }
}
