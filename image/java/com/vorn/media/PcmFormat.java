package com.vorn.media;

// The format of PCM content, read from its RIFF WAVE header; the realize native opens the audio
// device with it.
public final class PcmFormat {
    int channels;
    int sampleRate;
    int bitsPerSample;

    PcmFormat(int channels, int sampleRate, int bitsPerSample) {
        this.channels = channels;
        this.sampleRate = sampleRate;
        this.bitsPerSample = bitsPerSample;
    }

    int bytesPerSecond() {
        return channels * bitsPerSample / 8 * sampleRate;
    }
}
