// Compiler and target conditionals; the numeric code has none of its own.
#pragma once

// Callers on 32-bit Windows keep the stack only 4-byte aligned, while code
// built with SSE2 may spill doubles to 16-byte aligned slots: every exported
// function realigns the stack on entry there.
#if defined(_WIN32) && !defined(_WIN64) && defined(__GNUC__)
#define MEAS_REALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define MEAS_REALIGN_STACK
#endif
