/* The interface between the engine's generated code (C) and its host calls
   (C++). */
#ifndef DRUX_TEX_ENGINE_MACHINE_H
#define DRUX_TEX_ENGINE_MACHINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The engine's linear memory, in pages of 64 KiB: what its module declares
   (initial and maximum alike). */
#define DRUX_TEX_MEMORY_PAGES 1100

/* The host's state for one run; defined by the host calls. */
struct Z_library_instance_t;

/* Runs the engine's main program once on fresh memory; 0 when it returned,
   otherwise the trap that stopped it. */
int drux_tex_machine_run(struct Z_library_instance_t *host);
/* A trap's name, for the report. */
const char *drux_tex_trap_name(int trap);
/* Defined by the host: the memory the run uses (0, 0 once it is freed). */
void drux_tex_memory_ready(struct Z_library_instance_t *host, uint8_t *data, uint64_t size);

#ifdef __cplusplus
}
#endif

#endif
