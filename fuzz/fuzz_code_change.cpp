// libFuzzer target: the input bytes are a literate source and, after the
// first NUL byte, a change file, both given to druxcode.
#include "code_tool.h"
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzz_one_input(code_tool::run_code_tool, "druxcode", fuzz_inputs::source_and_change, data, size);
}
