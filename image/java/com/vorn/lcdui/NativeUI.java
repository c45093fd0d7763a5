package com.vorn.lcdui;

import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;

// The peer natives of the LCDUI: they show displayables on the form window and change what it
// shows, through the form protocol to the UI thread. Displayables are named by the id their show
// gave (Canvas, GameCanvas, Form, Alert) or their peer handle (List, TextBox); items by their
// native handle.
public final class NativeUI {
    private NativeUI() {
    }

    // ---- Displayables ----
    public static native int showCanvas(Object canvas);

    public static native int showGameCanvas(Object canvas);

    public static native int showForm(Object form);

    public static native int showAlert(Object alert);

    public static native int showList(Object list, boolean[] selected);

    public static native int showTextBox(Object textBox, String text);

    public static native void setTitle(String title);

    public static native void setTicker(Object displayable, String text);

    public static native int addCommand(Object command);

    public static native int removeCommand(Object command);

    public static native int setCommands(Object displayable);

    public static native int getDisplayWidth();

    public static native int getDisplayHeight();

    public static native int canvasGetWidth(boolean fullScreen);

    public static native int canvasGetHeight(boolean fullScreen);

    public static native void canvasFlushGraphics(Graphics g, int x, int y, int w, int h);

    public static native void gameCanvasFlushGraphics(Graphics g, int x, int y, int w, int h);

    public static native void canvasFlushAll(Graphics g);

    public static native void gameCanvasFlushAll(Graphics g);

    public static native int setFullScreenMode(int id, boolean on);

    // Where a canvas's picture starts on the form window.
    public static native int canvasGetX();

    public static native int canvasGetY();

    // A displayable's command listener changed.
    public static native void displayableListenerChanged();

    // ---- The current Alert, List and TextBox ----
    public static native int alertSetString(String s);

    public static native int alertSetImage(Image image);

    public static native void alertSetIndicator(int a, int b, Object gauge, boolean set);

    public static native boolean alertHasScrollBar();

    // An Alert's type or timeout changed, or the Alert was dismissed: the form window has nothing
    // to change.
    public static native void alertTypeChanged();

    public static native void alertTimeoutChanged();

    public static native void alertDismissed();

    public static native int listSetSelectCommand(Object command);

    public static native int listSetSelectedIndex(int index, boolean selected);

    public static native void listSetSelectedFlags(boolean[] flags);

    public static native int listUpdateElement(String s, Image image, int index, int count);

    // The fit policy and the element fonts of a List (its rows are drawn in the item font).
    public static native void listFitPolicyChanged();

    public static native void listFontChanged();

    // The single selected index of a List that has none (MULTIPLE).
    public static native int listNoSingleSelection();

    public static native int textBoxReplaceText(int peer, int position, int length, String s);

    public static native int textBoxSetConstraints(int peer, int constraints);

    public static native int textBoxSetInitialInputMode(int peer, int mode);

    public static native int textBoxSetMaxSize(int peer, int size);

    public static native int textBoxGetCaretPosition(int peer);

    // The platform's word on a text for the constraints (the class library checks it first).
    public static native int textBoxIsValid();

    public static native int createTextField(Object item, String text);

    public static native int textFieldReplaceText(int item, int position, int length, String s);

    public static native int textFieldSetConstraints(int item, int constraints);

    public static native int textFieldSetInitialInputMode(int item, int mode);

    public static native int textFieldSetMaxSize(int item, int size);

    public static native int textFieldGetCaretPosition(int item);

    public static native int textFieldIsValid();

    // ---- Form items ----
    public static native int formSetFocus(int item);

    public static native void formCommitItem(int unused, int item);

    public static native int formSetItem(int form, int item, int index, int count);

    public static native int itemAddCommand(int item, Object command);

    public static native int itemRemoveCommand(int item, Object command);

    public static native int itemSetDefaultCommand(int item, Object command);

    public static native int itemSetLabel(int item, String label);

    // The size of an item whose size is not locked, as the form window lays it out: its label over
    // the window a kind of item (the kinds of the create natives: 7 StringItem ... 14 Spacer) makes
    // for its content: the text and appearance of a string item, the image's size (a x b) of an
    // image item, the choice type (a) and element count (b) of a choice group, the maximum (a) of
    // a gauge, the content size (a x b) of a custom item or a spacer. The width in the high word,
    // the height in the low one.
    public static native long itemSize(String label, int kind, String text, int appearance, int a, int b);

    // An item's layout or preferred size changed: the form window lays its items out by itself.
    public static native void itemLayoutChanged();

    public static native void itemPreferredSizeChanged();

    public static native void stringItemFontChanged();

    public static native void imageItemAltTextChanged();

    // A Form's item state listener changed.
    public static native void formListenerChanged();

    public static native int createStringItem(Object item);

    public static native int createImageItem(Object item);

    public static native int createSpacer(Object item);

    public static native int createChoiceGroup(Object item, boolean[] selected);

    public static native int choiceUpdateElement(int peer, String s, Image image, int index, int count);

    public static native int choiceSetSelectedIndex(int peer, int index, boolean selected);

    public static native void choiceSetSelectedFlags(int peer, boolean[] flags);

    public static native void choiceFitPolicyChanged();

    public static native void choiceFontChanged();

    public static native int stringItemSetText(int item, String text);

    public static native int imageItemSetImage(int item, Image image);

    public static native int spacerSetSize(int item, int width, int height);

    // A spacer's size is at most the screen's.
    public static native int clampToScreenWidth(int width);

    public static native int clampToScreenHeight(int unused, int height);

    public static native int createGauge(Object item);

    public static native int gaugeSetMaxAndValue(int item, int max, int value);

    public static native int gaugeSetValue(int item, int value);

    // Mode: DATE, TIME or DATE_TIME, with 0x100 when the field has a date.
    public static native int createDateField(Object item, int mode, int dateHigh, int dateLow);

    public static native int dateFieldSetModeAndDate(int item, int mode, int dateHigh, int dateLow);

    public static native int dateFieldSetDate(int item, int dateHigh, int dateLow);

    // A CustomItem of minimum and preferred content sizes; the form window decides its size.
    public static native int createCustomItem(Object item, int minWidth, int minHeight, int prefWidth, int prefHeight);

    // Shows the whole target image of the Graphics.
    public static native int customItemRepaint(int item, Graphics g);

    // Shows a part of the target image of the Graphics (null: of the image shown).
    public static native int customItemRepaintRegion(int item, Graphics g, int x, int y, int w, int h);

    // The answer to a traversal request: whether the item traversed inside itself, and the direction.
    public static native int customItemTraverseResult(int item, boolean traversed, int direction);

    // A size request; the new size comes back as events.
    public static native int customItemSetSize(int item, int minWidth, int minHeight, int prefWidth, int prefHeight);

    public static native int customItemGetWidth(int item);

    public static native int customItemGetHeight(int item);

    // The window of the custom item's peer on the shown form (0: none): a video shows in it.
    public static native int customItemGetWindow(int item);

    // ---- The display manager ----
    public static native int getColor(int specifier);

    public static native int getBorderStyle(boolean highlighted);

    public static native int getBestImageWidth();

    public static native int getBestImageHeight();

    public static native void flushAll(Graphics g);

    public static native int playAlertSound(int type);

    public static native int resetForm();

    // The display manager showed a displayable, or dropped one.
    public static native void displayShown();

    public static native void displayDropped();

    public static native int nextNativeId();
}
