package com.vorn.wma;

import javax.wireless.messaging.TextMessage;

public final class TextObject extends MessageObject implements TextMessage {
    private String text;

    public TextObject(String address, String text, long time) {
        super(address, time);
        this.text = text;
    }

    public String getPayloadText() {
        return text;
    }

    public void setPayloadText(String data) {
        text = data;
    }
}
