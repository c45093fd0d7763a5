import java.lang.reflect.Method;
import java.util.Arrays;

// The engine benchmark's reference run on the JDK (tests/kernel/engine_bench.cpp starts it with
// java -Xint): runs each named program of vorn.engine.Bench once to warm up and then `rounds`
// times, and prints one line per program: its name, its result and the median milliseconds.
//
//   java -Xint -cp <classes> BenchMain <rounds> <program> <argument> [<program> <argument> ...]
public class BenchMain {
    public static void main(String[] args) throws Exception {
        int rounds = Integer.parseInt(args[0]);
        for (int k = 1; k + 1 < args.length; k += 2) {
            Method m = Class.forName("vorn.engine.Bench").getMethod(args[k], int.class);
            int argument = Integer.parseInt(args[k + 1]);
            Object result = m.invoke(null, argument);
            double[] ms = new double[rounds];
            for (int r = 0; r < rounds; r++) {
                long start = System.nanoTime();
                result = m.invoke(null, argument);
                ms[r] = (System.nanoTime() - start) / 1e6;
            }
            Arrays.sort(ms);
            System.out.println(args[k] + " " + result + " " + ms[rounds / 2]);
        }
    }
}
