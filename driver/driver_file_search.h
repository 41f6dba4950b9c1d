// A search through the brick's files by a name pattern ("*.*", "*.rxe",
// "name.*", a full name). It stands on its first match once created.
#pragma once

#include <cstdint>
#include <string>

#include "driver/brick_search.h"

namespace brickdrv {

class DriverFile;

struct FileSearchKind {
  struct Match {
    std::string name;
    uint32_t size = 0;
  };
  using Object = DriverFile;
  static constexpr uint8_t kFirst = wire::kFindFirst;
  static constexpr uint8_t kNext = wire::kFindNext;
  static constexpr std::size_t kReplyEnd = wire::find_reply::kLength;
  static constexpr HandleKind kHandles = HandleKind::kFile;
  static Match match_from_reply(const ReplyTelegram& reply);
  static DriverFile* make_object(const DeviceTie& tie, const Match& match);
};

class DriverFileSearch final : public BrickSearch<FileSearchKind> {
 public:
  using Kind = FileSearchKind;
  using BrickSearch::BrickSearch;

  // A new file object for the current match, the caller's to destroy.
  DriverFile* get_file(DriverStatus& status) { return object_for_current(status); }
  // Once the search ran out: kSearchExhausted and 0.
  uint32_t get_size(DriverStatus& status);
};

}  // namespace brickdrv
