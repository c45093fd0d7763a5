package vorn.suite;

// The work that the classes of old compilers do: the test suite's maker copies this class under
// the names V45 to V52, each with the class-file version of its name, those before 50 (and V50)
// without stack maps. Objects stay in locals and in an array across collections, an exception is
// caught, a switch picks a letter.
public class Work implements Job {
    public String run() {
        StringBuffer out = new StringBuffer();
        Object[] keep = new Object[8];
        long sum = 0;
        for (int i = 0; i < 3000; i++) {
            byte[] garbage = new byte[64 + i % 32];
            keep[i % 8] = new Integer(i + garbage.length);
            Object earlier = keep[(i + 3) % 8];
            if (earlier != null) {
                sum += ((Integer) earlier).intValue();
            }
            if (i % 1000 == 999) {
                System.gc();
            }
        }
        try {
            Object nothing = keep.length > 100 ? keep : null;
            out.append(nothing.hashCode());
        } catch (NullPointerException e) {
            out.append("caught");
        }
        switch ((int) (sum % 3)) {
            case 0:
                out.append(" zero");
                break;
            case 1:
                out.append(" one");
                break;
            default:
                out.append(" two");
        }
        return out.append(' ').append(sum).append(' ').append(keep[5]).append(' ').append(sum / 8.0).toString();
    }
}
