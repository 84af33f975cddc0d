/* measqelm.h - public interface of the OTDR marker measurement library.
 *
 * The library turns marker positions on an acquired OTDR trace into
 * measurements: section loss and loss per km, splice loss and reflectance of
 * an event, total return loss of a stretch, and the receiver's saturation
 * level. It holds no state, allocates nothing, never writes the trace record
 * or its arrays, and keeps no pointer after a call returns. Every function is
 * reentrant: calls may run on many threads at once, on one record too, as
 * long as nobody writes that record meanwhile and concurrent calls do not
 * share a result record or out-parameter.
 *
 * Units used throughout
 *   position  0.01 m (100000 per km): markers, distStart, distEnd,
 *             sampleSpacing.
 *   level     0.001 dB on the trace's 5*log10 scale: level L stands for the
 *             linear power 10^(L/5000); larger is more power. Losses, level
 *             differences, peak heights and slopes (per sample) are in level
 *             units.
 *   dB10      0.001 dB on the 10*log10 scale, as a positive magnitude:
 *             reflectance, return loss and bscLevel (80000 is -80 dB).
 *   per km    0.001 dB/km.
 *
 * Every result is the same to the last bit on every platform: real
 * arithmetic is double precision without fused multiply-add, and the
 * decimal logarithms and powers of ten that the return loss takes are the
 * library's own, correctly rounded, rather than the platform's.
 *
 * Results that cannot be measured, or fall outside their limit, hold
 * MEAS_NO_VALUE; 16-bit states and flags are 0 when their measurement has no
 * value. There are no other error indications.
 *
 * Caller's obligations (the only ones; every other field value is handled):
 *   - every pointer argument, and trace->levels and trace->linear, is
 *     non-null and valid for the whole call;
 *   - levels and linear hold one sample for every relative index from 0 to
 *     the index of distEnd (see "Relative sample index" below);
 *   - markers points to two positions (six for MeasSpliceReturn).
 * Whatever else the record holds (any spacing, counts, shifts, baselines,
 * segment rows, modes or markers), no sample outside those arrays is read and
 * every result is MEAS_NO_VALUE or within the limits documented below.
 *
 * Relative sample index: index 0 is the sample of distStart. With
 * s = sampleSpacing > 0, a position p has the absolute index q + 1 when
 * r >= s/2 (truncated), else q, where q = p / s and r = p - q*s with C
 * division (truncating toward zero); the relative index is the absolute
 * index of p minus that of distStart. Indices are formed without wrap-around.
 */
#ifndef MEASQELM_H
#define MEASQELM_H

#include <stdint.h>

#define MEASQELM_VERSION_MAJOR 1
#define MEASQELM_VERSION_MINOR 0
#define MEASQELM_VERSION_PATCH 0

/* MEASQELM_CALL: the calling convention of every exported function,
 * __stdcall on 32-bit Windows (callee pops, one 32-bit slot an argument) and
 * the platform default elsewhere. MEASQELM_API: exporting or importing. */
#if defined(_WIN32) && !defined(_WIN64)
#define MEASQELM_CALL __stdcall
#else
#define MEASQELM_CALL
#endif

#if defined(MEASQELM_STATIC)
#define MEASQELM_API
#elif defined(_WIN32)
#if defined(MEASQELM_BUILDING)
#define MEASQELM_API __declspec(dllexport)
#else
#define MEASQELM_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define MEASQELM_API __attribute__((visibility("default")))
#else
#define MEASQELM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* MEAS_NO_VALUE: written into an integer result that has no valid value. */
#define MEAS_NO_VALUE ((int32_t)0x7FFFFFFF)

/* MEAS_SEGMENT_CAPACITY: rows of TraceRecord.segments. A segCount above it
 * never makes the library read past the table (see the functions). */
#define MEAS_SEGMENT_CAPACITY 20

/* SegmentEntry: one acquisition segment of the linear samples.
 * 28 bytes, 4-byte aligned, on every target. */
typedef struct SegmentEntry {
    int16_t levelOffset; /* level offset of the segment's linear data, level units */
    int32_t firstIndex;  /* first relative index of the segment, inclusive */
    int32_t lastIndex;   /* last relative index of the segment, inclusive */
    int16_t countA;      /* accumulation count factor, expected > 0 */
    int16_t countB;      /* accumulation count factor, expected > 0 */
    uint32_t countC;     /* accumulation count factor, expected > 0; the
                            saturation level uses its low 16 bits only */
    int32_t baseline;    /* zero offset of raw linear words per unit of countD */
    int16_t countD;      /* factor of the count and of the baseline, expected > 0 */
    uint16_t scaleShift; /* shift exponent, paired with TraceRecord.linShift */
} SegmentEntry;

/* TraceRecord: one acquired trace, owned by the caller and only read.
 * 608 bytes on 32-bit targets (levels at 596, linear at 600, gainMode at
 * 604), 624 bytes on 64-bit targets (levels at 600, linear at 608, gainMode
 * at 616); the fields before traceKind sit at the same offsets everywhere
 * (segments at 32, traceKind at 592). */
typedef struct TraceRecord {
    int32_t distStart;     /* position of sample 0; lowest admissible marker, inclusive */
    int32_t distEnd;       /* highest admissible marker, inclusive; >= distStart */
    int32_t sampleSpacing; /* position units between samples; expected > 0 */
    int32_t pulseWidth;    /* pulse width; the return loss uses pulseWidth * 0.1;
                              expected > 0 */
    int32_t startLevel;    /* level at the trace start, level units; the return loss
                              takes it instead of levels[0] */
    int32_t bscLevel;      /* backscatter coefficient magnitude, dB10 units */
    uint16_t dataFlag;     /* 0: nothing to measure; 1: the event measurement also
                              reports the peak height; other: measurable */
    uint16_t calcMode;     /* saturation calculation mode (see MeasSaturation) */
    int16_t segCount;      /* rows of segments in use, expected 1..MEAS_SEGMENT_CAPACITY */
    uint8_t linShift;      /* shift exponent of the linear data */
    SegmentEntry segments[MEAS_SEGMENT_CAPACITY]; /* ascending firstIndex */
    uint16_t traceKind;    /* 7: the trace never counts as saturated */
    const uint16_t *levels; /* level samples, one per relative index */
    const uint32_t *linear; /* linear words, same indices as levels: below
                               0xFF000000 a raw value; from 0xFF000000 a level in
                               the low 16 bits; 0xFFFExxxx also marks saturation */
    int16_t gainMode;      /* receiver gain mode: 0, 1, or other */
} TraceRecord;

/* LossResult: section loss and total return loss.
 * 40 bytes with slope at 24 on 64-bit targets and 32-bit Windows; 36 bytes
 * with slope at 20 on 32-bit x86 Linux (which aligns double members to 4). */
typedef struct LossResult {
    int32_t distance;   /* markers[0] - markers[1] in position units (32-bit wrap) */
    int32_t loss;       /* section loss, level units, or MEAS_NO_VALUE */
    int32_t lossPerKm;  /* section loss per km, 0.001 dB/km, <= 99990, or MEAS_NO_VALUE */
    uint16_t satState;  /* 0: no return loss; 1: range not saturated; 2: saturated */
    int32_t returnLoss; /* total return loss, dB10 units, <= 99990, or MEAS_NO_VALUE */
    double slope;       /* slope of the line, level units per sample */
    double refLevel;    /* least squares: the line's level at relative index 0;
                           two-point line: the level sample at markers[1] */
} LossResult;

/* SpliceResult: the event measurement. 56 bytes, doubles at 24, 32, 40, 48,
 * on every target. */
typedef struct SpliceResult {
    int32_t spliceLoss;    /* line 1 minus line 2 at the event, level units,
                              -50000..50000, or MEAS_NO_VALUE */
    int32_t reflectance;   /* event reflectance, dB10 units, 0..99990, or MEAS_NO_VALUE */
    uint16_t saturated;    /* 1: the peak reached the saturation level; else 0 */
    int32_t peakHeight;    /* level at markers[5] minus level at markers[0],
                              level units, >= 0, or MEAS_NO_VALUE */
    int32_t lossBefore;    /* section loss over markers[1]..markers[2], or MEAS_NO_VALUE */
    int32_t lossAfter;     /* section loss over markers[3]..markers[4], or MEAS_NO_VALUE */
    double slopeBefore;    /* slope of line 1, level units per sample */
    double refLevelBefore; /* as LossResult.refLevel, for line 1 (sample at markers[1]) */
    double slopeAfter;     /* slope of line 2, level units per sample */
    double refLevelAfter;  /* as LossResult.refLevel, for line 2 (sample at markers[3]) */
} SpliceResult;

/* MeasLossLsa2pa: section loss between markers[1] (near) and markers[0] (far).
 *
 * approxMode: low 16 bits 0 select the least-squares line through every level
 * sample between the two markers; any other value the line through the two
 * marker samples. Returns the loss in level units (level at markers[1] minus
 * level at markers[0] along the line, truncated toward zero), or
 * MEAS_NO_VALUE when dataFlag is 0, a marker lies outside distStart..distEnd,
 * the two positions are equal, sampleSpacing is 0 or below, or a
 * least-squares loss lies outside -99990..99990 (tested before truncation;
 * over samples of 0..65535 a fitted fall stays below 1.5 * 65535, so only
 * the sentinel cases above give MEAS_NO_VALUE in practice). Two positions
 * on the same sample give 0: the one-sample fit is not a number, and a
 * loss that is not a number is 0, never converted.
 *
 * Least squares fits the samples between the two indices whatever their
 * order and whatever the length of the range (sums exact in integers), so
 * swapped markers give the negated loss, as the two-point line does. Ranges
 * of at most 65535 samples with markers[1] not after markers[0] give the
 * classic fit to the last bit.
 */
MEASQELM_API int32_t MEASQELM_CALL MeasLossLsa2pa(uint32_t approxMode,
                                                   const int32_t *markers,
                                                   const TraceRecord *trace);

/* MeasTotalReturnLoss: total return loss of the stretch from markers[1]
 * (near) to markers[0] (far), and its saturation state.
 *
 * Stores through returnLoss the return loss in dB10 units:
 *   bscLevel - T(sampleSpacing*0.01) + T(pulseWidth*0.1) + 2*L - Ti,
 * where T(x) is 10000*log10(x) truncated, L the level at the near marker
 * (startLevel when the near index is 0, else levels[near]) and Ti is
 * 10000*log10(S) - 2*G truncated, S the integrated linear backscatter of
 * the near to the far sample and G the gain offset (0, 10000 or 15000 for
 * gainMode 0, 1, other); Ti is 0 when S is 0. Sums wrap in 32 bits. Values
 * above 99990 are MEAS_NO_VALUE; there is no lower limit.
 * Returns 0 when it stores MEAS_NO_VALUE, else 1 (no sample of the range
 * saturated) or 2 (the range reaches saturation; see MeasSaturation for the
 * level and the linear-array mark). Only the low 16 bits of the return
 * slot carry meaning.
 *
 * No value when dataFlag is 0, a marker lies outside distStart..distEnd,
 * sampleSpacing or pulseWidth is 0 or below, the near index is not below
 * the far index, or it lies outside 0..50000.
 *
 * Choices for records outside the expected:
 *   - a near index before row 0's firstIndex, or an empty table: no value;
 *   - rows past MEAS_SEGMENT_CAPACITY are never read, whatever segCount;
 *   - the integration walks the rows from the near index's to the far
 *     index's: the first from the near index to its lastIndex, each middle
 *     row over its whole firstIndex..lastIndex, the last from its
 *     firstIndex to the far index. A table whose rows overlap or leave
 *     gaps is integrated so, samples outside near..far included; only a
 *     range reaching outside the trace is clipped, to the relative indices
 *     0 to the index of distEnd, so no sample outside the arrays is read
 *     whatever firstIndex and lastIndex hold; the saturation state is that
 *     of near..far alone, whatever the table;
 *   - a zero count or a zero product countD * countC makes the row's scale
 *     factor 0: the row contributes nothing;
 *   - the scale's level offset floor(5000*log10(scale)) reads the scale
 *     factor as unsigned, so a factor of 2^31 or more has a level like any
 *     other (46634 for 2^31);
 *   - a level-coded sample whose decoded value reaches 2^32 keeps its full
 *     value 10^((k+g)/5000), truncated, as a double.
 */
MEASQELM_API uint16_t MEASQELM_CALL MeasTotalReturnLoss(const int32_t *markers,
                                                        const TraceRecord *trace,
                                                        int32_t *returnLoss);

/* MeasSpliceReturn: the event measurement from six markers: [0] event point,
 * [1]..[2] line 1 before the event, [3]..[4] line 2 after it, [5] top of the
 * reflection peak. approxMode as in MeasLossLsa2pa selects the kind of both
 * lines. Always returns 0; fills *result:
 *   spliceLoss   line 1 minus line 2 at the event sample, truncated; kept
 *                within -50000..50000 (tested before truncation), else
 *                MEAS_NO_VALUE; a pair on one sample gives 0;
 *   lossBefore, slopeBefore, refLevelBefore   section loss of markers[1] to
 *                markers[2] as MeasLossTORL computes it from the two
 *                indices, likewise the After fields for markers[3] to
 *                markers[4]; unlike MeasLossTORL, equal positions are not
 *                refused: a pair on one sample gives loss 0 and a NaN slope
 *                (and a NaN refLevel for least squares);
 *   reflectance  bscLevel + 2*(S - D), S the event level, D the level of
 *                the linear peak power less the linear event power (by
 *                e_cnvlin and e_log, with the level shift that keeps every
 *                level at or below 48165); kept within 0..99990 and only
 *                when the peak is above the event, else MEAS_NO_VALUE;
 *   peakHeight   peak level minus event level when dataFlag is exactly 1
 *                and the difference is not negative, else MEAS_NO_VALUE;
 *   saturated    1 when the peak reaches the saturation level that the
 *                saturation test uses (see MeasSaturation), or, for
 *                gainMode not 0 and calcMode 1, when linear[peak] carries
 *                the mark 0xFFFE in its upper half; always 0 for traceKind 7.
 * Markers may come in any order. When dataFlag is 0, sampleSpacing is 0 or
 * below, or a marker lies outside distStart..distEnd, the integer results
 * are MEAS_NO_VALUE, saturated is 0, and the four doubles keep what the
 * caller had in them. Least-squares pairs follow MeasLossLsa2pa's choice:
 * swapped or longer than 65535 samples, the samples between them are fitted.
 */
MEASQELM_API int32_t MEASQELM_CALL MeasSpliceReturn(uint32_t approxMode,
                                                     const int32_t *markers,
                                                     const TraceRecord *trace,
                                                     SpliceResult *result);

/* MeasLossTORL: MeasLossLsa2pa and MeasTotalReturnLoss on one record.
 * Always returns 0. Writes distance on every call; loss and lossPerKm (and,
 * when the section's markers pass, slope and refLevel) as MeasLossLsa2pa
 * computes them; returnLoss and satState as MeasTotalReturnLoss does. The
 * two halves check the markers each by its own rules, so either may have no
 * value while the other has one. A failed section leaves slope and refLevel
 * as the caller had them.
 *
 * lossPerKm is loss / distance * 100000, truncated; above 99990, or when
 * loss is MEAS_NO_VALUE or the quotient does not fit 32 bits, it is
 * MEAS_NO_VALUE. Negative values are kept. A least-squares loss that is
 * not a number (both markers on one sample) is 0, and so is its per-km
 * value; slope and refLevel are then NaN.
 */
MEASQELM_API int32_t MEASQELM_CALL MeasLossTORL(uint32_t approxMode,
                                                 const int32_t *markers,
                                                 const TraceRecord *trace,
                                                 LossResult *result);

/* MeasSaturation: the level at which the receiver saturates, in level
 * units, computed on segments[0] whatever segCount holds. Not clamped: it
 * may lie below 0 or above 65535.
 *
 * With N = countA * countB * (countC & 0xFFFF) (32-bit wrap):
 *   gainMode 0 (mode's low 16 bits count; calcMode is not read):
 *     e_log(256*N - baseline) + e_log((2^24 + N/2) / N) - 100, where mode 4
 *     leaves countC out of N and adds levelOffset;
 *   any other gainMode (mode is ignored), s = (linShift - scaleShift) & 31:
 *     levelOffset + e_log((N << s) - baseline) + e_log((2^(32-s) + N/2) / N)
 *     - 100 - G, with 2^(32-s) read as 1 when s is 0 and G as in
 *     MeasTotalReturnLoss.
 * Returns MEAS_NO_VALUE when N is 0 (no accumulation, no quotient).
 *
 * The saturation test of MeasTotalReturnLoss and the saturated flag of
 * MeasSpliceReturn use the same level, computed on segments[1] for
 * gainMode 0 with calcMode 4 and on segments[segCount - 1] otherwise (with
 * calcMode as the mode); a level sample at or above it is saturated. Where
 * that row does not exist (segCount below 1, above MEAS_SEGMENT_CAPACITY,
 * or below 2 for row 1) or its N is 0, there is no level and no sample
 * counts as saturated. For gainMode not 0 with calcMode 1 no level is
 * used: a linear word with 0xFFFE in its upper 16 bits is saturated. The
 * test examines exactly the samples of the range, never the one after it.
 * traceKind 7 never counts as saturated.
 */
MEASQELM_API int32_t MEASQELM_CALL MeasSaturation(uint32_t mode, const TraceRecord *trace);

#ifdef __cplusplus
}
#endif

#endif /* MEASQELM_H */
