#include "common/storage.hpp"

#include "common/fatal.hpp"

namespace gridelle {

void nrerror(Console& con, const std::string& message) {
  con.print("You have probably run out of memory...\n");
  con.print(message);
  con.print("\n");
  con.print("...the program must terminate...\n");
  fatal(-1, message);
}

}  // namespace gridelle
