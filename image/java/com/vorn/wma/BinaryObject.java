package com.vorn.wma;

import javax.wireless.messaging.BinaryMessage;

public final class BinaryObject extends MessageObject implements BinaryMessage {
    private byte[] data;

    public BinaryObject(String address, byte[] data, long time) {
        super(address, time);
        this.data = data;
    }

    public byte[] getPayloadData() {
        return data;
    }

    public void setPayloadData(byte[] data) {
        this.data = data;
    }
}
