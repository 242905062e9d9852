/*
 * Names the run's own settings file in the reminder and leaves the compatibility of the two
 * designs to the user, since nothing is compared here.
 */
#include "settings/density_notice.hpp"

namespace gridelle {

void density_design_notice(const Settings& s, Console& con) {
  con.print("\n\n\n");
  con.print(
      "Specific_Density_Designbool=true is usually used in combination with "
      "Specific_Sample_Designbool=true in " +
      s.SettingsFilename + " :\n");
  con.print("If it is not the case, be carrefull that both designs are compatible\n");
  con.print("Press ENTER to start simulations\n");
  con.wait_key();
}

}  // namespace gridelle
