package vorn.test;

public final class Square extends Polygon {
    public Square(int size) {
        this.size = size;
    }

    public int area() {
        return size * size;
    }

    public int sides() {
        return 4;
    }

    public String toString() {
        return "Grüße €";
    }

    public int hashCode() {
        return area();
    }

    // Calls of every kind, a loop and a handler, so the code map has sites with references.
    public static int exercise(Shape s, Object o, int n) {
        Polygon p = (Polygon) s;
        int total = 0;
        for (int i = 0; i < n; i++) {
            total += s.area() + p.perimeter() + o.hashCode();
        }
        try {
            total += ((Named) o).name().length();
        } catch (ClassCastException e) {
            total = -total;
        }
        String[][] grid = new String[2][3];
        grid[1][2] = p.name();
        return total + grid.length + Natives.twice(n);
    }
}
