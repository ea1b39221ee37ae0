// Checked output files and the chain of files open in the current run.
#include "output_file.h"

#include <string>
#include <vector>

#include "diagnostics.h"

static FILE *open_file(const char *name, const char *mode) { return std::fopen(name, mode); }
FILE *(*file_open_hook)(const char *name, const char *mode) = open_file;

namespace {

// The open files, oldest first.
output_file *open_outputs = nullptr;

// Outputs finished and waiting to be put in place, in the order they were
// finished; a later output for the same target replaces an earlier one.
std::vector<replacement_plan> finished_outputs;

// The files the run reads, and the existing files it is to write, for
// telling whether one is the other.
std::vector<file_identity> input_files_read;
struct output_target {
  file_identity id;
  std::string name;
};
std::vector<output_target> output_targets;

void add_open(output_file &out) {
  output_file **link = &open_outputs;
  while (*link != nullptr) link = &(*link)->next_open;
  *link = &out;
  out.next_open = nullptr;
}

// Takes the file off the chain and returns its stream, leaving it closed as
// far as every other routine is concerned.
FILE *take_off(output_file &out) {
  for (output_file **link = &open_outputs; *link != nullptr; link = &(*link)->next_open) {
    if (*link == &out) {
      *link = out.next_open;
      break;
    }
  }
  out.next_open = nullptr;
  FILE *file = out.file;
  out.file = nullptr;
  out.fill = 0;
  return file;
}

// The file is given up before the run stops, so that the wrap-up, which
// closes every open file, does not meet it again: the message appears once.
[[noreturn]] void output_failed(output_file &out) {
  std::fclose(take_off(out));
  discard_replacement(out.plan);
  fatal_stop("! Cannot write output file ", out.name);
}

// A stream may report every byte taken and still have failed (the C
// library does so for some kinds of stream): its error indicator tells.
void write_checked(output_file &out, const char *data, size_t length) {
  if (std::fwrite(data, 1, length, out.file) != length || std::ferror(out.file)) output_failed(out);
}

}  // namespace

bool open_output(output_file &out, std::string_view name) {
  if (out.file != nullptr) close_output(out);
  size_t length = name.size();
  if (length >= sizeof out.name || name.find('\0') != std::string_view::npos) return false;
  std::memcpy(out.name, name.data(), length);
  out.name[length] = '\0';
  note_output_target(out.name);
  if (file_open_hook == open_file) {
    out.file = open_replacement(out.name, out.plan, file_open_hook);
  } else {
    // A program that opens files its own way (the language server keeps
    // its outputs in memory, a fuzzer counts them) is handed the output's
    // own name and has nothing to put in place.
    out.plan = {out.name, {}};
    out.file = file_open_hook(out.name, "w");
  }
  if (out.file == nullptr) return false;
  // The output_file's own buffer is the only one: blocks go straight to
  // the file.
  std::setvbuf(out.file, nullptr, _IONBF, 0);
  out.fill = 0;
  add_open(out);
  return true;
}

void drain_output(output_file &out) {
  size_t length = out.fill;
  out.fill = 0;
  if (out.file != nullptr && length > 0) write_checked(out, out.buffer, length);
}

void write_output_block(output_file &out, const char *data, size_t length) {
  drain_output(out);
  if (length < output_file::buffer_size) {
    std::memcpy(out.buffer, data, length);
    out.fill = length;
  } else if (out.file != nullptr) {
    write_checked(out, data, length);
  }
}

void close_output(output_file &out) {
  if (out.file == nullptr) return;
  drain_output(out);
  FILE *file = take_off(out);
  bool written = std::fflush(file) == 0 && !std::ferror(file);
  if (std::fclose(file) != 0) written = false;
  if (!written) {
    discard_replacement(out.plan);
    fatal_stop("! Cannot write output file ", out.name);
  }
  finished_outputs.push_back(std::move(out.plan));
  out.plan = {};
}

void close_open_outputs() {
  while (open_outputs != nullptr) close_output(*open_outputs);
}

void put_outputs_in_place() {
  std::vector<replacement_plan> finished = std::move(finished_outputs);
  finished_outputs.clear();
  for (size_t i = 0; i < finished.size(); i++) {
    if (put_in_place(finished[i])) continue;
    for (size_t j = i + 1; j < finished.size(); j++) discard_replacement(finished[j]);
    fatal_stop("! Cannot write output file ", finished[i].target);
  }
}

void discard_open_outputs() {
  while (open_outputs != nullptr) {
    output_file &out = *open_outputs;
    std::fclose(take_off(out));
    discard_replacement(out.plan);
    out.plan = {};
  }
  for (const replacement_plan &plan : finished_outputs) discard_replacement(plan);
  finished_outputs.clear();
  input_files_read.clear();
  output_targets.clear();
}

const char *note_input_file(std::FILE *stream) {
  file_identity id = identify_stream(stream);
  if (!id.known) return nullptr;
  for (const output_target &target : output_targets) {
    if (target.id == id) return target.name.c_str();
  }
  for (const file_identity &input : input_files_read) {
    if (input == id) return nullptr;
  }
  input_files_read.push_back(id);
  return nullptr;
}

void note_output_target(const char *name) {
  file_identity id = identify_file(name);
  if (!id.known) return;
  for (const file_identity &input : input_files_read) {
    if (input == id) refuse_output_over_input(name);
  }
  output_targets.push_back({id, name});
}

void refuse_output_over_input(const char *output_name) {
  fatal_stop("! Output file is also an input: ", output_name);
}
