// Why a search found nothing usable at each place it looked: the places add
// one line each while the search runs, and a search that finds no brick at
// all prints them on standard error, so "NXT Connection Failed!" comes with
// its reasons even without TARVIK_TRACE.
#pragma once

#include <string>
#include <vector>

namespace brickdrv {

// The notes of one search, live for its scope.
class SearchNotes {
 public:
  SearchNotes();
  ~SearchNotes();
  SearchNotes(const SearchNotes&) = delete;
  SearchNotes& operator=(const SearchNotes&) = delete;

  // One "tarvik: PLACE: REASON" line for each place noted, on standard error.
  void print() const;

 private:
  friend void note_search_place(const std::string& place, const std::string& reason);
  std::vector<std::string> lines_;
  SearchNotes* outer_;
};

// Notes why place held nothing usable in the running search (and traces it);
// an empty reason notes nothing (the user was told already).
void note_search_place(const std::string& place, const std::string& reason);

// An opener that returns no link says why here; its caller, which knows
// the place's name, takes the reason ("" when none was given) and notes it.
void note_open_failure(const std::string& reason);
std::string take_open_failure();

}  // namespace brickdrv
