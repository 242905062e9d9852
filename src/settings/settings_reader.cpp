#include "settings/settings_reader.hpp"

#include "common/fatal.hpp"

namespace gridelle {

// Placeholder until the reader lands.
int read_settings_file(Settings&, Console&, const std::string&) { return 0; }

}  // namespace gridelle
