// The brick's user flash: its files and the handles open on them.
//
// The brick's rules: names of at most 15 characters, a point and at most 3
// characters; a fixed amount of user flash that every file reserves its
// declared size of (GET DEVICE INFO reports what is left); 16 handles shared by
// opened files and searches. A file is written up to the size declared when
// it was opened; a normal or linear file shrinks to what was written when it
// is closed, a data file (OPEN WRITE DATA) keeps its size as room for later
// appends. A file cannot be opened while it is being written, nor deleted or
// appended to while any handle is open on it. A search that runs out closes
// its handle. The file table holds at most kMaxFiles files.
//
// Each handle belongs to the connection that opened it: when that
// connection goes, its handles close as CLOSE would close them, so a
// transfer cut off leaves a partial file nobody holds, which can be deleted.
//
// At start the flash holds a program "Demo.rxe", a sound "! Click.rso", a
// data file "Readings.rdt" with room left to append, and the linear program
// "Echo.rxe" (see mailboxes.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/handler.h"

namespace sim {

struct SimFile {
  std::string name;
  std::vector<uint8_t> data;
  uint32_t declared_size = 0;  // flash reserved; a write stops there
  bool data_file = false;      // written with OPEN WRITE DATA: appendable
  bool linear = false;
  uint64_t serial = 0;         // creation order; searches walk by it
};

inline constexpr uint32_t kUserFlashBytes = 131072;
inline constexpr std::size_t kFlashHandles = 16;
inline constexpr std::size_t kMaxFiles = 256;

enum class HandleUse : uint8_t { kFree, kRead, kWrite, kAppend, kSearch };

struct FlashHandle {
  HandleUse use = HandleUse::kFree;
  uint64_t file_serial = 0;  // the file, or for a search the last file found
  std::size_t position = 0;  // next byte to read
  std::string pattern;       // of a search
  uint32_t owner = 0;        // the connection that opened it (see sim_client_new)
};

struct Flash {
  std::vector<SimFile> files;
  std::array<FlashHandle, kFlashHandles> handles{};
  uint64_t next_serial = 1;
  uint64_t changes = 0;  // counts every change to the files, so a keeper sees what is new
  // Faults a test may plant, off by default: a WRITE that would take a file
  // past fail_write_at bytes answers "no space" and stores nothing; a READ
  // from fail_read_at on answers "undefined error".
  std::size_t fail_write_at = SIZE_MAX;
  std::size_t fail_read_at = SIZE_MAX;
};

void flash_init(Flash& flash);  // the files of a new brick
bool flash_has_file(const Flash& flash, const std::string& name);
uint32_t flash_free_bytes(const Flash& flash);

// A file name of the 15.3 form; with wildcards, a search pattern ("*.*",
// "*.rxe", "name.*" or a full name).
bool flash_name_is_legal(const std::string& name, bool wildcards);
bool flash_pattern_matches(const std::string& pattern, const std::string& name);

// Closes every handle `owner` holds, as CLOSE would; how many.
std::size_t flash_close_owned(Flash& flash, uint32_t owner);

// True when a file is open for writing (its size may still grow).
bool flash_file_being_written(const Flash& flash, const SimFile& file);

// System commands on files (OPEN READ .. FIND NEXT, OPEN WRITE LINEAR/DATA,
// OPEN APPEND DATA). The opcode selects the operation.
uint8_t handle_file_command(SimBrick& brick, uint8_t opcode, const uint8_t* data, std::size_t n,
                            std::vector<uint8_t>& fields);

}  // namespace sim
