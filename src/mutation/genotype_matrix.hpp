#pragma once
// The sampled genes' states of a data set, locus by locus (genes 1..n_genes
// of each locus 1..n_locus side by side), in the narrowest signed integer
// type that holds every state stored so far: 1, 2 or 4 bytes a state. The
// matrix is sized when the data set starts; a locus whose smallest or
// largest state does not fit the width widens the whole matrix (copied into
// the wider type) when the locus is stored, between loci, never inside a
// generation.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace gridelle {

class GenotypeMatrix {
 public:
  // Bytes a state needs so that low..high fit: 1, 2 or 4.
  static int width_for(int low, int high) {
    if (low >= std::numeric_limits<std::int8_t>::min() && high <= std::numeric_limits<std::int8_t>::max())
      return 1;
    if (low >= std::numeric_limits<std::int16_t>::min() && high <= std::numeric_limits<std::int16_t>::max())
      return 2;
    return 4;
  }

  // Room for n_locus loci of n_genes states of `width` bytes (at least the
  // width a state needs: widening only). Storage is kept from one data set
  // to the next.
  void start(int n_genes, int n_locus, int width) {
    n_genes_ = n_genes;
    n_locus_ = n_locus;
    const std::size_t cells = static_cast<std::size_t>(n_genes) * static_cast<std::size_t>(n_locus);
    i8_.clear();
    i16_.clear();
    i32_.clear();
    width_ = width <= 1 ? 1 : width <= 2 ? 2 : 4;
    if (width_ == 1) i8_.resize(cells);
    if (width_ == 2) i16_.resize(cells);
    if (width_ == 4) i32_.resize(cells);
  }

  // The states of locus `locus`: state_of(g) for g = 1..n_genes.
  template <class StateOf>
  void store(int locus, StateOf state_of) {
    int low = 0;
    int high = 0;
    for (int g = 1; g <= n_genes_; ++g) {
      const int a = state_of(g);
      low = g == 1 ? a : std::min(low, a);
      high = g == 1 ? a : std::max(high, a);
    }
    widen(width_for(low, high));
    const std::size_t base = cell(1, locus);
    for (int g = 1; g <= n_genes_; ++g) {
      const std::size_t c = base + static_cast<std::size_t>(g - 1);
      const int a = state_of(g);
      if (width_ == 1)
        i8_[c] = static_cast<std::int8_t>(a);
      else if (width_ == 2)
        i16_[c] = static_cast<std::int16_t>(a);
      else
        i32_[c] = a;
    }
  }

  // State of gene g (1..n_genes) at locus l (1..n_locus).
  int operator()(int g, int l) const {
    const std::size_t c = cell(g, l);
    if (width_ == 1) return i8_[c];
    if (width_ == 2) return i16_[c];
    return i32_[c];
  }

  int width() const { return width_; }
  int genes() const { return n_genes_; }
  int loci() const { return n_locus_; }

 private:
  std::size_t cell(int g, int l) const {
    return static_cast<std::size_t>(l - 1) * static_cast<std::size_t>(n_genes_) + static_cast<std::size_t>(g - 1);
  }
  template <class From, class To>
  static void copy_into(const std::vector<From>& from, std::vector<To>& to) {
    to.resize(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) to[i] = static_cast<To>(from[i]);
  }
  void widen(int width) {
    if (width <= width_) return;
    if (width == 2) {
      copy_into(i8_, i16_);
    } else if (width_ == 1) {
      copy_into(i8_, i32_);
    } else {
      copy_into(i16_, i32_);
    }
    std::vector<std::int8_t>().swap(i8_);
    if (width == 4) std::vector<std::int16_t>().swap(i16_);
    width_ = width;
  }

  std::vector<std::int8_t> i8_;
  std::vector<std::int16_t> i16_;
  std::vector<std::int32_t> i32_;
  int n_genes_ = 0;
  int n_locus_ = 0;
  int width_ = 1;
};

}  // namespace gridelle
