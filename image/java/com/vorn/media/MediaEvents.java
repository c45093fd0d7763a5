package com.vorn.media;

import com.vorn.kernel.EventDispatcher;
import com.vorn.kernel.EventListener;
import java.util.Hashtable;

// The listener of media events (type 400): the sub-code names the native player, the arguments
// are {event, value}. Each event goes to the player that the native player belongs to.
final class MediaEvents extends EventListener {
    private static MediaEvents listener;
    private static Hashtable players;

    private MediaEvents() {
    }

    static synchronized void register(PlayerImpl player) {
        if (listener == null) {
            listener = new MediaEvents();
            players = new Hashtable();
            EventDispatcher.addListener(listener, 400);
        }
        players.put(new Integer(player.peer.player), player);
    }

    static synchronized void unregister(int word) {
        if (players != null) {
            players.remove(new Integer(word));
        }
    }

    private static synchronized PlayerImpl playerOf(int word) {
        return players == null ? null : (PlayerImpl) players.get(new Integer(word));
    }

    public void handleEvent(int eventType, int subCode, Object arguments) {
        PlayerImpl player = playerOf(subCode);
        if (player == null || !(arguments instanceof int[]) || ((int[]) arguments).length != 2) {
            return;
        }
        int[] pair = (int[]) arguments;
        player.mediaEvent(pair[0], pair[1]);
    }
}
