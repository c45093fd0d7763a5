// The program entry of vorn. Start-up proper (options, single instance, the VM thread) lives in
// the platform port; until it is wired in, the program starts and ends cleanly.
int main() { return 0; }
