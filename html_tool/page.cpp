// The page around the converted document: head, style sheet, running
// title, contents list.
#include <unordered_set>

#include "converter_state.h"

namespace html_tool {

namespace {

// The style sheet. Code lines: --n is the indentation level; a line starts
// (n+1) units in and a line the browser has to break goes on at n+3, as the
// printed listing does; class b starts one unit to the left (\4), class p at
// the margin (\8), class g leaves a little space above (\7). A link to an
// index entry takes the face of the entry's name from the letter its id
// begins with.
constexpr std::string_view style_sheet = R"(
:root{--fg:#1a1a1a;--bg:#fdfdfb;--muted:#555;--link:#0b4f9c;--rule:#d8d8d0;--code-bg:#f5f5f0;--mark:#b00020;--u:1.1em}
@media (prefers-color-scheme:dark){:root{--fg:#e6e6e6;--bg:#16181c;--muted:#b0b0b0;--link:#8ab4f8;--rule:#3a3d44;--code-bg:#1e2127;--mark:#ff7a8a}}
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%}
body{margin:0;background:var(--bg);color:var(--fg);font:1.05rem/1.5 "Latin Modern Roman","Computer Modern Serif",Georgia,"Times New Roman",serif}
main{max-width:46rem;margin:0 auto;padding:0 1rem 4rem}
.top{border-bottom:1px solid var(--rule);margin-bottom:1.5rem;padding:.6rem 0}
.top h1{font-size:1rem;letter-spacing:.08em;margin:0;font-weight:normal;font-variant:small-caps}
a{color:var(--link);text-decoration:none}
a:hover,a:focus{text-decoration:underline}
a:focus-visible{outline:2px solid var(--link);outline-offset:1px}
:target{scroll-margin-top:1rem}
section:target,li:target{background:var(--code-bg);outline:2px solid var(--link);outline-offset:4px}
section{margin:1.4rem 0}
h2,h3,h4,h5,h6{font-size:1.15rem;margin:2rem 0 .5rem}
h3,h4,h5,h6{font-size:1.05rem}
p{margin:.5rem 0}
.sn{font-weight:bold;color:inherit}
.changed>p:first-child>.sn,.changed>:is(h2,h3,h4,h5,h6)>.sn{border-left:3px solid var(--mark);padding-left:.3em;margin-left:calc(-.3em - 3px)}
.chg{color:var(--mark);font-weight:bold}
.code{background:var(--code-bg);border-radius:4px;padding:.5rem .6rem;margin:.6rem 0;overflow-x:auto}
.code>div{padding-left:calc((var(--n,0) + 3)*var(--u));text-indent:calc(-2*var(--u))}
.code>.b{text-indent:calc(-3*var(--u))}
.code>.p{text-indent:calc(-1*(var(--n,0) + 3)*var(--u))}
.code>.g{margin-top:.45em}
code{font-family:"Latin Modern Mono","Computer Modern Typewriter",Menlo,Consolas,"DejaVu Sans Mono",monospace;font-size:.9em}
code.vb{border:1px solid var(--muted);padding:0 .15em}
a[href^="#i"]{font-style:italic}a[href^="#b"]{font-weight:bold}
a[href^="#t"]{font-family:"Latin Modern Mono",Menlo,Consolas,"DejaVu Sans Mono",monospace;font-size:.9em}
a[href^="#i"],a[href^="#b"],a[href^="#t"],a[href^="#c"]{color:inherit;text-decoration:underline dotted var(--muted);text-underline-offset:.2em}
.c{font-style:normal;color:var(--fg);margin-left:.6em}
.note{font-size:.85rem;color:var(--muted);margin:.1rem 0 .1rem calc(var(--u))}
.note a{color:var(--link)}
.center{text-align:center}.right{text-align:right}
.item{padding-left:2em;text-indent:-2em}.item2{padding-left:4em;text-indent:-2em}
.label{display:inline-block;min-width:2em}
.footnote{font-size:.85em;color:var(--muted)}
.tex{font-family:monospace;font-size:.85em;color:var(--mark);border:1px dashed var(--mark);padding:0 .2em;border-radius:3px}
.tex-e{position:relative;top:.2em;margin:0 -.12em}
.sc{font-variant:small-caps}
a.d{text-decoration:underline}
.toc ol{list-style:none;padding:0}
.toc li{margin:.15rem 0}
.toc .t0,.toc .t1{font-weight:bold}
.toc .t2{padding-left:1.5em}.toc .t3{padding-left:3em}.toc .t4,.toc .t5,.toc .t6,.toc .t7,.toc .t8,.toc .t9{padding-left:4.5em}
.index ul{columns:2 18rem;column-gap:2rem;padding:0;list-style:none}
.index li{padding-left:2em;text-indent:-2em;break-inside:avoid}
.names ul{padding:0;list-style:none}
.names li{padding-left:2em;text-indent:-2em;margin:.2rem 0}
.changes{margin-top:2rem}
main{overflow-wrap:anywhere}
math{font-family:"Latin Modern Math","STIX Two Math","Cambria Math",math}
.dm{display:block;overflow-x:auto;overflow-y:hidden;margin:.6rem 0;max-width:100%}
.tbl{overflow-x:auto;margin:.6rem 0;max-width:100%}
.tbl table{border-collapse:collapse;margin:0 auto}
.tbl td{padding:.1rem .6rem;vertical-align:baseline;overflow-wrap:normal}
.tbl td.r{text-align:right}.tbl td.c{text-align:center}
.tbl table.tabs{table-layout:fixed;width:100%;margin:0}
.tbl table.tabs td{padding:0 .3rem 0 0}
@media (max-width:40rem){body{font-size:1rem}main{padding:0 .6rem 3rem}:root{--u:.7em}.code{padding:.4rem .3rem}}
@media print{:root{--fg:#000;--bg:#fff;--link:#000;--code-bg:#fff;--muted:#333}
body{font-size:10.5pt}main{max-width:none;padding:0}.toc{break-after:auto}
a[href^="#i"],a[href^="#b"],a[href^="#t"],a[href^="#c"]{text-decoration:none}
section:target,li:target{background:none;outline:none}.dm,.tbl,.code{overflow:visible}
section{break-inside:auto}.code>div{break-inside:avoid}h2,h3,h4,h5,h6{break-after:avoid}
a{text-decoration:none}.index{break-before:page}}
)";

// Takes out every link to an anchor the page does not have (a section
// after an \end, an index that was left out): the text stays, unlinked.
void drop_dangling_links(std::string &page) {
  constexpr std::string_view id_mark = " id=\"", href_mark = " href=\"#";
  std::unordered_set<std::string_view> ids;
  std::string_view view = page;
  for (size_t at = view.find(id_mark); at != view.npos; at = view.find(id_mark, at + 1)) {
    size_t start = at + id_mark.size(), end = view.find('"', start);
    if (end == view.npos) break;
    ids.insert(view.substr(start, end - start));
  }
  auto dangling = [&](size_t at, size_t &end) {
    size_t start = at + href_mark.size();
    end = view.find('"', start);
    return end != view.npos && !ids.contains(view.substr(start, end - start));
  };
  size_t first = view.npos, end = 0;
  for (size_t at = view.find(href_mark); at != view.npos; at = view.find(href_mark, at + 1)) {
    if (dangling(at, end)) {
      first = at;
      break;
    }
  }
  if (first == view.npos) return;
  std::string kept;
  kept.reserve(page.size());
  size_t copied = 0;
  for (size_t at = first; at != view.npos; at = view.find(href_mark, at + 1)) {
    if (!dangling(at, end)) continue;
    kept.append(view.substr(copied, at - copied));
    copied = end + 1;
  }
  kept.append(view.substr(copied));
  page = std::move(kept);
}

}  // namespace

void converter::assemble(std::string &page) {
  html_out title;
  if (!title_.empty()) {
    title.text(title_);
  } else {
    std::string job(doc_.job);
    for (char &c : job) {
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    title.text(job);
  }
  // The head, limbo and the contents go in front of the sections, in the
  // body's own buffer: the sections are moved along once, not copied.
  std::string_view title_html = title.view();
  size_t limbo_end = std::min(sections_start_, out_.size());
  std::string front;
  front.reserve(limbo_end + contents_.size() + style_sheet.size() + 2 * title_html.size() + 1024);
  front += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta name=\"generator\" content=\"DRUXHTML\">\n<title>";
  front += title_html;
  front += "</title>\n<style>";
  front += style_sheet;
  front += "</style>\n</head>\n<body>\n<main>\n<header class=\"top\"><h1>";
  front += title_html;
  front += "</h1></header>\n";
  front += out_.view().substr(0, limbo_end);
  if (want_contents_ && !contents_.empty()) {
    front += "<nav class=\"toc\" aria-labelledby=\"contents\">\n<h2 id=\"contents\">Contents</h2>\n<ol>\n";
    front += contents_;
    front += "</ol>\n</nav>\n";
  }
  out_.raw("</main>\n</body>\n</html>\n");
  page = out_.take();
  page.replace(0, limbo_end, front);
  if (linked_section_ > shown_sections_ || linked_entry_ > entries_) drop_dangling_links(page);
}

}  // namespace html_tool
