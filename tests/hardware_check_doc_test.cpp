// docs/hardware-check.md is what an owner follows with a first real brick, so
// every line it quotes must be what the programs print. Its `console` blocks
// are run in order against one simulated brick (tarvik-sim --shared, one brick
// for every command, as a real brick is), with what the page marks «typed» fed
// to standard input; its failure tables quote lines whose wording must still be
// in the programs' sources.
//
// The page's convention, as it states it: `$ ` starts a command, the lines
// under it are its output (both streams); «x» is typed, followed by Enter (on
// a pipe nothing echoes it, so x and the line end after it are not output);
// `…` is any text within a line, a line of `…` alone any run of lines; a block
// without a leading `$ ` goes on with the command of the block before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/sim_process.h"

namespace {

using testing_support::ProgramOptions;
using testing_support::ProgramRun;
using testing_support::SimProcess;

const std::string kPage = std::string(TARVIK_SOURCE_DIR) + "/docs/hardware-check.md";
const std::string kAny = "…";
const std::string kTypedOpen = "«";
const std::string kTypedClose = "»";

struct PageRun {
  int line = 0;           // of the page, where the command stands
  std::string command;
  std::string output;     // as the page writes it, typed text included
};

struct Dialogue {
  std::string input;
  std::vector<std::string> expected;
};

std::vector<std::string> page_lines() {
  std::ifstream in(kPage);
  EXPECT_TRUE(in) << kPage;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<PageRun> console_runs(const std::vector<std::string>& lines) {
  std::vector<PageRun> runs;
  bool inside = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!inside) {
      inside = line == "```console";
      continue;
    }
    if (line == "```") {
      inside = false;
    } else if (line.rfind("$ ", 0) == 0) {
      runs.push_back({static_cast<int>(i + 1), line.substr(2), ""});
    } else if (runs.empty()) {
      ADD_FAILURE() << kPage << ":" << i + 1 << ": output before any command";
    } else {
      runs.back().output += line + "\n";
    }
  }
  return runs;
}

// What a pipe gives and takes for the dialogue the page shows a terminal.
Dialogue dialogue_of(const std::string& shown) {
  Dialogue d;
  std::string printed;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = shown.find(kTypedOpen, at);
    if (open == std::string::npos) break;
    const std::size_t close = shown.find(kTypedClose, open);
    if (close == std::string::npos) {
      ADD_FAILURE() << "an unclosed " << kTypedOpen << " in: " << shown.substr(open, 40);
      break;
    }
    printed += shown.substr(at, open - at);
    d.input += shown.substr(open + kTypedOpen.size(), close - open - kTypedOpen.size()) + "\n";
    at = close + kTypedClose.size();
    if (at < shown.size() && shown[at] == '\n') ++at;  // the Enter's echo
  }
  printed += shown.substr(at);
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) d.expected.push_back(line);
  return d;
}

std::string trimmed_end(std::string s) {
  s.erase(s.find_last_not_of(" \t\r") + 1);
  return s;
}

bool line_matches(const std::string& pattern, const std::string& line) {
  std::string expression;
  std::size_t at = 0;
  for (std::size_t any; (any = pattern.find(kAny, at)) != std::string::npos; at = any + kAny.size()) {
    expression += std::regex_replace(pattern.substr(at, any - at), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    expression += ".*";
  }
  expression += std::regex_replace(pattern.substr(at), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  return std::regex_match(trimmed_end(line), std::regex(expression));
}

bool lines_match(const std::vector<std::string>& expected, std::size_t e, const std::vector<std::string>& actual,
                 std::size_t a) {
  if (e == expected.size()) return a == actual.size();
  if (trimmed_end(expected[e]) == kAny) {
    for (std::size_t skip = a; skip <= actual.size(); ++skip)
      if (lines_match(expected, e + 1, actual, skip)) return true;
    return false;
  }
  return a < actual.size() && line_matches(trimmed_end(expected[e]), actual[a]) &&
         lines_match(expected, e + 1, actual, a + 1);
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string numbered(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += "  | " + line + "\n";
  return text;
}

// The page's convention on its own: a fault here would let the page test pass
// on anything.
TEST(HardwareCheckPage, ConventionReadsTypedTextAndWildcards) {
  const Dialogue d = dialogue_of("(3)Exit\n«1»\nOUT_A: «2»\n\n>>>«Forward();»\nPlease\n");
  EXPECT_EQ(d.input, "1\n2\nForward();\n");
  EXPECT_EQ(d.expected, (std::vector<std::string>{"(3)Exit", "OUT_A: ", ">>>Please"}));

  struct Case {
    std::vector<std::string> expected, actual;
    bool matches;
  };
  const Case cases[] = {
      {{"Battery Level:…|Version:1.28"}, {"Battery Level:7900|Version:1.28"}, true},
      {{"Battery Level:…|Version:1.28"}, {"Battery Level:7900|Version:1.29"}, false},
      {{"a (b) …"}, {"a (b) c.d"}, true},
      {{"a.b"}, {"axb"}, false},
      {{"x", "…", "y"}, {"x", "y"}, true},
      {{"x", "…", "y"}, {"x", "1", "2", "y"}, true},
      {{"x", "…"}, {"y"}, false},
      {{"x"}, {"x", "more"}, false},
      {{"x", "y"}, {"x"}, false},
      {{"prompt: "}, {"prompt:"}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lines_match(c.expected, 0, c.actual, 0), c.matches) << numbered(c.expected) << "against\n"
                                                                    << numbered(c.actual);
}

TEST(HardwareCheckPage, EveryQuotedSessionMatchesARunAgainstTheSimulatedBrick) {
  const std::vector<PageRun> runs = console_runs(page_lines());
  ASSERT_FALSE(runs.empty()) << kPage << " has no console blocks";

  SimProcess brick;
  ASSERT_TRUE(brick.start(testing_support::tarvik_sim_path(), {"--listen", "127.0.0.1:0", "--shared", "--arena", "default"}));
  const std::string folder = testing_support::make_temp_dir();
  // The owner's own program; any bytes do for the simulated brick.
  std::ofstream(folder + "/Check.rxe", std::ios::binary) << "a program for the brick\n";

  ProgramOptions options;
  options.working_dir = folder;
  const std::string programs = std::filesystem::path(testing_support::tarvik_path()).parent_path();
  const char* path = std::getenv("PATH");
  options.env = {{"TARVIK_BRICKS", "tcp:" + brick.first_line()}, {"PATH", programs + ":" + (path ? path : "/bin")}};
  options.unset_env = {"TARVIK_TRACE", "TARVIK_SIM_LOG", "TARVIK_SIM_WORLD", "TARVIK_BT_GAP_MS"};

  for (const PageRun& run : runs) {
    const Dialogue d = dialogue_of(run.output);
    options.args = {"-c", "exec 2>&1; " + run.command};
    const ProgramRun result = testing_support::run_program("/bin/sh", d.input, options);
    const std::vector<std::string> actual = split_lines(result.out);
    EXPECT_EQ(result.exit_code, 0) << kPage << ":" << run.line << ": $ " << run.command << "\n" << result.out;
    EXPECT_TRUE(lines_match(d.expected, 0, actual, 0))
        << kPage << ":" << run.line << ": $ " << run.command << "\nthe page quotes\n"
        << numbered(d.expected) << "the run printed\n"
        << numbered(actual);
  }
}

// The string literals of the programs' sources, those written side by side
// joined as the compiler joins them.
std::string source_texts() {
  const std::regex literal(R"re("((?:[^"\\\n]|\\.)*)")re");
  const std::regex escape(R"(\\(.))");
  std::string all;
  for (const char* folder : {"driver", "link", "commands", "files", "interpreter", "console", "tools"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TARVIK_SOURCE_DIR) + "/" + folder)) {
      if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
      std::ifstream in(entry.path());
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::ptrdiff_t last_end = -1;
      for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it) {
        const bool joined = last_end >= 0 &&
                            text.find_first_not_of(" \t\n", static_cast<std::size_t>(last_end)) ==
                                static_cast<std::size_t>(it->position());
        if (!joined) all += '\x01';
        all += std::regex_replace((*it)[1].str(), escape, "$1");
        last_end = it->position() + it->length();
      }
    }
  }
  return all;
}

// A line is built from pieces (a place, a reason, a hint joined by ": ", and
// values where the page writes …): each piece must still read so.
TEST(HardwareCheckPage, EveryQuotedFailureLineIsStillWordedSoInTheSources) {
  const std::vector<std::string> lines = page_lines();
  const std::string texts = source_texts();
  const std::regex table_head(R"(^\| line \|)");
  const std::regex first_cell(R"(^\| `([^`]+)` \|)");
  int quoted = 0;
  bool in_table = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (std::regex_search(lines[i], table_head)) {
      in_table = true;
      continue;
    }
    if (lines[i].rfind("|", 0) != 0) in_table = false;
    std::smatch cell;
    if (!in_table || !std::regex_search(lines[i], cell, first_cell)) continue;
    ++quoted;
    std::string line = cell[1];
    for (std::size_t at; (at = line.find(kAny)) != std::string::npos;) line.replace(at, kAny.size(), "\n");
    for (std::size_t at; (at = line.find(": ")) != std::string::npos;) line.replace(at, 2, "\n");
    std::istringstream pieces(line);
    for (std::string piece; std::getline(pieces, piece);) {
      if (piece.size() < 3) continue;
      EXPECT_NE(texts.find(piece), std::string::npos)
          << kPage << ":" << i + 1 << ": \"" << piece << "\" is in no message of the programs";
    }
  }
  EXPECT_GT(quoted, 0) << kPage << " quotes no failure line";
}

}  // namespace
