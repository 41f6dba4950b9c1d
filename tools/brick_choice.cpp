#include "tools/brick_choice.h"

#include "link/brick_discovery.h"

namespace {

std::vector<BrickSeen> names_of(const FoundBricks& found) {
  std::vector<BrickSeen> seen;
  for (const std::string& resource : found.resource_names)
    seen.push_back({resource_name_second_field(resource), resource});
  return seen;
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
  std::vector<std::size_t> resource, exact, partial, all;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    all.push_back(i);
    if (seen[i].resource_name == wanted) resource.push_back(i);
    else if (seen[i].name == wanted) exact.push_back(i);
    else if (seen[i].resource_name.find(wanted) != std::string::npos) partial.push_back(i);
  }
  if (wanted.empty()) return all;
  if (!resource.empty()) return resource;
  return exact.empty() ? partial : exact;
}

// Why a command that changes a brick will not pick one of candidates.
std::string several_text(const std::vector<BrickSeen>& seen, const std::vector<std::size_t>& candidates,
                         const std::string& wanted) {
  bool one_name = true;
  for (std::size_t i : candidates) one_name = one_name && seen[i].name == seen[candidates.front()].name;
  if (one_name)
    return "several bricks are named " + seen[candidates.front()].name + ": " + resource_names(seen, candidates) +
           "; --brick takes one of these resource names";
  const std::string what = wanted.empty() ? "several bricks found" : "several bricks match " + wanted;
  return what + ": " + listing(seen, candidates) + "; choose one with --brick NAME";
}

}  // namespace

bool find_bricks(std::vector<BrickSeen>& seen) {
  FoundBricks found;
  DriverStatus status;
  const bool any = link_find_all(found, status);
  seen = names_of(found);
  BrickConnection none;
  link_init(none);
  link_keep_found(none, found, found.devices.size());
  return any;
}

int open_chosen_brick(const ToolRun& run, BrickUse use, BrickConnection& link) {
  FoundBricks found;
  DriverStatus status;
  if (!link_find_all(found, status)) return tool_fail(run, kToolFailed, "", "no brick found");
  const std::vector<BrickSeen> seen = names_of(found);
  const std::vector<std::size_t> candidates = matching(seen, run.brick);
  std::vector<std::size_t> everyone;
  for (std::size_t i = 0; i < seen.size(); ++i) everyone.push_back(i);

  int result = kToolOk;
  std::size_t chosen = seen.size();
  if (candidates.empty()) {
    result = tool_fail(run, kToolFailed, "", "no brick named " + run.brick + " (found: " + listing(seen, everyone) + ")");
  } else if (candidates.size() > 1 && use == BrickUse::kChanges) {
    result = tool_fail(run, kToolUsage, "", several_text(seen, candidates, run.brick));
  } else {
    chosen = candidates.front();
  }
  link_init(link);
  link_keep_found(link, found, chosen);
  return result;
}
