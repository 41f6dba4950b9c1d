/*
 * Searches for bricks and settles which one a subcommand gets. Listing goes through a plain
 * search, while opening hands the library a callback that picks a candidate in the middle of the
 * same search. Both reduce the candidates to pairs of name and resource name, and the choice then
 * works on indexes into that list. Refusals print their own error line and come back as an exit
 * status, so callers only pass the status on.
 */
#include "tools/brick_choice.h"

#include <cstdio>

#include "protocol/visible_text.h"

namespace {

// Keeps the order of found, so an index into the result is also an index into found;
// open_chosen_brick returns such an index to the library.
std::vector<BrickSeen> names_of(const std::vector<tarvik::Candidate>& found) {
  std::vector<BrickSeen> seen;
  for (const tarvik::Candidate& brick : found) seen.push_back({brick.name, brick.resource_name});
  return seen;
}

// Why each place held nothing usable, one "tarvik: PLACE: REASON" line each.
void print_report(const tarvik::SearchReport& report) {
  for (const tarvik::PlaceNote& note : report)
    std::fprintf(stderr, "tarvik: %s\n", wire::visible_text(note.place + ": " + note.reason).c_str());
  std::fflush(stderr);
}

// One search; a search that found nothing says why at each place.
bool search(const ToolRun& run, std::vector<tarvik::Candidate>& found,
            std::vector<std::string>* needing_firmware = nullptr) {
  tarvik::SearchResult result = tarvik::find(run.context);
  found = std::move(result.candidates);
  // Runs before the check for an empty result, so these places are collected even when other
  // bricks answered. The part after the last space is kept; without a space, rfind gives npos,
  // npos + 1 wraps to 0 and the whole place is kept.
  if (needing_firmware)
    for (const tarvik::PlaceNote& note : result.report)
      if (note.reason == tarvik::kNeedsFirmware) needing_firmware->push_back(note.place.substr(note.place.rfind(' ') + 1));
  if (!found.empty()) return true;
  print_report(result.report);
  return false;
}

std::string listing(const std::vector<BrickSeen>& seen, const std::vector<std::size_t>& which) {
  std::string text;
  for (std::size_t i : which) text += (text.empty() ? "" : ", ") + seen[i].name + " (" + seen[i].resource_name + ")";
  return text;
}

std::string resource_names(const std::vector<BrickSeen>& seen, const std::vector<std::size_t>& which) {
  std::string text;
  for (std::size_t i : which) text += (text.empty() ? "" : ", ") + seen[i].resource_name;
  return text;
}

// The candidates for --brick NAME: a whole resource name (unique) wins over
// a brick's name (bricks may share one), which wins over partial matches.
std::vector<std::size_t> matching(const std::vector<BrickSeen>& seen, const std::string& wanted) {
  // One pass files each index under its strongest match only, and search order is kept within each
  // list.
  std::vector<std::size_t> resource, exact, partial, all;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    all.push_back(i);
    if (seen[i].resource_name == wanted) resource.push_back(i);
    else if (seen[i].name == wanted) exact.push_back(i);
    else if (seen[i].resource_name.find(wanted) != std::string::npos) partial.push_back(i);
  }
  // Without --brick everything is a candidate. This comes first because an empty string would also
  // equal an empty brick name and hide the others.
  if (wanted.empty()) return all;
  if (!resource.empty()) return resource;
  return exact.empty() ? partial : exact;
}

// Why a command that changes a brick will not pick one of candidates.
std::string several_text(const std::vector<BrickSeen>& seen, const std::vector<std::size_t>& candidates,
                         const std::string& wanted) {
  // When all candidates share one name, repeating that name cannot tell them apart, so the message
  // asks for a resource name instead. Needs at least one candidate, because front() is read.
  bool one_name = true;
  for (std::size_t i : candidates) one_name = one_name && seen[i].name == seen[candidates.front()].name;
  if (one_name)
    return "several bricks are named " + seen[candidates.front()].name + ": " + resource_names(seen, candidates) +
           "; --brick takes one of these resource names";
  const std::string what = wanted.empty() ? "several bricks found" : "several bricks match " + wanted;
  return what + ": " + listing(seen, candidates) + "; choose one with --brick NAME";
}

}  // namespace

bool find_bricks(const ToolRun& run, std::vector<BrickSeen>& seen, std::vector<std::string>* needing_firmware) {
  std::vector<tarvik::Candidate> found;
  const bool any = search(run, found, needing_firmware);
  seen = names_of(found);
  return any;
}

int open_chosen_brick(const ToolRun& run, BrickUse use, std::optional<tarvik::Brick>& brick) {
  // One search, the chosen brick opened over the link it answered on: the
  // choice costs no telegram of its own.
  int refused = kToolOk;
  // Stays empty until a brick is picked, then lets the open failure below say which one it was.
  std::string chosen_place;
  // Returns an index into found.candidates. On nullopt the error line is already written and
  // refused holds the exit status.
  const auto choose = [&](const tarvik::SearchResult& found) -> std::optional<std::size_t> {
    if (found.candidates.empty()) {
      print_report(found.report);
      refused = tool_fail(run, kToolFailed, "", "no brick found");
      return std::nullopt;
    }
    const std::vector<BrickSeen> seen = names_of(found.candidates);
    const std::vector<std::size_t> candidates = matching(seen, run.brick);
    std::vector<std::size_t> everyone;
    for (std::size_t i = 0; i < seen.size(); ++i) everyone.push_back(i);
    if (candidates.empty()) {
      refused = tool_fail(run, kToolFailed, "", "no brick named " + run.brick + " (found: " + listing(seen, everyone) + ")");
      return std::nullopt;
    }
    // A command that only reads falls through and takes the first candidate in search order.
    if (candidates.size() > 1 && use == BrickUse::kChanges) {
      refused = tool_fail(run, kToolUsage, "", several_text(seen, candidates, run.brick));
      return std::nullopt;
    }
    chosen_place = seen[candidates.front()].resource_name;
    return candidates.front();
  };
  auto opened = tarvik::Brick::open(run.context, choose);
  // Tested before opened: a refusal also leaves opened without a brick, and would otherwise be
  // reported a second time as a failure to open.
  if (refused != kToolOk) return refused;
  if (!opened) {
    print_report(opened.error().report());
    return tool_fail(run, kToolFailed, chosen_place, "cannot be opened");
  }
  brick.emplace(std::move(opened).value());
  return kToolOk;
}
