package com.vorn.media;

// Thrown by a peer's control call made with the failure flag when the native control reports -1.
public final class ControlFailedException extends RuntimeException {
    public ControlFailedException() {
    }
}
