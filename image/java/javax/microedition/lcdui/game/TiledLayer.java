package javax.microedition.lcdui.game;

import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;

// A grid of cells, each empty (0), showing a static tile (1 to the number of tiles of the image,
// numbered in rows from the top-left) or an animated tile (-1, -2, ...), which stands for a static
// tile the game changes over time.
public class TiledLayer extends Layer {
    private final int columns;
    private final int rows;
    private final int[] cells;
    private Image image;
    private int tileWidth;
    private int tileHeight;
    private int staticTileCount;
    // The static tile of each animated tile: entry k is animated tile -(k + 1).
    private int[] animated = new int[4];
    private int animatedCount;

    public TiledLayer(int columns, int rows, Image image, int tileWidth, int tileHeight) {
        super(0, 0);
        if (image == null) {
            throw new NullPointerException();
        }
        if (columns < 1 || rows < 1) {
            throw new IllegalArgumentException();
        }
        useTiles(image, tileWidth, tileHeight);
        // The layer's size in pixels must fit an int.
        if ((long) columns * tileWidth > Integer.MAX_VALUE || (long) rows * tileHeight > Integer.MAX_VALUE) {
            throw new IllegalArgumentException();
        }
        this.columns = columns;
        this.rows = rows;
        cells = new int[checkedCellCount(columns, rows)];
        setSize(columns * tileWidth, rows * tileHeight);
    }

    // A grid too large for the heap is refused before anything is allocated.
    private static int checkedCellCount(int columns, int rows) {
        long n = (long) columns * rows;
        if (n > Integer.MAX_VALUE) {
            throw new IllegalArgumentException();
        }
        return (int) n;
    }

    private void useTiles(Image img, int tw, int th) {
        staticTileCount = cellsOf(img, tw, th);
        image = img;
        tileWidth = tw;
        tileHeight = th;
    }

    public int createAnimatedTile(int staticTileIndex) {
        if (staticTileIndex < 0 || staticTileIndex > staticTileCount) {
            throw new IndexOutOfBoundsException();
        }
        if (animatedCount == animated.length) {
            int[] longer = new int[animated.length * 2];
            System.arraycopy(animated, 0, longer, 0, animatedCount);
            animated = longer;
        }
        animated[animatedCount++] = staticTileIndex;
        return -animatedCount;
    }

    public void setAnimatedTile(int animatedTileIndex, int staticTileIndex) {
        checkAnimated(animatedTileIndex);
        if (staticTileIndex < 0 || staticTileIndex > staticTileCount) {
            throw new IndexOutOfBoundsException();
        }
        animated[-animatedTileIndex - 1] = staticTileIndex;
    }

    public int getAnimatedTile(int animatedTileIndex) {
        checkAnimated(animatedTileIndex);
        return animated[-animatedTileIndex - 1];
    }

    private void checkAnimated(int animatedTileIndex) {
        if (animatedTileIndex >= 0 || animatedTileIndex < -animatedCount) {
            throw new IndexOutOfBoundsException();
        }
    }

    private void checkTile(int tileIndex) {
        if (tileIndex > staticTileCount || tileIndex < -animatedCount) {
            throw new IndexOutOfBoundsException();
        }
    }

    public void setCell(int col, int row, int tileIndex) {
        checkCell(col, row);
        checkTile(tileIndex);
        cells[row * columns + col] = tileIndex;
    }

    public int getCell(int col, int row) {
        checkCell(col, row);
        return cells[row * columns + col];
    }

    private void checkCell(int col, int row) {
        if (col < 0 || col >= columns || row < 0 || row >= rows) {
            throw new IndexOutOfBoundsException();
        }
    }

    public void fillCells(int col, int row, int numCols, int numRows, int tileIndex) {
        if (numCols < 0 || numRows < 0) {
            throw new IllegalArgumentException();
        }
        if (col < 0 || row < 0 || (long) col + numCols > columns || (long) row + numRows > rows) {
            throw new IndexOutOfBoundsException();
        }
        checkTile(tileIndex);
        for (int r = row; r < row + numRows; r++) {
            for (int c = col; c < col + numCols; c++) {
                cells[r * columns + c] = tileIndex;
            }
        }
    }

    public final int getCellWidth() {
        return tileWidth;
    }

    public final int getCellHeight() {
        return tileHeight;
    }

    public final int getColumns() {
        return columns;
    }

    public final int getRows() {
        return rows;
    }

    // A new tile set of as many tiles or more keeps the cells and the animated tiles; a smaller one
    // empties every cell and forgets the animated tiles.
    public void setStaticTileSet(Image image, int tileWidth, int tileHeight) {
        if (image == null) {
            throw new NullPointerException();
        }
        if (tileWidth < 1 || tileHeight < 1 || (long) columns * tileWidth > Integer.MAX_VALUE
                || (long) rows * tileHeight > Integer.MAX_VALUE) {
            throw new IllegalArgumentException();
        }
        int previousCount = staticTileCount;
        useTiles(image, tileWidth, tileHeight);
        if (staticTileCount < previousCount) {
            for (int i = 0; i < cells.length; i++) {
                cells[i] = 0;
            }
            animatedCount = 0;
        }
        setSize(columns * tileWidth, rows * tileHeight);
    }

    // The static tile a cell shows (0: none).
    private int staticTileAt(int cell) {
        int t = cells[cell];
        return t < 0 ? animated[-t - 1] : t;
    }

    // The cells an area within the layer's bounds meets: {first column, first row, last column,
    // last row}.
    private int[] cellRange(int[] area) {
        return new int[] {(area[0] - x) / tileWidth, (area[1] - y) / tileHeight,
            (area[0] + area[2] - 1 - x) / tileWidth, (area[1] + area[3] - 1 - y) / tileHeight};
    }

    // Only the cells that meet the clip are drawn.
    public final void paint(Graphics g) {
        if (g == null) {
            throw new NullPointerException();
        }
        if (!visible) {
            return;
        }
        int[] area = Collision.intersect(new int[] {x, y, width, height},
                new int[] {g.getClipX(), g.getClipY(), g.getClipWidth(), g.getClipHeight()});
        if (area == null) {
            return;
        }
        int[] range = cellRange(area);
        int tilesPerRow = image.getWidth() / tileWidth;
        for (int r = range[1]; r <= range[3]; r++) {
            for (int c = range[0]; c <= range[2]; c++) {
                int tile = staticTileAt(r * columns + c);
                if (tile == 0) {
                    continue;
                }
                tile--;
                g.drawRegion(image, (tile % tilesPerRow) * tileWidth, (tile / tilesPerRow) * tileHeight, tileWidth,
                        tileHeight, Sprite.TRANS_NONE, x + c * tileWidth, y + r * tileHeight,
                        Graphics.TOP | Graphics.LEFT);
            }
        }
    }

    // Whether a sprite collides with the cells in the area (within this layer's bounds): a
    // non-empty cell is solid, or, with the sprite's mask given, its tile's opaque pixels are.
    boolean collides(int[] area, Collision.Mask sprite) {
        int[] range = cellRange(area);
        int tilesPerRow = image.getWidth() / tileWidth;
        for (int r = range[1]; r <= range[3]; r++) {
            for (int c = range[0]; c <= range[2]; c++) {
                int tile = staticTileAt(r * columns + c);
                if (tile == 0) {
                    continue;
                }
                if (sprite == null) {
                    return true;
                }
                int left = x + c * tileWidth;
                int top = y + r * tileHeight;
                int[] part = Collision.intersect(area, new int[] {left, top, tileWidth, tileHeight});
                tile--;
                // The tile's image placed so that the tile lies over its cell.
                int imageLeft = left - (tile % tilesPerRow) * tileWidth;
                int imageTop = top - (tile / tilesPerRow) * tileHeight;
                if (Collision.overlap(part, sprite, new Collision.ImageMask(image, imageLeft, imageTop, part))) {
                    return true;
                }
            }
        }
        return false;
    }
}
