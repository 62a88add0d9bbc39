// Stands for a library that is not installed: its stand-ins open it by a name no file has.
int quillon_probe_absent(void) {
    return 1;
}
