package vorn.suite;

// What classes of every class-file version the suite holds compute, subroutines (jsr and ret)
// and string concatenation (StringBuilder); each result is a line "old: ...". The same lines come from the JDK running the
// same classes, which the test compares.
public class Old {
    private static final String[] JOBS = {
        "vorn.suite.V45", "vorn.suite.V46", "vorn.suite.V47", "vorn.suite.V48", "vorn.suite.V49",
        "vorn.suite.V50", "vorn.suite.V51", "vorn.suite.V52",
    };

    public static void report() {
        for (int i = 0; i < JOBS.length; i++) {
            String line;
            try {
                line = ((Job) Class.forName(JOBS[i]).newInstance()).run();
            } catch (Throwable t) {
                line = t.toString();
            }
            System.out.println("old: " + JOBS[i] + " " + line);
        }
        System.out.println("old: jsr " + Subroutines.finallyAdd(3) + " " + Subroutines.nested("x") + " "
                + Subroutines.wide(7) + " " + Subroutines.leaveBoth(5) + " " + Subroutines.noReturn(21));
        int guarded = Subroutines.guarded(6);
        String thrown = "not thrown";
        try {
            Subroutines.guarded(-1);
        } catch (IllegalArgumentException e) {
            thrown = "thrown";
        }
        System.out.println("old: jsr guarded " + guarded + " " + thrown + " " + Subroutines.count());
        Object none = null;
        System.out.println("old: concat " + 42 + 'c' + 1.5f + true + none + -7L + 2.25);
        System.out.println("old: table " + BigTable.sum());
    }
}
