// A DVI file that TeX left without its postamble (it stopped on a fatal
// error) completed, so that the pages it holds can be read.
#pragma once

#include <filesystem>

namespace drux::tex_engine {

// Cuts the file after its last complete page and writes the postamble
// (with the fonts the pages use); the number of pages it then holds, 0
// when it holds none (the file is then removed) or is not a DVI file.
int complete_dvi(const std::filesystem::path &dvi_file);

}  // namespace drux::tex_engine
