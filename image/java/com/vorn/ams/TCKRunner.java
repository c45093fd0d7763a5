package com.vorn.ams;

// The runner of compatibility test suites (vorn -tck URL, -autotest URL, -tck1 URL): a test
// server hands out the suites of a test run, one a request, at one URL. The runner fetches the
// suite the URL answers with (a JAD or a JAR), installs it, runs its first MIDlet to its end,
// removes the suite and fetches again, until the server answers that there is nothing more (404
// Not Found, 204 No Content or an empty body); with "TCKRunnerMIDP.single" it stops after one
// suite. The tests report their results to the server themselves; the runner prints one line a
// suite with how its MIDlet ended, so that a run can be followed on the console.
//
// A suite that cannot be fetched or installed is reported in one line with the reason and the
// runner asks for the next: a harness hands out suites that are meant to be refused, and its
// server learns of the refusal by the next request. The same suite refused twice in a row (the
// same bytes, for the same reason) ends the run: a harness moves on after a refusal, so this is a
// server that hands out one file at every request, such as a plain static file server, and asking
// on would fetch it for ever. A server that gives no answer at all ends the run: at the run's
// first request it is a failure of the run (the URL is wrong, or the harness is not up); later the
// harness has gone away, which is how some harnesses end a run.
//
// Every MIDlet runs in a VM run of its own, as under the manager: a run of the runner installs
// and asks for the MIDlet's run, whose end asks for a run of the runner again, which removes the
// suite (its storage folder comes with the request) and fetches the next.
//
// The exit status: 0 when the run ended (the server had nothing more or went away, or the one
// suite of -tck1 ran), also when suites were refused on the way (their outcome is the harness's to
// judge); NOT_INSTALLED when the first request got no answer, the device cannot take an install
// (asking on would refuse every suite unasked), the same suite was refused twice in a row, or the
// one suite of -tck1 could not be installed; 2 when no URL was given.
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
            if (single()) {
                return 0;
            }
        }
        return fetchNext(request == null);
    }

    private static boolean single() {
        return "1".equals(System.getProperty(SINGLE));
    }

    // Fetches and installs suites until one can run, and asks for its MIDlet's run; `first` when
    // no request was made in this test run yet.
    private int fetchNext(boolean first) {
        String url = System.getProperty(URL);
        if (url == null || url.length() == 0) {
            Manager.say("vorn: test runner: no URL of a test server given (-tck URL)");
            return NO_URL;
        }
        try {
            return fetchFrom(url, first);
        } finally {
            Installer.forgetRefused();
        }
    }

    private int fetchFrom(String url, boolean first) {
        for (;; first = false) {
            Suite suite;
            try {
                suite = Installer.installNext(url);
            } catch (Installer.NotAsked e) {
                Manager.say(new StringBuffer("vorn: test runner: the device cannot take an install (")
                        .append(e.getMessage()).append("); the run ends").toString());
                return NOT_INSTALLED;
            } catch (Installer.NoAnswer e) {
                if (first) {
                    Manager.say(new StringBuffer("vorn: test runner: no answer from ")
                            .append(Installer.refusal(url, e)).toString());
                    return NOT_INSTALLED;
                }
                Manager.say(new StringBuffer("vorn: test runner: ").append(url).append(" answers no more (")
                        .append(Installer.reason(url, e)).append("); the run ends").toString());
                return 0;
            } catch (Installer.Refused e) {
                StringBuffer line = new StringBuffer("vorn: test runner: cannot install ").append(url);
                if (e.takenFor != null) {
                    line.append(" as ").append(e.takenFor);
                }
                Manager.say(line.append(": ").append(Installer.reason(url, e)).toString());
                if (single()) {
                    return NOT_INSTALLED;
                }
                if (e.again) {
                    Manager.say(new StringBuffer("vorn: test runner: ").append(url)
                            .append(" answered the same refused suite twice in a row; the run ends").toString());
                    return NOT_INSTALLED;
                }
                continue;
            } catch (Exception e) {
                Manager.say("vorn: test runner: cannot install ".concat(Installer.refusal(url, e)));
                if (single()) {
                    return NOT_INSTALLED;
                }
                continue;
            }
            if (suite == null) {
                Manager.say(new StringBuffer("vorn: test runner: ").append(url)
                        .append(" has no more suites").toString());
                return 0;
            }
            if (suite.getMidletCount() > 0 && launch(suite, suite.getMidletClass(0), AFTER_LAUNCHER)) {
                return NEXT_RUN;
            }
            Manager.say(line(suite, suite.getMidletCount() == 0 ? "has no MIDlet" : "cannot be run"));
            remove(suite.getStorageFolder());
            if (single()) {
                return CANNOT_RUN;
            }
        }
    }

    // The MIDlet of the suite whose image this run's VM holds, to its end.
    private void runTest(String className, String storage) {
        Suite[] suites = Suite.all();
        if (suites.length != 1) {
            String problem = AmsNatives.suiteImageProblem();
            Manager.say(new StringBuffer("vorn: test runner: cannot run ").append(className).append(": ")
                    .append(problem != null ? problem : "its suite is not there").toString());
            return;
        }
        boolean ran = runMidlet(className, suites[0]);
        Manager.say(line(suites[0], ran ? className.concat(" ended") : className.concat(" could not be run")));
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
                    Manager.say(new StringBuffer("vorn: test runner: cannot remove ")
                            .append(installed[i].getName()).append(": ").append(e.getMessage()).toString());
                }
                return;
            }
        }
    }
}
