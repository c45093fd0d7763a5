package vorn.test;

// Static initialisers: Order's needs Later's, so Later's runs first.
public class Order {
    public static int value = Later.value + 1;
}
