/* fileqelm.h - level conversions of the OTDR level scale (companion library).
 *
 * A level L (0.001 dB on the 5*log10 scale) stands for the linear value
 * 10^(L/5000): 5000 levels make a decade, level 0 is linear 1 and level 48165
 * is just above 2^32. Both conversions are pure functions of their argument,
 * reentrant, and identical on every platform: they read tables computed once
 * in quadruple precision, not the platform's logarithm.
 */
#ifndef FILEQELM_H
#define FILEQELM_H

#include <stdint.h>

#define FILEQELM_VERSION_MAJOR 1
#define FILEQELM_VERSION_MINOR 0
#define FILEQELM_VERSION_PATCH 0

/* FILEQELM_CALL: __stdcall on 32-bit Windows, the default elsewhere.
 * FILEQELM_API: exporting or importing. */
#if defined(_WIN32) && !defined(_WIN64)
#define FILEQELM_CALL __stdcall
#else
#define FILEQELM_CALL
#endif

#if defined(FILEQELM_STATIC)
#define FILEQELM_API
#elif defined(_WIN32)
#if defined(FILEQELM_BUILDING)
#define FILEQELM_API __declspec(dllexport)
#else
#define FILEQELM_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define FILEQELM_API __attribute__((visibility("default")))
#else
#define FILEQELM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* FILEQELM_LEVEL_MAX: the largest level e_log returns, 48165, the level
 * nearest 2^32. */
#define FILEQELM_LEVEL_MAX 48165

/* e_log: level of a linear value, 5000*log10(linear) rounded to the nearest
 * level (no value lies on a half level). linear: any 32-bit value; 0 gives 0,
 * like 1. Returns 0..48165 (e_log(0xFFFFFFFF) is 48165) in the low 16 bits,
 * upper bits 0. Non-decreasing in linear. */
FILEQELM_API uint32_t FILEQELM_CALL e_log(uint32_t linear);

/* e_cnvlin: linear value of a level, 10^(level/5000) rounded to the nearest
 * integer. level: only the low 16 bits count. Levels 0..48164 give 1 to
 * 4293386635; the value of 48165, 4295364267.6, does not fit 32 bits, and it
 * and every higher level give 0xFFFFFFFF. Non-decreasing in the level.
 * e_log(e_cnvlin(L)) is L for every level whose linear value is at least
 * 2171 (level 16683 up), where neighbouring levels no longer share a value. */
FILEQELM_API uint32_t FILEQELM_CALL e_cnvlin(uint32_t level);

#ifdef __cplusplus
}
#endif

#endif /* FILEQELM_H */
