// libFuzzer target: the input bytes are a literate source and, after the
// first NUL byte, a change file, both given to druxdoc.
#include "driver.h"
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzz_one_input(doc_tool::run_doc_tool, "druxdoc", fuzz_inputs::source_and_change, data, size);
}
