// The command line, the files and the messages of druxhtml:
//
//   druxhtml [options] texfile[.tex] [outfile[.html]]
//
// reads texfile.tex with the index (.idx) and the list of section names
// (.scn) beside it, and writes outfile.html (by default the TeX file's name
// without its directory, with .html, in the current directory).
#include "driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "companion_command.h"
#include "converter.h"
#include "file_replacement.h"

#ifndef DRUX_VERSION
#define DRUX_VERSION "3.61"
#endif

namespace html_tool {

namespace {

constexpr const char *banner = "This is DRUXHTML (Version " DRUX_VERSION ")\n";
constexpr const char *usage = "Usage: druxhtml [options] texfile[.tex] [outfile[.html]]\n";

// A file's bytes. Memory for a file of known size is not cleared before
// the file is read into it.
struct file_text {
  std::unique_ptr<char[]> data;
  size_t size = 0;
  std::string more;  // a file of unknown size, or what came beyond its size
  std::string_view view() const { return more.empty() ? std::string_view(data.get(), size) : std::string_view(more); }
};

// Reads the whole file; false when it cannot be opened or read (a
// directory, say).
bool read_file(const std::string &name, file_text &text) {
  std::FILE *f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  // The size, when the file has a believable one (a directory reports
  // anything): the file is then read with one call.
  size_t have = 0;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    if (size > 0 && size < (1L << 30)) {
      have = size_t(size);
      text.data.reset(new char[have]);
    }
    std::rewind(f);
  }
  text.size = have > 0 ? std::fread(text.data.get(), 1, have, f) : 0;
  bool ok = true;
  if (text.size < have) {
    ok = !std::ferror(f);
  } else {
    // Whatever is there beyond the size the file had (or all of it, when
    // the size was unknown).
    char block[1 << 16];
    for (;;) {
      size_t n = std::fread(block, 1, sizeof block, f);
      if (n > 0 && text.more.empty()) text.more.assign(text.data.get(), text.size);
      text.more.append(block, n);
      if (n < sizeof block) {
        ok = !std::ferror(f);
        break;
      }
    }
  }
  std::fclose(f);
  return ok;
}

// Whether the TeX file has a line that is exactly line.
bool has_line(std::string_view text, std::string_view line) {
  for (size_t at = text.find(line); at != std::string_view::npos; at = text.find(line, at + 1)) {
    bool starts = at == 0 || text[at - 1] == '\n';
    size_t end = at + line.size();
    if (starts && (end == text.size() || text[end] == '\n')) return true;
  }
  return false;
}

}  // namespace

int run_html_tool(int argc, char **argv) {
  const companion_command command{
      banner, usage,
      "Reads the TeX file that druxdoc wrote, with its index (.idx) and list of section\n"
      "names (.scn), and writes the document as one HTML page.\n",
      ".tex", ".html"};
  companion_arguments arguments;
  if (int status = read_companion_arguments(argc, argv, command, arguments); status >= 0) return status;
  bool show_closing = arguments.show_closing;
  std::string tex_name = arguments.in_name, html_name = arguments.out_name;

  std::string_view tex_view = tex_name;
  size_t slash = tex_view.find_last_of('/');
  std::string_view file_part = slash == std::string_view::npos ? tex_view : tex_view.substr(slash + 1);
  size_t dot = extension_dot(tex_view);
  std::string base(tex_view.substr(0, dot == std::string_view::npos ? tex_view.size() : dot));
  std::string_view job = file_part.substr(0, file_part.find_last_of('.'));
  if (html_name.empty()) {
    html_name = std::string(job) + ".html";
  }

  file_text tex_file, index_file, names_file;
  if (!read_file(tex_name, tex_file)) return fatal("! Cannot open input file ", tex_name);
  std::string_view tex = tex_file.view();
  if (!tex.starts_with(druxdoc_first_line)) {
    return fatal("! Not a TeX file written by druxdoc (it does not begin with \\input druxmac): ", tex_name);
  }
  // Like the printed document, the page goes without an index or a list
  // of section names whose file is missing; it says so.
  std::string index_name = base + ".idx", names_name = base + ".scn";
  std::vector<std::string> missing;
  if (!read_file(index_name, index_file) && has_line(tex, "\\inx")) {
    missing.push_back("! No index file " + index_name + ": the page has no index");
  }
  if (!read_file(names_name, names_file) && has_line(tex, "\\fin")) {
    missing.push_back("! No section file " + names_name + ": the page has no list of section names");
  }

  // The page is never written over a file just read.
  file_identity page_id = identify_file(html_name.c_str());
  for (const std::string *input : {&tex_name, &index_name, &names_name}) {
    if (page_id == identify_file(input->c_str())) return fatal("! Output file is also an input: ", html_name);
  }

  conversion result;
  convert(document{tex, index_file.view(), names_file.view(), job}, result);
  result.warnings.insert(result.warnings.begin(), missing.begin(), missing.end());

  // Written beside the old page and put in its place whole: a page that
  // cannot be finished leaves the old one, and a page that comes out the
  // same leaves the file untouched.
  switch (replace_whole_file(html_name.c_str(), {result.page.data(), result.page.size()})) {
    case replacement_outcome::not_opened: return fatal("! Cannot open output file ", html_name);
    case replacement_outcome::not_written: return fatal("! Cannot write output file ", html_name);
    case replacement_outcome::written: break;
  }

  for (const std::string &w : result.warnings) {
    say(w);
    say("\n");
  }
  if (!result.warnings.empty()) say("(Did you see the warning message above?)\n");
  else if (show_closing) say("(No errors were found.)\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace html_tool
