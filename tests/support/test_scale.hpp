#pragma once
// Statistical tests simulate fewer loci in the sanitized build, which runs
// an order of magnitude slower.
namespace gridelle::testing {

constexpr int scaled(int replicates) {
#ifdef GRIDELLE_SANITIZED
  return replicates / 4 > 0 ? replicates / 4 : 1;
#else
  return replicates;
#endif
}

}  // namespace gridelle::testing
