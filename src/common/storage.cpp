#include "common/storage.hpp"

#include "common/fatal.hpp"

namespace gridelle {

void nrerror(Console& con, const std::string& message) {
  con.error("You have probably run out of memory...\n");
  con.error(message);
  con.error("\n");
  con.error("...the program must terminate...\n");
  fatal(-1, message);
}

}  // namespace gridelle
