/* Defines the macro M as 1 and holds nothing else. */
#define M 1
