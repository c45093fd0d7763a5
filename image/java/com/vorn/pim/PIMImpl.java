package com.vorn.pim;

import com.vorn.kernel.Finalizable;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.UnsupportedEncodingException;
import java.util.Vector;
import javax.microedition.pim.Contact;
import javax.microedition.pim.Event;
import javax.microedition.pim.PIM;
import javax.microedition.pim.PIMException;
import javax.microedition.pim.PIMItem;
import javax.microedition.pim.PIMList;
import javax.microedition.pim.ToDo;

// The PIM of the device. Made once, by PIM's class initialiser; it holds the connection to the
// store for as long as it lives.
public final class PIMImpl extends PIM implements Finalizable {
    int holdsStoreUse;

    private PIMImpl() throws IOException {
        if (init() != 0) throw new IOException();
    }

    // The instance; a store that cannot be opened makes the caller (PIM's class initialiser) throw
    // the IOException.
    public static PIM create() {
        try {
            return new PIMImpl();
        } catch (IOException e) {
            PIMImpl.<RuntimeException>raise(e);
            return null;
        }
    }

    private static <T extends Throwable> void raise(Throwable t) throws T {
        throw (T) t;
    }

    private native int init();

    public native void finalize();

    private native byte[] listPIMLists0(int pimListType);

    public PIMList openPIMList(int pimListType, int mode) throws PIMException {
        return openPIMList(pimListType, mode, null);
    }

    public PIMList openPIMList(int pimListType, int mode, String name) throws PIMException {
        if (mode < READ_ONLY || mode > READ_WRITE) throw new IllegalArgumentException();
        PIMListImpl list;
        switch (pimListType) {
            case CONTACT_LIST:
                list = new ContactListImpl(mode, name);
                break;
            case EVENT_LIST:
                list = new EventListImpl(mode, name);
                break;
            case TODO_LIST:
                list = new ToDoListImpl(mode, name);
                break;
            default:
                throw new IllegalArgumentException();
        }
        list.open();
        return list;
    }

    public String[] listPIMLists(int pimListType) {
        return names(listPIMLists0(pimListType));
    }

    // The names of a list-name blob: a big-endian count, then each name's big-endian length and
    // bytes.
    static String[] names(byte[] blob) {
        if (blob == null || blob.length < 4) return new String[0];
        int count = readInt(blob, 0);
        if (count < 0 || count > blob.length / 4) return new String[0];
        String[] out = new String[count];
        int at = 4;
        for (int i = 0; i < count; i++) {
            int length = at + 4 <= blob.length ? readInt(blob, at) : -1;
            if (length < 0 || length > blob.length - at - 4) return new String[0];
            char[] chars = new char[length];
            for (int k = 0; k < length; k++) chars[k] = (char) (blob[at + 4 + k] & 0xff);
            out[i] = new String(chars);
            at += 4 + length;
        }
        return out;
    }

    static int readInt(byte[] b, int at) {
        return ((b[at] & 0xff) << 24) | ((b[at + 1] & 0xff) << 16) | ((b[at + 2] & 0xff) << 8) | (b[at + 3] & 0xff);
    }

    public PIMItem[] fromSerialFormat(InputStream is, String enc) throws PIMException, UnsupportedEncodingException {
        if (is == null) throw new NullPointerException();
        if (enc == null) enc = "UTF-8";
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        byte[] buffer = new byte[512];
        try {
            for (int n; (n = is.read(buffer, 0, buffer.length)) > 0;) bytes.write(buffer, 0, n);
        } catch (IOException e) {
            throw new PIMException(e.getMessage(), PIMException.GENERAL_ERROR);
        }
        Vector items = VText.readAll(new String(bytes.toByteArray(), enc));
        if (items.size() == 0) throw new PIMException(null, PIMException.GENERAL_ERROR);
        PIMItem[] out = new PIMItem[items.size()];
        items.copyInto(out);
        return out;
    }

    public void toSerialFormat(PIMItem item, OutputStream os, String enc, String dataFormat)
            throws PIMException, UnsupportedEncodingException {
        if (item == null || os == null || dataFormat == null) throw new NullPointerException();
        if (enc == null) enc = "UTF-8";
        boolean card = dataFormat.equals("VCARD/2.1");
        if (!card && !dataFormat.equals("VCALENDAR/1.0")) throw new IllegalArgumentException();
        if (card != (item instanceof Contact) || !(item instanceof PIMItemImpl)) throw new IllegalArgumentException();
        byte[] text = VText.write((PIMItemImpl) item).getBytes(enc);
        try {
            os.write(text);
        } catch (IOException e) {
            throw new PIMException(e.getMessage(), PIMException.GENERAL_ERROR);
        }
    }

    public String[] supportedSerialFormats(int pimListType) {
        switch (pimListType) {
            case CONTACT_LIST:
                return new String[] {"VCARD/2.1"};
            case EVENT_LIST:
            case TODO_LIST:
                return new String[] {"VCALENDAR/1.0"};
            default:
                throw new IllegalArgumentException();
        }
    }
}
