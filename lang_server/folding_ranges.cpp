// Folding ranges: one for every section, and one for every starred group,
// which reaches to the end of its last member.
#include "protocol.h"

namespace lang_server {

json folding_ranges(const analysis &a, int file) {
  json ranges = json::array();
  std::vector<const section_info *> mine;
  for (const section_info &s : a.sections) {
    if (s.start.file == file) mine.push_back(&s);
  }
  auto add = [&](int first, int last) {
    first = current_line(a, file, first);
    last = current_line(a, file, last);
    if (last > first) ranges.push_back(json{{"startLine", first}, {"endLine", last}, {"kind", "region"}});
  };
  for (size_t k = 0; k < mine.size(); k++) {
    const section_info &s = *mine[k];
    add(s.start.line, s.end_line);
    if (!s.starred) continue;
    size_t last = k;
    while (last + 1 < mine.size() && !(mine[last + 1]->starred && mine[last + 1]->depth <= s.depth)) last++;
    if (last > k) add(s.start.line, mine[last]->end_line);
  }
  return ranges;
}

}  // namespace lang_server
