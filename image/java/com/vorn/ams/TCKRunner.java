package com.vorn.ams;

// The runner of compatibility test suites (vorn -tck URL, -autotest URL, -tck1 URL): a test
// server hands out the suites of a test run, one a request, at one URL. The runner fetches the
// suite the URL answers with (a JAD or a JAR), installs it, runs its first MIDlet to its end,
// removes the suite and fetches again, until the server answers that there is nothing more (404
// Not Found, 204 No Content or an empty body); with "TCKRunnerMIDP.single" it stops after one
// suite. The tests report their results to the server themselves; the runner prints one line a
// suite with how its MIDlet ended, so that a run can be followed on the console.
//
// Every MIDlet runs in a VM run of its own, as under the manager: a run of the runner installs
// and asks for the MIDlet's run, whose end asks for a run of the runner again, which removes the
// suite (its storage folder comes with the request) and fetches the next.
//
// The exit status: 0 when the server had nothing more (or the one suite of -tck1 ran), NOT_INSTALLED
// when a suite could not be fetched or installed (the line says why; the run stops there, so that
// a server that cannot be reached is not asked again and again), 2 when no URL was given.
public class TCKRunner extends Manager {
    static final String URL = "TCKRunnerMIDP.URL";
    static final String SINGLE = "TCKRunnerMIDP.single";
    static final int NO_URL = 2;

    public TCKRunner() {
    }

    int serve(String[] request, String[] args) {
        if (request != null && request[0] != null) {
            runTest(request[0], request[1]);
            if (Main.runState() == Main.STATE_STOP) {
                return 0;
            }
            // The runner takes over again: it removes the suite and fetches the next.
            return AmsNatives.setNextRun(null, null, request[1], AFTER_LAUNCHER, null) ? NEXT_RUN : 0;
        }
        if (request != null && request[1] != null) {
            remove(request[1]);
            if ("1".equals(System.getProperty(SINGLE))) {
                return 0;
            }
        }
        return fetchNext();
    }

    // Fetches and installs the next suite and asks for its MIDlet's run.
    private int fetchNext() {
        String url = System.getProperty(URL);
        if (url == null || url.length() == 0) {
            System.out.println("vorn: test runner: no URL of a test server given (-tck URL)");
            return NO_URL;
        }
        Suite suite;
        try {
            suite = Installer.installNext(url);
        } catch (Exception e) {
            System.out.println(new StringBuffer("vorn: test runner: cannot install the suite of ").append(url)
                    .append(": ").append(e.getMessage() != null ? e.getMessage() : e.toString()).toString());
            return NOT_INSTALLED;
        }
        if (suite == null) {
            System.out.println(new StringBuffer("vorn: test runner: ").append(url)
                    .append(" has no more suites").toString());
            return 0;
        }
        if (suite.getMidletCount() == 0) {
            System.out.println(line(suite, "has no MIDlet"));
            remove(suite.getStorageFolder());
            return NOT_INSTALLED;
        }
        if (!launch(suite, suite.getMidletClass(0), AFTER_LAUNCHER)) {
            System.out.println(line(suite, "cannot be run"));
            remove(suite.getStorageFolder());
            return CANNOT_RUN;
        }
        return NEXT_RUN;
    }

    // The MIDlet of the suite whose image this run's VM holds, to its end.
    private void runTest(String className, String storage) {
        Suite[] suites = Suite.all();
        if (suites.length != 1) {
            String problem = AmsNatives.suiteImageProblem();
            System.out.println(new StringBuffer("vorn: test runner: cannot run ").append(className).append(": ")
                    .append(problem != null ? problem : "its suite is not there").toString());
            return;
        }
        boolean ran = runMidlet(className, suites[0]);
        System.out.println(line(suites[0], ran ? className.concat(" ended") : className.concat(" could not be run")));
    }

    private static String line(Suite s, String what) {
        return new StringBuffer("vorn: test runner: ").append(s.getName()).append(' ').append(s.getVersion())
                .append(": ").append(what).toString();
    }

    // Takes the suite of that storage folder off the device, with everything it kept.
    private static void remove(String storage) {
        Suite[] installed = SuiteDatabase.suites();
        for (int i = 0; i < installed.length; i++) {
            if (installed[i].getStorageFolder().equals(storage)) {
                try {
                    Installer.remove(installed[i]);
                } catch (Exception e) {
                    System.out.println(new StringBuffer("vorn: test runner: cannot remove ")
                            .append(installed[i].getName()).append(": ").append(e.getMessage()).toString());
                }
                return;
            }
        }
    }
}
