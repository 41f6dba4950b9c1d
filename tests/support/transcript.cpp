/*
 * Loads transcript cases from a folder and compares a program's output with the expected text, in
 * which markers stand for varying parts. Matching walks both texts from the front and branches
 * only where a marker may cover different lengths. The mismatch report uses the same matcher,
 * first on the whole texts and then line by line, to find where they part.
 */
#include "support/transcript.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "support/run_program.h"

namespace testing_support {

namespace {

constexpr std::string_view kNumber = "{{number}}";
constexpr std::string_view kAny = "{{any}}";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the decimal number at the start of text, or 0.
std::size_t number_length(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  const std::size_t digits_from = at;
  while (at < text.size() && is_digit(text[at])) ++at;
  // Digits may be absent on one side of the point: "5." and ".5" are both taken whole.
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && is_digit(text[at])) ++at;
  }
  // Rejects a sign alone, a point alone and "-.", since none of them holds a digit.
  if (at == digits_from || (at == digits_from + 1 && text[digits_from] == '.')) return 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::size_t exp = at + 1;
    if (exp < text.size() && (text[exp] == '-' || text[exp] == '+')) ++exp;
    // The exponent counts only if a digit follows: "2e-5" gives 4, but "3em" gives 1 and leaves
    // "em" to be matched as literal text.
    if (exp < text.size() && is_digit(text[exp])) {
      while (exp < text.size() && is_digit(text[exp])) ++exp;
      at = exp;
    }
  }
  return at;
}

// Consumes both views in step; success needs both to run out together, so trailing output is a
// mismatch.
bool match_from(std::string_view expected, std::string_view actual) {
  for (;;) {
    const std::size_t marker = std::min(expected.find("{{"), expected.size());
    // The literal part before the next marker must match byte for byte.
    if (actual.substr(0, marker) != expected.substr(0, marker)) return false;
    // The comparison above fails if actual is shorter than the literal part, so both views hold at
    // least marker bytes here.
    expected.remove_prefix(marker);
    actual.remove_prefix(marker);
    if (expected.empty()) return actual.empty();
    if (expected.starts_with(kNumber)) {
      // The number is taken at its full length with no second try: "{{number}}5" doesn't match
      // "125", because the marker consumes all three digits.
      const std::size_t length = number_length(actual);
      if (length == 0) return false;
      expected.remove_prefix(kNumber.size());
      actual.remove_prefix(length);
    } else if (expected.starts_with(kAny)) {
      expected.remove_prefix(kAny.size());
      const std::size_t line_end = std::min(actual.find('\n'), actual.size());
      // Tries the shortest stretch first and lets the recursion check the rest. The last try stops
      // before the newline, which the expected text must match itself.
      for (std::size_t take = 0; take <= line_end; ++take)
        if (match_from(expected, actual.substr(take))) return true;
      return false;
    } else {
      // "{{" that starts no marker is literal text.
      if (!actual.starts_with("{{")) return false;
      expected.remove_prefix(2);
      actual.remove_prefix(2);
    }
  }
}

// Each line keeps its newline, so a missing final line end shows up as a difference. "a\n" gives
// "a\n" and an empty last line; an empty text gives one empty line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t end = text.find('\n', from);
    if (end == std::string::npos) {
      lines.push_back(text.substr(from));
      break;
    }
    lines.push_back(text.substr(from, end - from + 1));
    from = end + 1;
  }
  return lines;
}

void read_env_file(const std::string& path, TranscriptCase& one) {
  std::istringstream lines(read_file(path));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '-') {
      // Also drops a value set earlier, be it a default or a previous line of the file.
      one.env.erase(line.substr(1));
      one.unset_env.push_back(line.substr(1));
      continue;
    }
    // The first "=" splits the line, so A=b=c sets A to "b=c".
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    one.env[line.substr(0, equals)] = line.substr(equals + 1);
  }
}

}  // namespace

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// TranscriptCase.
void PrintTo(const TranscriptCase& one, std::ostream* out) { *out << one.name; }

std::string escape_bytes(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the range test as well
    // as print with extra hex digits.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      shown += "\\n";
    } else if (byte < 0x20 || byte >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
    } else {
      shown += c;
    }
  }
  return shown;
}

bool transcript_matches(const std::string& expected, const std::string& actual) {
  return match_from(expected, actual);
}

std::string describe_transcript_mismatch(const std::string& expected, const std::string& actual) {
  if (transcript_matches(expected, actual)) return {};
  const std::vector<std::string> want = split_lines(expected);
  const std::vector<std::string> got = split_lines(actual);
  // No marker reaches across a newline, so lines can be matched one at a time.
  std::size_t line = 0;
  while (line < want.size() && line < got.size() && transcript_matches(want[line], got[line])) ++line;
  std::ostringstream text;
  text << "first difference in line " << line + 1 << "\n  expected: "
       << (line < want.size() ? escape_bytes(want[line]) : "(end of output)") << "\n  actual:   "
       << (line < got.size() ? escape_bytes(got[line]) : "(end of output)");
  return text.str();
}

std::vector<TranscriptCase> load_transcript_cases(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<TranscriptCase> cases;
  std::error_code error;
  // With the error code, a folder that can't be opened yields no cases instead of an exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const fs::path in_path = entry.path();
    if (in_path.extension() != ".in") continue;
    fs::path out_path = in_path;
    out_path.replace_extension(".out");
    fs::path env_path = in_path;
    env_path.replace_extension(".env");
    TranscriptCase one;
    one.name = in_path.stem().string();
    one.input = read_file(in_path.string());
    // A case without its .out file is still loaded, with an expected text that names the absent
    // file.
    one.expected_out = fs::exists(out_path) ? read_file(out_path.string()) : "(missing " + out_path.string() + ")";
    // Defaults go in before the .env file is read, so that its lines can replace or remove
    // TARVIK_BRICKS.
    one.env["TARVIK_BRICKS"] = "sim";
    one.unset_env = {"TARVIK_TRACE", "TARVIK_SIM_LOG"};
    if (fs::exists(env_path)) read_env_file(env_path.string(), one);
    cases.push_back(std::move(one));
  }
  // Directory iteration has no specified order; sorting keeps the case order the same on every
  // machine.
  std::sort(cases.begin(), cases.end(),
            [](const TranscriptCase& a, const TranscriptCase& b) { return a.name < b.name; });
  return cases;
}

}  // namespace testing_support
