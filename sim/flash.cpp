/*
 * Keeps the brick's files in memory and carries out the file commands on them. A command arrives
 * at handle_file_command, which checks that the telegram is long enough, runs the matching
 * operation and then has the flash kept. Opening a file or starting a search takes a slot in a
 * fixed table of handles, and later commands name that slot by its number. A slot refers to its
 * file by serial number, not by address, since adding and deleting files moves them in memory.
 * Sizes are reserved when a file is opened for writing, and what stays unused may be given back
 * when its handle is released.
 */
#include "sim/flash.h"

#include <algorithm>
#include <cstring>

#include "protocol/file_names.h"
#include "protocol/system_layouts.h"
#include "sim/flash_state.h"
#include "sim/reply_fields.h"
#include "sim/sim_brick.h"

namespace sim {

namespace {

// The pointer goes into the files vector and holds only until a file is added or deleted. Names do
// not repeat, as open_write refuses one that exists.
SimFile* find_file(Flash& flash, const std::string& name) {
  for (SimFile& file : flash.files)
    if (file.name == name) return &file;
  return nullptr;
}

SimFile* file_by_serial(Flash& flash, uint64_t serial) {
  for (SimFile& file : flash.files)
    if (file.serial == serial) return &file;
  return nullptr;
}

// A search does not hold its file: its serial only marks how far the search has come, so a file
// just found can be deleted.
bool file_in_use(const Flash& flash, const SimFile& file) {
  for (const FlashHandle& h : flash.handles)
    if (h.use != HandleUse::kFree && h.use != HandleUse::kSearch && h.file_serial == file.serial) return true;
  return false;
}


// Index of a free handle, or kFlashHandles when all are taken.
std::size_t free_handle(const Flash& flash) {
  for (std::size_t i = 0; i < kFlashHandles; ++i)
    if (flash.handles[i].use == HandleUse::kFree) return i;
  return kFlashHandles;
}

// The handle a command names: illegal (out of range), closed, or one in use.
uint8_t check_handle(const Flash& flash, uint8_t handle, std::initializer_list<HandleUse> uses) {
  // The range test must come first, as the number is from the telegram and indexes the table next.
  // A handle open for another purpose counts as illegal, not as closed.
  if (handle >= kFlashHandles) return wire::kIllegalHandle;
  const HandleUse use = flash.handles[handle].use;
  if (use == HandleUse::kFree) return wire::kHandleAlreadyClosed;
  for (HandleUse wanted : uses)
    if (use == wanted) return wire::kSuccess;
  return wire::kIllegalHandle;
}

SimFile make_file(Flash& flash, std::string name, std::vector<uint8_t> data, uint32_t declared) {
  SimFile file;
  file.name = std::move(name);
  file.data = std::move(data);
  file.declared_size = declared;
  // Serials rise and are not given out again, so an old one cannot come to mean a newer file. They
  // also set the order of a search, which starts after 0: a file with serial 0 would not be found.
  file.serial = flash.next_serial++;
  return file;
}

uint8_t open_read(Flash& flash, uint32_t owner, const std::string& name, std::vector<uint8_t>& fields) {
  if (!flash_name_is_legal(name, false)) return wire::kIllegalFileName;
  SimFile* file = find_file(flash, name);
  if (!file) return wire::kFileNotFound;
  // Several readers may share a file; only a writer or an appender keeps them out.
  if (flash_file_being_written(flash, *file)) return wire::kFileIsBusy;
  const std::size_t h = free_handle(flash);
  if (h == kFlashHandles) return wire::kNoMoreHandles;
  flash.handles[h] = {HandleUse::kRead, file->serial, 0, {}, owner};
  const wire::Piece reply = reply_fields(fields, wire::open_reply::kLength);
  wire::put(reply, wire::open_reply::kHandle, static_cast<uint32_t>(h));
  // The bytes written so far, not the size reserved: 20 for the Readings.rdt that flash_init
  // makes, not 2048.
  wire::put(reply, wire::open_reply::kSize, static_cast<uint32_t>(file->data.size()));
  return wire::kSuccess;
}

uint8_t open_write(Flash& flash, uint32_t owner, uint8_t opcode, const std::string& name, uint32_t size,
                   std::vector<uint8_t>& fields) {
  if (!flash_name_is_legal(name, false)) return wire::kIllegalFileName;
  if (find_file(flash, name)) return wire::kFileExists;
  // A full file table is reported the same way as too few free bytes.
  if (size > flash_free_bytes(flash) || flash.files.size() >= kMaxFiles)
    return opcode == wire::kOpenWriteLinear ? wire::kNoLinearSpace : wire::kNoSpace;
  const std::size_t h = free_handle(flash);
  if (h == kFlashHandles) return wire::kNoMoreHandles;
  // Made only once a handle is certain, so a refused open leaves no file behind. From here the
  // whole declared size counts as used, and a second open cannot be promised the same room.
  SimFile file = make_file(flash, name, {}, size);
  file.data_file = opcode == wire::kOpenWriteData;
  file.linear = opcode == wire::kOpenWriteLinear;
  flash.handles[h] = {HandleUse::kWrite, file.serial, 0, {}, owner};
  flash.files.push_back(std::move(file));
  ++flash.changes;
  put_handle(fields, static_cast<uint8_t>(h));
  return wire::kSuccess;
}

uint8_t open_append(Flash& flash, uint32_t owner, const std::string& name, std::vector<uint8_t>& fields) {
  if (!flash_name_is_legal(name, false)) return wire::kIllegalFileName;
  SimFile* file = find_file(flash, name);
  if (!file) return wire::kFileNotFound;
  if (!file->data_file) return wire::kAppendNotPossible;
  // Stricter than open_read: readers block an append too.
  if (file_in_use(flash, *file)) return wire::kFileIsBusy;
  const std::size_t h = free_handle(flash);
  if (h == kFlashHandles) return wire::kNoMoreHandles;
  flash.handles[h] = {HandleUse::kAppend, file->serial, 0, {}, owner};
  const wire::Piece reply = reply_fields(fields, wire::open_reply::kLength);
  wire::put(reply, wire::open_reply::kHandle, static_cast<uint32_t>(h));
  // An append is told the room left, not the file's length. For the first Readings.rdt that is
  // 2048 - 20 = 2028. The difference cannot wrap, as write_file does not store past the declared
  // size.
  wire::put(reply, wire::open_reply::kSize, file->declared_size - static_cast<uint32_t>(file->data.size()));
  return wire::kSuccess;
}

uint8_t read_file(Flash& flash, uint8_t handle, uint16_t count, std::vector<uint8_t>& fields) {
  // Put in before the checks, so that a failed read still names its handle.
  wire::put(reply_fields(fields, wire::read_reply::kData), wire::read_reply::kHandle, handle);
  const uint8_t check = check_handle(flash, handle, {HandleUse::kRead});
  if (check != wire::kSuccess) return check;
  FlashHandle& h = flash.handles[handle];
  // Only the starting position counts: a read that begins before fail_read_at may run past it.
  if (h.position >= flash.fail_read_at) return wire::kUndefinedError;  // the count stays 0
  const SimFile* file = file_by_serial(flash, h.file_serial);
  // Nothing is left when the file is gone or the position has reached its end; the test also keeps
  // the unsigned subtraction from wrapping.
  const std::size_t left = file && h.position < file->data.size() ? file->data.size() - h.position : 0;
  // One reply carries at most kMaxReadChunk bytes; the count says how many.
  const std::size_t got = std::min<std::size_t>({count, left, wire::kMaxReadChunk});
  const wire::Piece reply = reply_fields(fields, wire::read_reply::kData + got);
  wire::put(reply, wire::read_reply::kCount, static_cast<uint32_t>(got));
  if (got > 0) std::memcpy(reply.at(wire::read_reply::kData), file->data.data() + h.position, got);
  h.position += got;
  // End of file is told only when more was asked for than the file had. With 40 bytes left, asking
  // for 100 gives 40 bytes and end of file; asking for exactly 40 succeeds, and the next read
  // gives 0 bytes and end of file. A read cut short by kMaxReadChunk with more to come is a
  // success.
  return got < count && got == left ? wire::kEndOfFile : wire::kSuccess;
}

uint8_t write_file(Flash& flash, uint8_t handle, const uint8_t* data, std::size_t n, std::vector<uint8_t>& fields) {
  const wire::Piece reply = reply_fields(fields, wire::write_reply::kLength);
  wire::put(reply, wire::write_reply::kHandle, handle);
  const uint8_t check = check_handle(flash, handle, {HandleUse::kWrite, HandleUse::kAppend});
  if (check != wire::kSuccess) return check;
  SimFile* file = file_by_serial(flash, flash.handles[handle].file_serial);
  if (!file) return wire::kUndefinedError;
  // A piece that would pass fail_write_at is refused whole, unlike one that passes the declared
  // size, which is stored in part.
  if (file->data.size() + n > flash.fail_write_at) return wire::kNoSpace;  // the count stays 0
  const std::size_t room = file->declared_size > file->data.size() ? file->declared_size - file->data.size() : 0;
  // With room for 10 bytes and 30 sent, 10 are stored, the count says 10 and the status is file
  // full.
  const std::size_t taken = std::min(n, room);
  file->data.insert(file->data.end(), data, data + taken);
  if (taken > 0) ++flash.changes;
  wire::put(reply, wire::write_reply::kCount, static_cast<uint32_t>(taken));
  return taken < n ? wire::kFileIsFull : wire::kSuccess;
}

void release_handle(Flash& flash, FlashHandle& h) {
  if (h.use == HandleUse::kWrite) {
    SimFile* file = file_by_serial(flash, h.file_serial);
    // Flash not written is given back, except the room a data file keeps.
    if (file && !file->data_file && file->declared_size != file->data.size()) {
      file->declared_size = static_cast<uint32_t>(file->data.size());
      ++flash.changes;
    }
  }
  // The default value marks the slot free and drops its owner, position and pattern.
  h = FlashHandle{};
}

uint8_t close_handle(Flash& flash, uint8_t handle, std::vector<uint8_t>& fields) {
  put_handle(fields, handle);
  const uint8_t check =
      check_handle(flash, handle, {HandleUse::kRead, HandleUse::kWrite, HandleUse::kAppend, HandleUse::kSearch});
  if (check != wire::kSuccess) return check;
  release_handle(flash, flash.handles[handle]);
  return wire::kSuccess;
}

uint8_t delete_file(Flash& flash, const std::string& name, std::vector<uint8_t>& fields) {
  wire::put_name(reply_fields(fields, wire::delete_reply::kLength), wire::delete_reply::kName, name);
  if (!flash_name_is_legal(name, false)) return wire::kIllegalFileName;
  SimFile* file = find_file(flash, name);
  if (!file) return wire::kFileNotFound;
  if (file_in_use(flash, *file)) return wire::kFileIsBusy;
  // The pointer's distance from the first element is the index to erase. Later files move down one
  // place, which open handles do not notice, as they hold serials.
  flash.files.erase(flash.files.begin() + (file - flash.files.data()));
  ++flash.changes;
  return wire::kSuccess;
}

// The first file after serial `after` that matches, or null.
const SimFile* next_match(const Flash& flash, const std::string& pattern, uint64_t after) {
  const SimFile* best = nullptr;
  // Looks for the smallest serial above the mark, so the result does not depend on the order of
  // the vector.
  for (const SimFile& file : flash.files)
    if (file.serial > after && flash_pattern_matches(pattern, file.name) && (!best || file.serial < best->serial))
      best = &file;
  return best;
}

void put_found(std::vector<uint8_t>& fields, uint8_t handle, const SimFile& file) {
  wire::put_found_file(reply_fields(fields, wire::find_reply::kLength),
                       {handle, file.name, static_cast<uint32_t>(file.data.size())});
}

uint8_t find_first(Flash& flash, uint32_t owner, const std::string& pattern, std::vector<uint8_t>& fields) {
  if (!flash_name_is_legal(pattern, true)) return wire::kIllegalFileName;
  const SimFile* file = next_match(flash, pattern, 0);
  if (!file) return wire::kFileNotFound;
  // Taken only after a match, so a search that finds nothing uses up no handle and needs no CLOSE.
  const std::size_t h = free_handle(flash);
  if (h == kFlashHandles) return wire::kNoMoreHandles;
  flash.handles[h] = {HandleUse::kSearch, file->serial, 0, pattern, owner};
  put_found(fields, static_cast<uint8_t>(h), *file);
  return wire::kSuccess;
}

uint8_t find_next(Flash& flash, uint8_t handle, std::vector<uint8_t>& fields) {
  const uint8_t check = check_handle(flash, handle, {HandleUse::kSearch});
  if (check != wire::kSuccess) {
    put_handle(fields, handle);
    return check;
  }
  FlashHandle& h = flash.handles[handle];
  // Only the number of the last file found is needed, so the search goes on even if that file has
  // been deleted since.
  const SimFile* file = next_match(flash, h.pattern, h.file_serial);
  if (!file) {
    h = FlashHandle{};  // the search is over: its handle is given back
    put_handle(fields, handle);
    return wire::kFileNotFound;
  }
  h.file_serial = file->serial;
  put_found(fields, handle, *file);
  return wire::kSuccess;
}

std::vector<uint8_t> pattern_bytes(uint8_t seed, std::size_t n) {
  std::vector<uint8_t> bytes(n);
  // Wraps at 256. Seed 0x0C gives 12, 19, 26 and so on, the same bytes on each run, so what is
  // read back can be compared.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

}  // namespace

void flash_init(Flash& flash) {
  // Also frees the handles and restarts the serials, so nothing opened earlier stays valid.
  flash = Flash{};
  flash.files.push_back(make_file(flash, "Demo.rxe", pattern_bytes(0x0C, 1024), 1024));
  flash.files.push_back(make_file(flash, "! Click.rso", pattern_bytes(0x01, 482), 482));
  const char text[] = "light 512\nlight 498\n";
  // The - 1 leaves out the closing zero of the C string. The larger declared size gives appends
  // room from the start.
  SimFile readings = make_file(flash, "Readings.rdt", std::vector<uint8_t>(text, text + sizeof text - 1), 2048);
  readings.data_file = true;
  flash.files.push_back(std::move(readings));
  // The program that answers every message (see mailboxes.h).
  SimFile echo = make_file(flash, "Echo.rxe", pattern_bytes(0x45, 256), 256);
  echo.linear = true;
  flash.files.push_back(std::move(echo));
}

std::size_t flash_close_owned(Flash& flash, uint32_t owner) {
  std::size_t closed = 0;
  for (FlashHandle& h : flash.handles) {
    if (h.use == HandleUse::kFree || h.owner != owner) continue;
    // Goes through release_handle, so a file whose writer has vanished is trimmed just as by a
    // CLOSE.
    release_handle(flash, h);
    ++closed;
  }
  return closed;
}

bool flash_file_being_written(const Flash& flash, const SimFile& file) {
  for (const FlashHandle& h : flash.handles)
    if ((h.use == HandleUse::kWrite || h.use == HandleUse::kAppend) && h.file_serial == file.serial) return true;
  return false;
}

bool flash_has_file(const Flash& flash, const std::string& name) {
  for (const SimFile& file : flash.files)
    if (file.name == name) return true;
  return false;
}

uint32_t flash_free_bytes(const Flash& flash) {
  // Summed in 64 bits so that many large files cannot wrap the total; a total at or above the
  // flash size gives 0, not a wrapped difference.
  uint64_t used = 0;
  for (const SimFile& file : flash.files) used += file.declared_size;
  return used >= kUserFlashBytes ? 0 : static_cast<uint32_t>(kUserFlashBytes - used);
}

bool flash_name_is_legal(const std::string& name, bool wildcards) {
  return file_names::name_is_legal(name, wildcards);
}

bool flash_pattern_matches(const std::string& pattern, const std::string& name) {
  // Both are split at the last dot, and a name without one matches nothing. A star stands for a
  // whole part only: "*.rxe" matches "Demo.rxe", while "De*.rxe" would match only a base spelled
  // "De*".
  const std::size_t p = pattern.rfind('.');
  const std::size_t q = name.rfind('.');
  if (p == std::string::npos || q == std::string::npos) return false;
  const std::string base = pattern.substr(0, p);
  const std::string extension = pattern.substr(p + 1);
  return (base == "*" || base == name.substr(0, q)) && (extension == "*" || extension == name.substr(q + 1));
}

namespace {

uint8_t run_file_command(SimBrick& brick, uint8_t opcode, const uint8_t* data, std::size_t n,
                         std::vector<uint8_t>& fields) {
  Flash& flash = brick.flash;
  const uint32_t owner = brick.client;
  const wire::ConstPiece cmd = command_data(data);
  const bool has_name = carries(n, wire::name_command::kLength);
  // Called only after the length check for the command at hand, so a short telegram is not read
  // past its end; it gets an undefined error and changes nothing.
  const auto name = [&] { return wire::get_name(cmd, wire::name_command::kName); };
  const auto handle = [&] { return static_cast<uint8_t>(wire::get(cmd, wire::handle_command::kHandle)); };
  const bool has_handle = carries(n, wire::handle_command::kLength);
  switch (opcode) {
    case wire::kOpenRead:
      return has_name ? open_read(flash, owner, name(), fields) : wire::kUndefinedError;
    case wire::kOpenWrite: case wire::kOpenWriteLinear: case wire::kOpenWriteData:
      if (!carries(n, wire::name_size_command::kLength)) return wire::kUndefinedError;
      return open_write(flash, owner, opcode, name(), wire::get(cmd, wire::name_size_command::kSize), fields);
    case wire::kOpenAppendData:
      return has_name ? open_append(flash, owner, name(), fields) : wire::kUndefinedError;
    case wire::kRead:
      return carries(n, wire::read_command::kLength)
                 ? read_file(flash, handle(), static_cast<uint16_t>(wire::get(cmd, wire::read_command::kCount)), fields)
                 : wire::kUndefinedError;
    case wire::kWrite:
      return has_handle ? write_file(flash, handle(), cmd.at(wire::write_command::kData),
                                     n - wire::piece_length(wire::write_command::kData, wire::kCommandDataOrigin),
                                     fields)
                        : wire::kUndefinedError;
    case wire::kClose:
      return has_handle ? close_handle(flash, handle(), fields) : wire::kUndefinedError;
    case wire::kDelete:
      return has_name ? delete_file(flash, name(), fields) : wire::kUndefinedError;
    case wire::kFindFirst:
      return has_name ? find_first(flash, owner, name(), fields) : wire::kUndefinedError;
    case wire::kFindNext:
      return has_handle ? find_next(flash, handle(), fields) : wire::kUndefinedError;
    default:
      return wire::kUnknownOpcode;
  }
}

}  // namespace

uint8_t handle_file_command(SimBrick& brick, uint8_t opcode, const uint8_t* data, std::size_t n,
                            std::vector<uint8_t>& fields) {
  // The command runs first, so that what is kept includes its change. Refused commands and plain
  // reads reach sim_keep_flash as well.
  const uint8_t status = run_file_command(brick, opcode, data, n, fields);
  // Kept at every change but the pieces of a transfer, which its CLOSE (or
  // the end of its connection) keeps at once.
  if (opcode != wire::kWrite) sim_keep_flash(brick);
  return status;
}

}  // namespace sim
