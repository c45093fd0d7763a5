package javax.microedition.pim;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.UnsupportedEncodingException;

// The PIM of the device: one instance, made at the first getInstance (the image runs static
// initialisers when the VM starts, so the store is not opened before a program asks for it); it
// opens the connection to the store, and a store that cannot be opened makes that call throw
// IOException.
public abstract class PIM {
    public static final int CONTACT_LIST = 1;
    public static final int EVENT_LIST = 2;
    public static final int TODO_LIST = 3;
    public static final int READ_ONLY = 1;
    public static final int WRITE_ONLY = 2;
    public static final int READ_WRITE = 3;

    private static PIM instance;

    public static synchronized PIM getInstance() {
        if (instance == null) instance = com.vorn.pim.PIMImpl.create();
        return instance;
    }

    protected PIM() {
    }

    public abstract PIMList openPIMList(int pimListType, int mode) throws PIMException;

    public abstract PIMList openPIMList(int pimListType, int mode, String name) throws PIMException;

    public abstract String[] listPIMLists(int pimListType);

    public abstract PIMItem[] fromSerialFormat(InputStream is, String enc)
            throws PIMException, UnsupportedEncodingException;

    public abstract void toSerialFormat(PIMItem item, OutputStream os, String enc, String dataFormat)
            throws PIMException, UnsupportedEncodingException;

    public abstract String[] supportedSerialFormats(int pimListType);
}
