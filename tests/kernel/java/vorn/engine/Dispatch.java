package vorn.engine;

// Virtual, super and interface calls, type checks, and an interface call on a receiver that does
// not implement the interface (runtime code 5: java/lang/Error).
public class Dispatch {
    interface Speaker {
        int speak();
    }

    interface Loud extends Speaker {
        int volume();
    }

    abstract static class Animal implements Speaker {
        int legs() { return 4; }
        public int speak() { return 1; }
    }

    static class Dog extends Animal implements Loud {
        public int speak() { return 2; }
        public int volume() { return 10; }
        int legs() { return super.legs() + 10; }
    }

    static class Puppy extends Dog {
        public int speak() { return super.speak() * 10; }
    }

    // Returns its argument: lets Java code hold an object of a class that does not implement Speaker
    // in a Speaker variable.
    static native Speaker fake(Object o);

    public static int run() {
        Animal a = new Dog();
        if (a.speak() != 2) return 1;
        if (a.legs() != 14) return 2;
        Speaker s = new Puppy();
        if (s.speak() != 20) return 3;
        Loud l = new Puppy();
        if (l.volume() != 10 || l.speak() != 20) return 4;
        if (!(s instanceof Loud) || !(s instanceof Animal) || !(s instanceof Object)) return 5;
        Object plain = new Object();
        if (plain instanceof Speaker || plain instanceof Dog) return 6;
        Object o = new Dog();
        try {
            Puppy p = (Puppy) o;
            return 7 + p.speak();
        } catch (ClassCastException e) {
        }
        Dog none = (Dog) (Object) null;
        if (none != null) return 8;
        try {
            fake(plain).speak();
            return 9;
        } catch (Error e) {
            if (e.getClass() != Error.class) return 10;
        }
        Object[] strings = new Dog[2];
        try {
            strings[0] = plain;
            return 11;
        } catch (ArrayStoreException e) {
        }
        strings[1] = new Puppy();
        if (!(strings instanceof Animal[]) || (strings instanceof Puppy[]) || !(strings instanceof Object[])) return 12;
        if (((Dog[]) strings)[1].speak() != 20) return 13;
        return 0;
    }
}
