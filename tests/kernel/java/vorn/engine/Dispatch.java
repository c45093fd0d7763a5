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

    // Classes that implement two interfaces in either order, directly or through their superclass,
    // for call sites that see several receiver classes and sites that call another method of the
    // same interface on the same classes.
    interface Shape {
        int area();
        int sides();
    }

    interface Label {
        int label();
    }

    static class Square implements Label, Shape {
        public int area() { return 4; }
        public int sides() { return 4; }
        public int label() { return 100; }
    }

    static class Triangle implements Shape, Label {
        public int area() { return 3; }
        public int sides() { return 3; }
        public int label() { return 200; }
    }

    static class BigSquare extends Square {
        public int area() { return 400; }
    }

    static int areaOf(Shape s) { return s.area(); }
    static int sidesOf(Shape s) { return s.sides(); }
    static int labelOf(Label l) { return l.label(); }
    static int speakOf(Speaker s) { return s.speak(); }

    static int polymorphic() {
        Object[] all = {new Square(), new Triangle(), new BigSquare(), new Triangle(), new BigSquare(), new Square()};
        int[] areas = {4, 3, 400, 3, 400, 4};
        int[] sides = {4, 3, 4, 3, 4, 4};
        int[] labels = {100, 200, 100, 200, 100, 100};
        for (int round = 0; round < 3; round++) {
            for (int i = 0; i < all.length; i++) {
                if (areaOf((Shape) all[i]) != areas[i]) return 1;
                if (sidesOf((Shape) all[i]) != sides[i]) return 2;
                if (labelOf((Label) all[i]) != labels[i]) return 3;
            }
        }
        // A site that has seen implementors meets an object that is none, and then implementors again.
        for (int round = 0; round < 2; round++) {
            if (speakOf(new Dog()) != 2 || speakOf(new Puppy()) != 20) return 4;
            try {
                speakOf(fake(new Square()));
                return 5;
            } catch (Error e) {
                if (e.getClass() != Error.class) return 6;
            }
        }
        return 0;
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
        int calls = polymorphic();
        if (calls != 0) return 20 + calls;
        return 0;
    }
}
