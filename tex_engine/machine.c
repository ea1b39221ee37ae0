/* The engine's machine: the code wasm2c generated from the engine's
   WebAssembly module, given its linear memory and run once.  Written in C so
   that a trap's longjmp (an out-of-bounds access, a call stack too deep)
   crosses no C++ frame: the host calls never trap, so a trap always comes
   back here from generated code. */
#include "machine.h"

#include <signal.h>
#include <stdbool.h>

#include "tex.h"
#include "wasm-rt-impl.h"

/* The memory the module imports as env.memory. */
struct Z_env_instance_t {
  wasm_rt_memory_t memory;
};

wasm_rt_memory_t *Z_envZ_memory(struct Z_env_instance_t *env) { return &env->memory; }

#if WASM_RT_MEMCHECK_SIGNAL_HANDLER
/* With memory checks by the processor, an access outside the memory faults
   on pages reserved around it, and the runtime's handler of SIGSEGV and
   SIGBUS turns the fault into a trap. The handler is in place only while
   the engine runs; the process's own comes back afterwards. */
static struct sigaction engine_segv, engine_bus;

static void hold_faults(struct sigaction *saved_segv, struct sigaction *saved_bus, bool first) {
  sigaction(SIGSEGV, NULL, saved_segv);
  sigaction(SIGBUS, NULL, saved_bus);
  if (first) {
    wasm_rt_init();
    sigaction(SIGSEGV, NULL, &engine_segv);
    sigaction(SIGBUS, NULL, &engine_bus);
  } else {
    sigaction(SIGSEGV, &engine_segv, NULL);
    sigaction(SIGBUS, &engine_bus, NULL);
  }
}

static void release_faults(const struct sigaction *saved_segv, const struct sigaction *saved_bus) {
  sigaction(SIGSEGV, saved_segv, NULL);
  sigaction(SIGBUS, saved_bus, NULL);
}
#endif

int drux_tex_machine_run(struct Z_library_instance_t *host) {
  static bool initialized = false;
#if WASM_RT_MEMCHECK_SIGNAL_HANDLER
  struct sigaction saved_segv, saved_bus;
  hold_faults(&saved_segv, &saved_bus, !initialized);
#else
  if (!initialized) wasm_rt_init();
#endif
  if (!initialized) {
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
#if WASM_RT_MEMCHECK_SIGNAL_HANDLER
  release_faults(&saved_segv, &saved_bus);
#endif
  return trap;
}

const char *drux_tex_trap_name(int trap) { return wasm_rt_strerror((wasm_rt_trap_t)trap); }
