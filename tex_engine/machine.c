/* The engine's machine: the code wasm2c generated from the engine's
   WebAssembly module, given its linear memory and run once.  Written in C so
   that a trap's longjmp (an out-of-bounds access, a call stack too deep)
   crosses no C++ frame: the host calls never trap, so a trap always comes
   back here from generated code. */
#include "machine.h"

#include <stdbool.h>

#include "tex.h"
#include "wasm-rt-impl.h"

/* The memory the module imports as env.memory. */
struct Z_env_instance_t {
  wasm_rt_memory_t memory;
};

wasm_rt_memory_t *Z_envZ_memory(struct Z_env_instance_t *env) { return &env->memory; }

int drux_tex_machine_run(struct Z_library_instance_t *host) {
  static bool initialized = false;
  if (!initialized) {
    wasm_rt_init();
    Z_tex_init_module();
    initialized = true;
  }
  struct Z_env_instance_t env;
  /* Zero-filled pages, as the engine expects of a fresh start. */
  wasm_rt_allocate_memory(&env.memory, DRUX_TEX_MEMORY_PAGES, DRUX_TEX_MEMORY_PAGES);
  drux_tex_memory_ready(host, env.memory.data, env.memory.size);
  Z_tex_instance_t instance;
  int trap = 0;
  trap = (int)wasm_rt_impl_try();
  if (trap == 0) {
    Z_tex_instantiate(&instance, &env, host);
    Z_texZ_main(&instance);
  }
  Z_tex_free(&instance);
  drux_tex_memory_ready(host, 0, 0);
  wasm_rt_free_memory(&env.memory);
  return trap;
}

const char *drux_tex_trap_name(int trap) { return wasm_rt_strerror((wasm_rt_trap_t)trap); }
