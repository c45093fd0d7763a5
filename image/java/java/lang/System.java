package java.lang;

public final class System {
    private System() {
    }
}
