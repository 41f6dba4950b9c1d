/*
 * Turns a brick's flash into one string of bytes and back, and ties that string to a file on disk.
 * At start sim_open_kept_flash makes the folder, reads the file and decodes it into brick.flash.
 * Later sim_keep_flash encodes the flash and writes it out whole when its change counter has
 * moved. The two share flash_state_path, where an empty path means nothing is kept, and
 * flash_kept, the counter value last written. sim_open_kept_flash has to run first, since it sets
 * both.
 */
#include "sim/flash_state.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "protocol/local_file.h"
#include "sim/sim_brick.h"

namespace sim {

namespace {

constexpr std::string_view kMagic = "TVSFLASH";  // then the version byte
constexpr uint8_t kVersion = 1;

// These numbers stand in the state file, so they must keep their values. decode_file refuses a
// kind above kDataFile, which therefore has to stay the largest.
enum FileKind : uint8_t { kPlainFile = 0, kLinearFile = 1, kDataFile = 2 };

// Low byte first whatever the host's byte order: 0x0102 goes out as 02 01 00 00.
void put_u32(std::string& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// Reads the state file front to back; every take fails once past its end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool take(std::size_t n, std::string_view& out) {
    // at_ never passes the end, so the subtraction cannot wrap, while at_ + n could for a huge n.
    // A failed take moves nothing.
    if (bytes_.size() - at_ < n) return false;
    out = bytes_.substr(at_, n);
    at_ += n;
    return true;
  }
  bool u8(uint8_t& v) {
    std::string_view b;
    if (!take(1, b)) return false;
    v = static_cast<uint8_t>(b[0]);
    return true;
  }
  bool u32(uint32_t& v) {
    std::string_view b;
    if (!take(4, b)) return false;
    v = 0;
    // The cast to uint8_t keeps a byte above 0x7F from being sign-extended over the bytes already
    // gathered.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[static_cast<std::size_t>(i)]);
    return true;
  }
  std::size_t left() const { return bytes_.size() - at_; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// Checks one file against those already taken into flash and appends it only when all its checks
// pass.
bool decode_file(Reader& in, Flash& flash, std::string& why) {
  uint8_t name_length = 0, kind = 0;
  uint32_t declared = 0, size = 0;
  std::string_view name, data;
  if (!in.u8(name_length) || !in.take(name_length, name) || !in.u8(kind) || !in.u32(declared) ||
      !in.u32(size) || !in.take(size, data))
    return (why = "ends inside a file"), false;
  const std::string file_name(name);
  if (!flash_name_is_legal(file_name, false)) return (why = "a file name is illegal"), false;
  if (flash_has_file(flash, file_name)) return (why = "two files named " + file_name), false;
  if (kind > kDataFile) return (why = file_name + " of an unknown kind"), false;
  if (size > declared) return (why = file_name + " holds more than it declares"), false;
  // Measured against what the files before it left: after one that declares 100000 bytes, 31072
  // remain, and a second declaring 40000 is refused.
  if (declared > flash_free_bytes(flash)) return (why = "files need more than the flash holds"), false;
  SimFile file;
  file.name = file_name;
  file.data.assign(data.begin(), data.end());
  file.declared_size = declared;
  file.data_file = kind == kDataFile;
  file.linear = kind == kLinearFile;
  // Serials are not stored; files are numbered afresh in the order they stand in the state file.
  file.serial = flash.next_serial++;
  flash.files.push_back(std::move(file));
  return true;
}

void warn(const SimBrick& brick, const std::string& line) {
  if (brick.warn) brick.warn(line);
}

// mkdir -p, every folder made readable by its owner only.
bool make_folders(const std::string& folder, std::string& why) {
  // The search starts at 1 to skip a leading slash: "/a/b" makes "/a", then "/a/b", where slash is
  // npos and the loop ends.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      why = std::strerror(errno);
      return false;
    }
    if (slash == std::string::npos) break;
  }
  // mkdir also answers EEXIST when a plain file has the name, so the last part is checked to be a
  // folder.
  struct stat facts {};
  if (::stat(folder.c_str(), &facts) != 0) return (why = std::strerror(errno)), false;
  if (!S_ISDIR(facts.st_mode)) return (why = "is not a folder"), false;
  return true;
}

}  // namespace

std::string flash_state_encode(const Flash& flash) {
  std::string out(kMagic);
  out += static_cast<char>(kVersion);
  // Two bytes, low one first, because a full table of 256 files does not fit in one.
  out += static_cast<char>(flash.files.size() & 0xFF);
  out += static_cast<char>(flash.files.size() >> 8);
  for (const SimFile& file : flash.files) {
    // A plain file opened for 5000 bytes with 1200 written so far is kept as declaring 1200. A
    // data file keeps its declared size even while it is written.
    const bool growing = !file.data_file && flash_file_being_written(flash, file);
    out += static_cast<char>(file.name.size());
    out += file.name;
    out += static_cast<char>(file.data_file ? kDataFile : file.linear ? kLinearFile : kPlainFile);
    put_u32(out, growing ? static_cast<uint32_t>(file.data.size()) : file.declared_size);
    put_u32(out, static_cast<uint32_t>(file.data.size()));
    out.append(file.data.begin(), file.data.end());
  }
  return out;
}

bool flash_state_decode(std::string_view bytes, Flash& flash, std::string& why) {
  Reader in(bytes);
  std::string_view magic;
  uint8_t version = 0, count_low = 0, count_high = 0;
  if (!in.take(kMagic.size(), magic) || magic != kMagic || !in.u8(version))
    return (why = "not a kept flash"), false;
  if (version != kVersion) return (why = "version " + std::to_string(version) + " unknown"), false;
  if (!in.u8(count_low) || !in.u8(count_high)) return (why = "ends inside its head"), false;
  const std::size_t count = count_low | static_cast<std::size_t>(count_high) << 8;
  if (count > kMaxFiles) return (why = "more files than the brick holds"), false;
  // Files gather in a separate Flash, so a fault in a later one leaves the caller's flash
  // untouched.
  Flash taken;
  for (std::size_t i = 0; i < count; ++i)
    if (!decode_file(in, taken, why)) return false;
  if (in.left() > 0) return (why = std::to_string(in.left()) + " bytes after the last file"), false;
  // Planted faults belong to the running test and not to the kept files, so they survive the
  // replacement. The handles and the change counter start anew.
  taken.fail_write_at = flash.fail_write_at;
  taken.fail_read_at = flash.fail_read_at;
  flash = std::move(taken);
  return true;
}

namespace {

// flash_kept moves on only after a successful write, so after a failure the next sim_keep_flash
// tries again, without repeating the warning.
bool write_kept(SimBrick& brick) {
  std::string why;
  if (localfile::write_whole(brick.flash_state_path, flash_state_encode(brick.flash), why, 0600)) {
    brick.flash_kept = brick.flash.changes;
    brick.keep_failure_said = false;
    return true;
  }
  if (!brick.keep_failure_said)
    warn(brick, "the simulated brick " + brick.name + " cannot keep its flash in " + brick.flash_state_path + ": " + why);
  brick.keep_failure_said = true;
  return false;
}

}  // namespace

void sim_open_kept_flash(SimBrick& brick, const std::string& folder, bool fresh) {
  // Stays empty on each early return below, which turns sim_keep_flash off for this brick.
  brick.flash_state_path.clear();
  std::string why;
  if (!make_folders(folder, why)) {
    warn(brick, "the simulated brick " + brick.name + " keeps no flash: cannot make " + folder + ": " + why);
    return;
  }
  const std::string path = folder + "/flash";
  std::string bytes;
  // With fresh, or when no file exists, brick.flash stays as the caller filled it, so it must
  // already hold a new brick's files.
  const localfile::ReadResult read =
      fresh ? localfile::ReadResult::absent : localfile::read_bounded(path, kMaxFlashStateBytes, bytes, why);
  if (read == localfile::ReadResult::refused ||
      (read == localfile::ReadResult::ok && !flash_state_decode(bytes, brick.flash, why))) {
    // Nothing is written over a file this brick cannot read: the user may
    // want it back, and says so with TARVIK_SIM_FRESH.
    warn(brick, "the simulated brick " + brick.name + " starts as a new brick: cannot take its kept flash " + path +
                    " (" + why + "); left as it is, nothing kept (TARVIK_SIM_FRESH=1 replaces it)");
    return;
  }
  brick.flash_state_path = path;
  // Taken after decoding, which replaces the counter too; an earlier value could make an unchanged
  // flash look changed.
  brick.flash_kept = brick.flash.changes;
  if (fresh) write_kept(brick);  // what was kept goes now, not at the first change
}

void sim_keep_flash(SimBrick& brick) {
  if (!brick.flash_state_path.empty() && brick.flash_kept != brick.flash.changes) write_kept(brick);
}

}  // namespace sim
