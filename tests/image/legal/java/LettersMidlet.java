// Letters on the phone.
public class LettersMidlet extends vorn.legal.Check {
    protected void check() throws Exception {
        Letters.run();
    }
}
