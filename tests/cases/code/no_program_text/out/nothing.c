/* A macro definition alone, with no section markers around it. */
#define M 1
