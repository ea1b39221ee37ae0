// Section-name places and the names most likely meant.
#include "section_places.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "run_settings.h"
#include "source_reader.h"

namespace {

struct place_entry {
  name_index name;
  int file;  // index into files
  int line;
  int start, end;
  // The echo of the line: a piece of line_texts.
  size_t text_at, text_length;
  line_origin origin;
  bool defines;
  int next;  // the next place of the same name, -1 after the last
};

std::vector<place_entry> places;
std::vector<std::string> files;
std::string line_texts;
// The first and the last place of each name.
std::unordered_map<name_index, std::pair<int, int>> name_places;

// The names a message has already been placed at every use of, and the
// names found most likely meant.
std::unordered_map<name_index, name_index> names_meant;
std::unordered_map<name_index, bool> names_reported;
// Cells of edit distance left to compute in this run: the search for the
// name meant gives up beyond it rather than slow a run with thousands of
// names down.
long long distance_budget = 0;
constexpr long long distance_budget_per_run = 20000000;

// The name begun: where it starts.
bool begun = false;
diagnostic_location begun_place;

int file_number(const std::string &name) {
  for (size_t i = files.size(); i-- > 0;) {
    if (files[i] == name) return int(i);
  }
  files.push_back(name);
  return int(files.size()) - 1;
}

// Whether the text after the reader on its line begins with "=" (after
// blanks): the name is defined here.
bool defined_here() {
  for (const char *k = scan_pos; k < line_end; k++) {
    if (*k == '=') return true;
    if (!is_white_space(static_cast<unsigned char>(*k))) return false;
  }
  return false;
}

// The edit distance of a and b, or limit + 1 when it is greater than limit:
// only the band of cells within `limit` of the diagonal is computed.
size_t edit_distance(std::string_view a, std::string_view b, size_t limit) {
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
  const size_t over = limit + 1;
  std::vector<size_t> row(b.size() + 1, over), next(b.size() + 1, over);
  for (size_t j = 0; j <= b.size() && j <= limit; j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    size_t low = i > limit ? i - limit : 1, high = std::min(b.size(), i + limit);
    distance_budget -= long(high - low + 1);
    if (distance_budget < 0) return over;
    std::fill(next.begin(), next.end(), over);
    next[0] = i <= limit ? i : over;
    size_t smallest = next[0];
    for (size_t j = low; j <= high; j++) {
      size_t replace = row[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      size_t d = std::min({replace, row[j] + 1, next[j - 1] + 1, over});
      next[j] = d;
      smallest = std::min(smallest, d);
    }
    if (smallest > limit) return over;
    row.swap(next);
  }
  return std::min(row[b.size()], over);
}

}  // namespace

static name_index find_likely_name(name_index p);

// The full text of a section name, copied into a buffer that is kept from
// one call to the next: no name is longer than the name memory in use.
static std::string_view copied_section_name(name_index p) {
  static std::string buffer;
  if (p == 0) return {};
  if (buffer.size() < size_t(byte_next) + 1) buffer.resize(size_t(byte_next) + 1);
  return {buffer.data(), size_t(copy_section_name(buffer.data(), p))};
}

std::string section_name_string(name_index p) { return std::string(copied_section_name(p)); }

void begin_section_place() {
  if (!located_diagnostics || locate_diagnostic == nullptr) return;
  begun = locate_diagnostic(begun_place);
  if (!begun) return;
  begun_place.start = begun_place.mark >= 2 ? begun_place.mark - 2 : 0;
}

void record_section_place(name_index p) {
  if (!begun || pass_number != 1 || p == 0) {
    begun = false;
    return;
  }
  begun = false;
  diagnostic_location now;
  bool same_line = locate_diagnostic(now) && now.file == begun_place.file && now.line == begun_place.line;
  place_entry e;
  e.name = p;
  e.file = file_number(begun_place.file);
  e.line = begun_place.line;
  e.start = begun_place.start;
  e.end = same_line ? now.mark : int(begun_place.echo.size());
  e.origin = begun_place.origin;
  e.defines = same_line && defined_here();
  e.next = -1;
  // Names on one line share its echo.
  if (!places.empty() && places.back().file == e.file && places.back().line == e.line) {
    e.text_at = places.back().text_at;
    e.text_length = places.back().text_length;
  } else {
    e.text_at = line_texts.size();
    e.text_length = begun_place.echo.size();
    line_texts.append(begun_place.echo);
  }
  int i = int(places.size());
  places.push_back(e);
  auto [entry, fresh] = name_places.try_emplace(p, i, i);
  if (!fresh) {
    places[size_t(entry->second.second)].next = i;
    entry->second.second = i;
  }
}

void place_at_section_start(std::string_view note) {
  if (!begun || !located_diagnostics) return;
  diagnostic_location now;
  if (locate_diagnostic(now)) diagnostic_related_place(now, note);
  diagnostic_location start = begun_place;
  start.mark = start.start + 2;
  diagnostic_place(start);
}

void place_at_section_name() {
  if (!begun || !located_diagnostics) return;
  diagnostic_location start = begun_place;
  start.mark = start.start + 2;
  diagnostic_place(start);
}

void place_at_section_clash(name_index other, std::string_view note) {
  if (!begun || !located_diagnostics) return;
  diagnostic_location here = begun_place;
  diagnostic_location now;
  if (locate_diagnostic(now) && now.file == here.file && now.line == here.line) here.mark = now.mark;
  else here.mark = int(here.echo.size());
  diagnostic_place(here);
  note_section_place(other, note);
}

void note_section_place(name_index p, std::string_view note) {
  int i = first_section_place(p);
  if (i >= 0) diagnostic_related_place(section_place(i), note);
}

int first_section_place(name_index p) {
  auto found = name_places.find(p);
  return found == name_places.end() ? -1 : found->second.first;
}

int next_section_place(int i) { return places[size_t(i)].next; }

diagnostic_location section_place(int i) {
  const place_entry &e = places[size_t(i)];
  diagnostic_location where;
  where.origin = e.origin;
  where.file = files[size_t(e.file)];
  where.line = e.line;
  where.echo.assign(line_texts, e.text_at, e.text_length);
  where.start = e.start;
  where.mark = e.end;
  return where;
}

bool section_place_defines(int i) { return places[size_t(i)].defines; }

bool first_report_of(name_index p) { return names_reported.try_emplace(p, true).second; }

name_index likely_section_name(name_index p) {
  auto known = names_meant.find(p);
  if (known != names_meant.end()) return known->second;
  name_index best = find_likely_name(p);
  names_meant.emplace(p, best);
  return best;
}

name_index find_likely_name(name_index p) {
  std::string wanted = section_name_string(p);
  if (wanted.empty()) return 0;
  // At most a third of the name may differ (nothing in a name of one or
  // two characters), and never more than 8 edits.
  size_t limit = std::min<size_t>(8, wanted.size() / 3);
  name_index best = 0;
  size_t best_score = limit + 1;
  for (const auto &[q, span] : name_places) {
    if (q == p) continue;
    bool defined = false;
    for (int i = span.first; i >= 0 && !defined; i = places[size_t(i)].next) defined = places[size_t(i)].defines;
    if (!defined) continue;
    std::string_view candidate = copied_section_name(q);
    size_t score = edit_distance(wanted, candidate, limit);
    // A name that begins with the other (a shortened or lengthened name)
    // counts as one edit.
    size_t shorter = std::min(wanted.size(), candidate.size());
    if (shorter >= 3 && wanted.compare(0, shorter, candidate, 0, shorter) == 0) score = std::min<size_t>(score, 1);
    if (score > limit) continue;
    if (score < best_score || (score == best_score && best != 0 && q < best)) {
      best = q;
      best_score = score;
    }
  }
  return best;
}

void suggest_section_name(name_index meant) {
  if (meant == 0) return;
  std::string name = section_name_string(meant);
  int i = first_section_place(meant);
  while (i >= 0 && !section_place_defines(i)) i = next_section_place(i);
  if (i >= 0) diagnostic_related_place(section_place(i), "did you mean <" + name + ">?");
  diagnostic_suggestion("@<" + name + "@>");
}

void reset_section_places() {
  places.clear();
  files.clear();
  line_texts.clear();
  name_places.clear();
  names_meant.clear();
  names_reported.clear();
  distance_budget = distance_budget_per_run;
  begun = false;
}
