#pragma once
// Working tables. Tables keep the program's index convention: entries are
// numbered from 1 and every table is allocated with one or two spare entries,
// so a table of "count" entries holds indices 0 .. count-1. A failed
// allocation is reported through nrerror with the message of the table's
// family and ends the run with status -1.
#include <cstddef>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/console.hpp"

namespace gridelle {

// Fatal reporter of the storage helpers: prints the three lines and raises
// FatalError(-1).
[[noreturn]] void nrerror(Console& con, const std::string& message);

// Messages of the helper families.
namespace alloc_msg {
inline constexpr const char* dvector = "allocation failure in dvector()";
inline constexpr const char* ivector = "allocation failure in ivector()";
inline constexpr const char* imatrix1 = "allocation failure 1 in imatrix()";
inline constexpr const char* imatrix2 = "allocation failure 2 in imatrix()";
inline constexpr const char* dmatrix1 = "allocation failure 1 in dmatrix()";
inline constexpr const char* dmatrix2 = "allocation failure 2 in dmatrix()";
inline constexpr const char* istructure = "allocation failure in istructure()";
inline constexpr const char* tab3_1 = "allocation failure 1 in dtab3()";
inline constexpr const char* tab3_2 = "allocation failure 2 in dtab3()";
inline constexpr const char* tab3_3 = "allocation failure 3 in dtab3()";
inline constexpr const char* node1 = "allocation failure 1 in structure node()";
inline constexpr const char* node2 = "allocation failure 2 in structure node()";
inline constexpr const char* dispersal_table1 = "allocation failure 1 in structure disdis()";
inline constexpr const char* dispersal_table2 = "allocation failure 2 in structure disdis()";
}  // namespace alloc_msg

// Resizes `v` to `count` value-initialised entries, reporting failure.
template <class T>
void allocate(Console& con, std::vector<T>& v, std::ptrdiff_t count, const char* message) {
  try {
    if (count < 0) throw std::length_error("negative count");
    v.assign(static_cast<std::size_t>(count), T{});
  } catch (const std::bad_alloc&) {
    nrerror(con, message);
  } catch (const std::length_error&) {
    nrerror(con, message);
  }
}

// A rows x cols table stored in one block; m[i][j] reads row i, column j.
template <class T>
class Matrix {
 public:
  Matrix() = default;

  // Allocates rows x cols zeroed entries; `row_table_msg` / `row_msg` are the
  // two messages of the family (a failure is reported with the first when the
  // row table itself cannot be created, with the second otherwise).
  void allocate(Console& con, std::ptrdiff_t rows, std::ptrdiff_t cols, const char* row_table_msg,
                const char* row_msg) {
    if (rows < 0) nrerror(con, row_table_msg);
    if (cols < 0) nrerror(con, row_msg);
    rows_ = static_cast<std::size_t>(rows);
    cols_ = static_cast<std::size_t>(cols);
    try {
      data_.assign(rows_ * cols_, T{});
    } catch (const std::bad_alloc&) {
      nrerror(con, row_msg);
    } catch (const std::length_error&) {
      nrerror(con, row_msg);
    }
  }

  void release() {
    data_.clear();
    data_.shrink_to_fit();
    rows_ = cols_ = 0;
  }

  void fill(const T& value) { std::fill(data_.begin(), data_.end(), value); }

  std::span<T> operator[](std::size_t i) { return std::span<T>(data_.data() + i * cols_, cols_); }
  std::span<const T> operator[](std::size_t i) const {
    return std::span<const T>(data_.data() + i * cols_, cols_);
  }
  T& at(std::size_t i, std::size_t j) { return data_.at(i * cols_ + j); }

  std::size_t rows() const { return rows_; }
  std::size_t cols() const { return cols_; }
  bool empty() const { return data_.empty(); }

 private:
  std::vector<T> data_;
  std::size_t rows_ = 0;
  std::size_t cols_ = 0;
};

}  // namespace gridelle
