// GCC 12's basic-block vectoriser (on from -O2) packs two neighbouring `(double) (float) x` roundings into one
// pair of vector conversions, and the value numbering that runs after it (fre5) folds
// `(vector(2) double) (vector(2) float) v` back to v: the rounding to float is lost, though the language requires
// it. Seen with Debian's GCC 12.2 at -O2 and -O3 on x86-64:
//     g++ -O2 slp_float_rounding.cpp && ./a.out                            -> ROUNDING LOST
//     g++ -O2 -fno-tree-slp-vectorize slp_float_rounding.cpp && ./a.out    -> rounded
// The engine's one-lane steps round to float this way between every two steps (roundToFloat), so the engine
// library, the unit tests and the engine driver are built with -fno-tree-slp-vectorize. The build compiles this
// file with the engine's options, and CTest `compiler_keeps_float_rounding` runs it: it fails where those
// options let the fault through.
#include <cstdio>

struct Pair
{
    double a, b;
};

__attribute__ ((noinline)) void roundBoth (double x, double y, Pair* out)
{
    out->a = (double) (float) x;
    out->b = (double) (float) y;
}

int main()
{
    const double x = 1.0 + 0x1p-40, y = 3.0 + 0x1p-35; // neither is a float; they round to 1 and 3
    Pair p {};
    roundBoth (x, y, &p);
    const bool rounded = p.a == 1.0 && p.b == 3.0;
    std::printf ("%s: %a %a\n", rounded ? "rounded" : "ROUNDING LOST", p.a, p.b);
    return rounded ? 0 : 1;
}
