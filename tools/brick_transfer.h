// Whole files between the PC and the brick's flash, printing nothing: the
// caller says how far a transfer got (progress) and whether to stop
// (interrupted), and gets every failure back as words.
//
// The brick has no rename, so replacing a file goes through a temporary
// brick file (see replace_brick_file) and a killed run can leave one behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/brick_connection.h"

struct TransferHooks {
  // Bytes moved so far of total (a replacement writes its bytes twice).
  std::function<void(uint64_t done, uint64_t total)> progress;
  std::function<bool()> interrupted;            // looked at between pieces
};

struct BrickEntry {
  std::string name;
  int32_t size = 0;
};

// The files a brick search pattern (or a full name) finds; an empty list
// when none match. False only when the search itself failed.
bool find_brick_files(BrickConnection& link, const std::string& pattern, std::vector<BrickEntry>& found,
                      std::string& why);
// The one file of that name, if the brick has it; false with why when the
// search failed.
bool look_up_brick_file(BrickConnection& link, const std::string& name, bool& present, BrickEntry& entry,
                        std::string& why);
bool delete_brick_file(BrickConnection& link, const std::string& name, std::string& why);

enum class TransferEnd { kDone, kFailed, kInterrupted };

// Writes bytes as the new file NAME (absent on the brick), in the open mode
// its extension asks for. On a failure or an interruption it deletes what it
// wrote; why says what happened to it.
TransferEnd write_brick_file(BrickConnection& link, const std::string& name, const std::vector<uint8_t>& bytes,
                             const TransferHooks& hooks, std::string& why);

// Reads the file NAME of SIZE bytes, handing each piece to sink (which
// returns false with its reason to stop).
using PieceSink = std::function<bool(const uint8_t* bytes, std::size_t n, std::string& why)>;
TransferEnd read_brick_file(BrickConnection& link, const std::string& name, int32_t size, const PieceSink& sink,
                            const TransferHooks& hooks, std::string& why);

// The brick name under which a replacement of NAME is written first:
// "~" before the name part, the same extension (so the same kind of file);
// a name part too long for the mark keeps 9 characters and a hash of the
// whole name.
std::string temporary_brick_name(const std::string& name);

// What replace_brick_file did besides the replacement (for the user).
struct Replacement {
  TransferEnd end = TransferEnd::kDone;
  std::string why;                 // of a failure or an interruption
  std::vector<std::string> notes;  // temporaries of earlier runs removed
  std::string unsafe;              // set when there was no room to keep the old file meanwhile
};

// Puts bytes on the brick as NAME, replacing the file of that name there
// (old_size bytes; free_flash as the brick reported before). See the .cpp
// for the order that keeps one whole copy on the brick at every moment.
Replacement replace_brick_file(BrickConnection& link, const std::string& name, int32_t old_size, uint64_t free_flash,
                               const std::vector<uint8_t>& bytes, const TransferHooks& hooks);
