// A library the lazy-loading test opens only through its stand-ins: nothing links it.
#include <stdarg.h>

static int loads;

__attribute__((constructor)) static void count_load(void) {
    ++loads;
}

int quillon_probe_loads(void) {
    return loads;
}

// Eight arguments: the last two are passed on the stack.
long quillon_probe_weigh(long a, long b, long c, long d, long e, long f, long g, long h) {
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h;
}

// Variadic, with the count of vector registers in %al and the values in them.
double quillon_probe_sum(int count, ...) {
    va_list values;
    va_start(values, count);
    double sum = 0;
    for (int i = 0; i < count; ++i) sum += va_arg(values, double) * (i + 1);
    va_end(values);
    return sum;
}

unsigned long quillon_probe_echo(unsigned long value) {
    return value;
}
