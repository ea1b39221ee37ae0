// URIs, positions, ranges and locations.
#include "protocol.h"

#include <cstring>

namespace lang_server {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The column is held to the line's length without its break, so the offset cannot run into the
// next line.
size_t offset_of(const source_file &f, int line, int column) {
  return f.lines.line_start(line) + std::min(size_t(column), f.lines.line(f.text, line).size());
}

// An offset of the analysed text in the current one, for a stretch's start
// or end: a place inside the replaced stretch goes to its edge.
size_t carried_offset(const text_drift &d, size_t at, bool is_end) {
  // With 4 bytes at offset 10 replaced by 6, offset 20 becomes 22 and 14 becomes 16, while 12,
  // inside the replaced bytes, becomes 10 as a start and 16 as an end.
  if (at <= d.offset) return at;
  if (at >= d.offset + d.removed) return at - d.removed + d.inserted;
  return is_end ? d.offset + d.inserted : d.offset;
}

json position_in_current(const text_drift &d, size_t offset, position_encoding encoding) {
  int line = d.current_lines->line_of(offset);
  size_t column = offset - d.current_lines->line_start(line);
  return json{{"line", line}, {"character", client_column(d.current_lines->line(d.current, line), int(column), encoding)}};
}

}  // namespace

// Returns false for another scheme, a foreign host, a missing slash or a zero byte. The path has
// been cleared and partly filled by the time the zero byte is noticed, so callers should use it
// only on true.
bool path_of_uri(const std::string &uri, std::string &path) {
  const std::string scheme = "file://";
  if (uri.compare(0, scheme.size(), scheme) != 0) return false;
  size_t i = scheme.size();
  // An authority ("file://host/...") is allowed only when empty or localhost.
  size_t slash = uri.find('/', i);
  if (slash == std::string::npos) return false;
  std::string host = uri.substr(i, slash - i);
  if (!host.empty() && host != "localhost") return false;
  path.clear();
  for (i = slash; i < uri.size(); i++) {
    char c = uri[i];
    // A "%" without two hex digits after it is kept literally. An escaped "%3F" becomes part of
    // the path, because the test for "?" and "#" below looks at raw characters only.
    if (c == '%' && i + 2 < uri.size() && hex_value(uri[i + 1]) >= 0 && hex_value(uri[i + 2]) >= 0) {
      path.push_back(char(hex_value(uri[i + 1]) * 16 + hex_value(uri[i + 2])));
      i += 2;
    } else if (c == '?' || c == '#') {
      break;
    } else {
      path.push_back(c);
    }
  }
  if (path.find('\0') != std::string::npos) return false;
  path = normal_path(path);
  return true;
}

std::string uri_of_path(const std::string &path) {
  static const char digits[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (char c : path) {
    // The unsigned value keeps the two digit lookups below within 0 to 15 for bytes from 0x80 up;
    // a space, 0x20, becomes "%20".
    unsigned char b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || std::strchr("/-._~", b) != nullptr) {
      uri.push_back(c);
    } else {
      uri.push_back('%');
      uri.push_back(digits[b >> 4]);
      uri.push_back(digits[b & 15]);
    }
  }
  return uri;
}

// Requests arrive in the client's text but are answered from the analysed one. Without drift the
// two agree and only the column units are converted; with drift the position is checked against
// the current lines, turned into an offset and carried back.
request_place place_of(const analysis &a, int file, const client_position &position, position_encoding encoding) {
  long long line = position.line;
  long long character = position.character;
  const source_file &f = *a.files[size_t(file)];
  if (const text_drift *d = a.drift_of(file)) {
    // A place in the client's text, taken back to the analysed text.
    if (line < 0 || line >= d->current_lines->line_count()) throw bad_params{"position outside the document"};
    int column = 0;
    if (!byte_column(d->current_lines->line(d->current, int(line)), character, encoding, column)) {
      throw bad_params{"position outside the document"};
    }
    size_t at = d->current_lines->line_start(int(line)) + size_t(column);
    // Both edges count as touched, since a cursor there may belong to a word the edit has changed.
    if (at >= d->offset && at <= d->offset + d->inserted) throw text_changed{};
    // Past the edit the shift is undone: with 4 bytes at 10 replaced by 6, offset 20 goes back to
    // 18. Subtracting first cannot wrap, as at exceeds offset + inserted here.
    if (at > d->offset) at = at - d->inserted + d->removed;
    int old_line = f.lines.line_of(at);
    return {file, old_line, int(at - f.lines.line_start(old_line))};
  }
  if (line < 0 || line >= f.lines.line_count()) throw bad_params{"position outside the document"};
  int column = 0;
  if (!byte_column(f.lines.line(f.text, int(line)), character, encoding, column)) {
    throw bad_params{"position outside the document"};
  }
  return {file, int(line), column};
}

std::string_view span_text(const analysis &a, const text_span &span) {
  const source_file &f = *a.files[size_t(span.file)];
  return f.lines.line(f.text, span.line).substr(size_t(span.first), size_t(span.last - span.first));
}

std::string number_list(const std::vector<int> &numbers) {
  std::string text;
  for (int n : numbers) text += (text.empty() ? "" : ", ") + std::to_string(n);
  return text;
}

// Never throws text_changed: an end that falls inside the replaced bytes moves to the edge of the
// inserted text, so the stretch still encloses what was typed.
json range_between(const analysis &a, int file, int line, int column, int end_line, int end_column, position_encoding encoding) {
  const source_file &f = *a.files[size_t(file)];
  if (const text_drift *d = a.drift_of(file)) {
    return json{{"start", position_in_current(*d, carried_offset(*d, offset_of(f, line, column), false), encoding)},
                {"end", position_in_current(*d, carried_offset(*d, offset_of(f, end_line, end_column), true), encoding)}};
  }
  auto position = [&](int l, int c) {
    return json{{"line", l}, {"character", client_column(f.lines.line(f.text, l), c, encoding)}};
  };
  return json{{"start", position(line, column)}, {"end", position(end_line, end_column)}};
}

bool carried_span(const analysis &a, const text_span &span, int &line, int &first, int &last) {
  const text_drift *d = a.drift_of(span.file);
  if (d == nullptr) {
    line = span.line, first = span.first, last = span.last;
    return true;
  }
  const source_file &f = *a.files[size_t(span.file)];
  size_t start = offset_of(f, span.line, span.first), end = offset_of(f, span.line, span.last);
  // Touching is enough to refuse: with end equal to the edit's offset, a letter typed there may
  // have lengthened the word.
  if (end >= d->offset && start <= d->offset + d->removed) return false;
  // When more was removed than inserted this unsigned value wraps around, and the additions below
  // wrap back to the right offset.
  size_t shift = start > d->offset ? d->inserted - d->removed : 0;
  start += shift;
  end += shift;
  line = d->current_lines->line_of(start);
  first = int(start - d->current_lines->line_start(line));
  // The last column can be derived from the length because an untouched span still lies on one
  // line.
  last = first + int(end - start);
  return true;
}

int current_line(const analysis &a, int file, int line) {
  const text_drift *d = a.drift_of(file);
  if (d == nullptr) return line;
  const source_file &f = *a.files[size_t(file)];
  // A line start inside the replaced bytes goes to the edit's beginning, so the answer is the line
  // where the edit starts.
  return d->current_lines->line_of(carried_offset(*d, f.lines.line_start(line), false));
}

json range_of(const analysis &a, const text_span &span, position_encoding encoding) {
  if (a.drift_of(span.file) != nullptr) {
    int line, first, last;
    // The three outputs are set only on true, so the throw has to come before they are read.
    if (!carried_span(a, span, line, first, last)) throw text_changed{};
    const text_drift &d = *a.drift_of(span.file);
    std::string_view text = d.current_lines->line(d.current, line);
    return json{{"start", {{"line", line}, {"character", client_column(text, first, encoding)}}},
                {"end", {{"line", line}, {"character", client_column(text, last, encoding)}}}};
  }
  return range_between(a, span.file, span.line, span.first, span.line, span.last, encoding);
}

json location_of(const analysis &a, const text_span &span, position_encoding encoding) {
  return json{{"uri", uri_of_path(a.files[size_t(span.file)]->path)}, {"range", range_of(a, span, encoding)}};
}

const name_occurrence *name_at(const analysis &a, const request_place &at) {
  for (const name_occurrence &o : a.occurrences) {
    // The last column is included, so a cursor right behind the name still finds it; where two
    // occurrences meet, the earlier in the list wins.
    if (o.span.file == at.file && o.span.line == at.line && o.span.first <= at.column && at.column <= o.span.last) return &o;
  }
  return nullptr;
}

json published_diagnostics(const analysis &a, int file, position_encoding encoding) {
  json list = json::array();
  for (const found_diagnostic &d : a.diagnostics) {
    if (d.span.file == file) list.push_back(diagnostic_item(a, d, encoding));
  }
  return list;
}

json diagnostic_item(const analysis &a, const found_diagnostic &d, position_encoding encoding) {
  // If the diagnostic's own place was edited, range_of throws text_changed through to the caller;
  // for a note the same exception is caught below and costs only that note. In the protocol
  // severity 1 is an error and 2 a warning.
  json item{{"range", range_of(a, d.span, encoding)},
            {"severity", d.severity == severity_warning ? 2 : 1},
            {"source", "druxls"},
            {"message", d.message}};
  json related = json::array();
  for (const found_related &note : d.related) {
    try {
      related.push_back(json{{"location", location_of(a, note.span, encoding)}, {"message", note.message}});
    } catch (const text_changed &) {
      // The note's place has been edited since: left out.
    }
  }
  // The key is left out altogether when no note remains.
  if (!related.empty()) item["relatedInformation"] = std::move(related);
  return item;
}

}  // namespace lang_server
