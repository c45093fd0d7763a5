package com.vorn.wma;

import java.util.Date;
import javax.wireless.messaging.Message;

// What text and binary messages share: the address ("sms://" + number, ":" + port) and, for a
// received message, when it arrived.
public abstract class MessageObject implements Message {
    private String address;
    private Date timestamp;

    protected MessageObject(String address, long time) {
        this.address = address;
        this.timestamp = time == 0 ? null : new Date(time);
    }

    public String getAddress() {
        return address;
    }

    public void setAddress(String address) {
        this.address = address;
    }

    public Date getTimestamp() {
        return timestamp;
    }
}
