// The effects' loops are plain loops that the compiler turns into vector code. Marked with
// EFFECTS_VECTOR_VERSIONS, a function is compiled twice on x86 processors, for AVX2 (eight
// floats at a time) and for the processors without it (four), and the program takes the one
// that fits the processor it runs on. The two do the same operations in the same order (AVX2
// does not bring fused multiply-adds), so their results are the same.
#pragma once

// Not under ThreadSanitizer: the resolver that picks the version runs while the program is
// being loaded, before the sanitizer's runtime is up, and its instrumented code crashes there.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__) && !defined(__SANITIZE_THREAD__)
#define EFFECTS_VECTOR_VERSIONS __attribute__((target_clones("avx2", "default")))
#else
#define EFFECTS_VECTOR_VERSIONS
#endif

// At -O2 GCC vectorises only loops whose trip count it knows; the effects' runs have any
// length.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif
