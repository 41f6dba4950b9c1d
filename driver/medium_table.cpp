/*
 * Keeps the media in one list searched by exact prefix.
 */
#include "driver/medium_table.h"

#include <vector>

namespace brickdrv {

// Each defined beside the code that opens it.
extern const Medium kSerialMedium;
extern const Medium kTcpMedium;
extern const Medium kBluetoothMedium;

namespace {

// Built on first use, so it is ready even for a registration made during static initialisation.
std::vector<const Medium*>& table() {
  static std::vector<const Medium*> media{&kSerialMedium, &kTcpMedium, &kBluetoothMedium};
  return media;
}

}  // namespace

void register_medium(const Medium& medium) {
  // A prefix already listed keeps its row. Only the address is stored, so the medium must outlive
  // its use.
  if (find_medium(medium.entry_prefix) == nullptr) table().push_back(&medium);
}

const Medium* find_medium(std::string_view entry_prefix) {
  for (const Medium* medium : table())
    if (entry_prefix == medium->entry_prefix) return medium;
  return nullptr;
}

}  // namespace brickdrv
