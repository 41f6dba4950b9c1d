// Why a search found nothing usable at each place it looked: the places add
// one line each while the search runs. The report belongs to the one search
// (and its caller), so searches on several threads keep their reasons apart;
// each note also goes to the context's log at debug level. A program that
// found no brick at all shows the lines, so "NXT Connection Failed!" comes
// with its reasons.
#pragma once

#include <string>
#include <vector>

namespace brickdrv {

class DriverContext;

struct SearchNote {
  std::string place;   // "TARVIK_BRICKS entry tcp:HOST:PORT", "USB", "Bluetooth brick ADDRESS"
  std::string reason;  // "connection refused"
  std::string line() const { return place + ": " + reason; }
};

struct SearchReport {
  std::vector<SearchNote> notes;
};

// The report as a program shows it: one "tarvik: PLACE: REASON" line a note,
// what peers and the environment gave made visible.
std::string search_report_lines(const SearchReport& report);

// What one search carries to every place it asks: where notes go, and the
// reason an opener gives for returning no link (taken by the caller, which
// knows the place's name).
struct SearchRun {
  DriverContext& context;
  SearchReport& report;
  std::string open_failure;

  // Notes why place held nothing usable (and traces it); an empty reason
  // notes nothing (the user was told already).
  void note(const std::string& place, const std::string& reason);
  void note_open_failure(const std::string& reason) { open_failure = reason; }
  std::string take_open_failure();
};

}  // namespace brickdrv
