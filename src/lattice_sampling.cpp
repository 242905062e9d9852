// gridelle: simulation of genotypic data under isolation by distance models.
#include "common/console.hpp"
#include "common/fatal.hpp"
#include "driver/run.hpp"

int main(int argc, char** argv) {
  gridelle::Console& con = gridelle::Console::standard();
  try {
    gridelle::Run run(con);
    return run.main(argc, argv);
  } catch (const gridelle::FatalError& e) {
    con.wait_key();
    return e.status();
  }
}
