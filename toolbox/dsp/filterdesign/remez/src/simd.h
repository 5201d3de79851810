// The core's one portable layer for vector code.  Lanes4 is four doubles as
// one value (the compiler's generic vectors: AVX registers on x86-64, pairs
// of NEON registers on arm64, plain code elsewhere), for the kernels whose
// plain loops the compiler vectorises badly (it interleaves across
// iterations and spends its time shuffling).  REMEZ_KERNEL builds a
// kernel for AVX-512, AVX2 and the baseline, picked when the program loads,
// where the target is x86-64; elsewhere the kernel is built once for the
// baseline.  Lanes8 (eight doubles) serves the kernels that have an AVX-512
// form of their own, chosen at run time.  Kernels use element-wise
// products, sums and quotients only, and the core is built without fused
// multiply-adds (-ffp-contract=off), so each lane computes exactly what
// scalar code would, on every processor.
#ifndef REMEZ_SRC_SIMD_H
#define REMEZ_SRC_SIMD_H

#include <cstdint>

#if defined(__x86_64__)
#define REMEZ_KERNEL __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define REMEZ_KERNEL
#endif

namespace remez::simd {

typedef double Lanes4 __attribute__((vector_size(4 * sizeof(double))));
typedef double Lanes8 __attribute__((vector_size(8 * sizeof(double))));
typedef std::int64_t Index4 __attribute__((vector_size(4 * sizeof(std::int64_t))));
typedef std::int64_t Index8 __attribute__((vector_size(8 * sizeof(std::int64_t))));

}  // namespace remez::simd

#endif
