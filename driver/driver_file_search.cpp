/*
 * Supplies the file side of BrickSearch: turning a reply into a match and a match into a
 * DriverFile.
 */
#include "driver/driver_file_search.h"

#include "driver/driver_file.h"

namespace brickdrv {

FileSearchKind::Match FileSearchKind::match_from_reply(const ReplyTelegram& reply) {
  wire::FoundFile found = wire::get_found_file(reply.piece());
  return Match{std::move(found.name), found.size};
}

DriverFile* FileSearchKind::make_object(const DeviceTie& tie, const Match& match) {
  return new DriverFile(tie, match.name);
}

uint32_t DriverFileSearch::get_size(DriverStatus& status) {
  current_readable(status);
  // Only a search that ran out gives 0; with another failure code the current match's size is
  // still returned.
  return status.code == kSearchExhausted ? 0 : current().size;
}

}  // namespace brickdrv
