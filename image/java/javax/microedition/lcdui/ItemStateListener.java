package javax.microedition.lcdui;

// Hears of the changes the user makes to the items of a Form.
public interface ItemStateListener {
    void itemStateChanged(Item item);
}
