#pragma once
// Identity by descent at equilibrium on a homogeneous circular lattice (a
// ring or a torus of X x Y demes of D genes each), for genes that move by a
// kernel that is a product of one axial distribution per axis and mutate
// with probability mu per generation along each lineage (infinite alleles).
//
// One generation back, two distinct genes at displacement y move to y + s,
// s the difference of two independent moves, and then descend from the same
// parental gene with probability 1/D when they share a deme:
//   Q'(y) = g sum_s P2(s) [Q(y + s) + delta(y + s) (1 - Q(0)) / D],
// g = (1 - mu)^2. On the lattice's frequencies k = (2 pi j1 / X, 2 pi j2 / Y)
// the equilibrium is Q^(k) = g l(k)^2 a / (1 - g l(k)^2), a = (1 - Q(0)) / D,
// l the characteristic function of one move. With
//   S(y) = (1 / XY) sum_k g l(k)^2 cos(k.y) / (1 - g l(k)^2)
// Q(y) = a S(y), hence Q(0) = S(0) / (D + S(0)) and Q(y) = S(y) / (D + S(0)).
#include <vector>

namespace gridelle {

struct IdentityLattice {
  int X = 1, Y = 1;            // lattice sides (Y = 1: a ring)
  std::vector<double> axial;   // axial[k] = P(move of +k) = P(move of -k), k = 0..dmax
  double genes_per_deme = 0;   // D
  double mu = 0;               // mutation probability per generation
};

// The characteristic function of the axial distribution at theta:
// axial[0] + 2 sum_k axial[k] cos(k theta).
double axial_characteristic(const std::vector<double>& axial, double theta);

// Q(dx, dy) for each displacement asked, in the order given.
std::vector<double> equilibrium_identity(const IdentityLattice& m, const std::vector<std::pair<int, int>>& at);

}  // namespace gridelle
