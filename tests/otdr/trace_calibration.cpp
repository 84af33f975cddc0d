// The measures of trace_calibration.h.
#include "trace_calibration.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace calibration {
namespace {

double powerOf(double db) { return std::pow(10.0, db / 5.0); }

struct Line {
    double intercept = 0.0, slope = 0.0;  // level at index 0, per sample
    double at(double index) const { return intercept + slope * index; }
};

// Least squares over samples [from, to).
Line fitLine(const std::vector<double>& db, std::size_t from, std::size_t to) {
    const double n = static_cast<double>(to - from);
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        const double x = static_cast<double>(i);
        sx += x;
        sy += db[i];
        sxx += x * x;
        sxy += x * db[i];
    }
    const double d = n * sxx - sx * sx;
    Line line;
    line.slope = d != 0.0 ? (n * sxy - sx * sy) / d : 0.0;
    line.intercept = (sy - line.slope * sx) / n;
    return line;
}

double rmsOf(const std::vector<double>& r) {
    double s = 0.0;
    for (double v : r) s += v * v;
    return r.empty() ? 0.0 : std::sqrt(s / static_cast<double>(r.size()));
}

double correlation(const std::vector<double>& r, std::size_t lag) {
    if (lag >= r.size()) return 0.0;
    double num = 0.0, den = 0.0;
    for (std::size_t i = 0; i < r.size(); ++i) den += r[i] * r[i];
    for (std::size_t i = 0; i + lag < r.size(); ++i) num += r[i] * r[i + lag];
    return den > 0.0 ? num / den : 0.0;
}

double pulseSamples(const Trace& t) { return t.pulseM / t.spacingM; }

// Samples [from, to) clamped onto the trace.
struct Range {
    std::size_t from = 0, to = 0;
    std::size_t size() const { return to > from ? to - from : 0; }
};

Range rangeOf(const Trace& t, double fromIndex, double toIndex) {
    const double n = static_cast<double>(t.db.size());
    Range r;
    r.from = static_cast<std::size_t>(std::clamp(std::ceil(fromIndex), 0.0, n));
    r.to = static_cast<std::size_t>(std::clamp(std::floor(toIndex), 0.0, n));
    return r;
}

// How far a file's event's response reaches after it and before it, in samples.
double reachAfter(const Trace& t, const Event& e) { return (e.reflective ? 6.0 : 2.0) * pulseSamples(t) + 20.0; }
double reachBefore(const Trace& t) { return pulseSamples(t) + 10.0; }

bool alone(const Trace& t, const Event& e, double pulses) {
    const double reach = pulses * t.pulseM + 40.0 * t.spacingM;
    for (const Event& other : t.events)
        if (&other != &e && std::abs(other.positionM - e.positionM) < reach) return false;
    return true;
}

NoiseStats statsOf(const std::vector<double>& residuals, double levelDb, double pulse) {
    NoiseStats s;
    s.samples = static_cast<int>(residuals.size());
    s.levelDb = levelDb;
    s.rmsDb = rmsOf(residuals);
    if (s.rmsDb <= 0.0) return s;
    std::vector<double> scaled(residuals);
    for (double& v : scaled) v /= s.rmsDb;
    s.q01 = quantile(scaled, 0.01);
    s.q05 = quantile(scaled, 0.05);
    s.q25 = quantile(scaled, 0.25);
    s.q50 = quantile(scaled, 0.50);
    s.q75 = quantile(scaled, 0.75);
    s.q95 = quantile(scaled, 0.95);
    s.q99 = quantile(scaled, 0.99);
    s.lag1 = correlation(residuals, 1);
    s.lagPulse = correlation(residuals, static_cast<std::size_t>(std::max(2.0, std::round(pulse))));
    std::size_t lag = 1;
    while (lag < residuals.size() / 4 && correlation(residuals, lag) >= 0.5) ++lag;
    // Interpolated between the last lag at or over 1/2 and the first under it.
    const double before = correlation(residuals, lag - 1), after = correlation(residuals, lag);
    s.halfCorrelationSamples = static_cast<double>(lag - 1) + (before - 0.5) / std::max(before - after, 1e-9);
    return s;
}

}  // namespace

double quantile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const double at = p * static_cast<double>(values.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(at));
    const std::size_t hi = std::min(lo + 1, values.size() - 1);
    return values[lo] + (values[hi] - values[lo]) * (at - static_cast<double>(lo));
}

std::optional<Event> Trace::end() const {
    for (const Event& e : events)
        if (e.end) return e;
    // A table without an end code: its last event, where the trace after
    // it lies 10 dB and more under the trace before it.
    if (events.empty()) return std::nullopt;
    const Event& last = events.back();
    const double at = indexOf(last.positionM);
    const double pulse = pulseM / spacingM;
    if (at - 2.0 * pulse < 1.0 || at + 6.0 * pulse + 100.0 >= static_cast<double>(db.size())) return std::nullopt;
    std::vector<double> before(db.begin(), db.begin() + static_cast<std::ptrdiff_t>(at - 2.0 * pulse));
    std::vector<double> after(db.begin() + static_cast<std::ptrdiff_t>(at + 6.0 * pulse), db.end());
    if (quantile(after, 0.5) < quantile(before, 0.5) - 10.0) return last;
    return std::nullopt;
}

Trace fromMapped(const sor::MappedTrace& mapped) {
    Trace t;
    const std::vector<std::uint16_t>& levels = mapped.fileLevels.empty() ? mapped.levels : mapped.fileLevels;
    t.units.assign(levels.begin(), levels.end());
    for (std::int32_t u : t.units) t.db.push_back(u / 1000.0);
    t.startM = (mapped.fileLevels.empty() ? mapped.record.distStart : mapped.fileStart) / 100.0;
    t.spacingM = (mapped.fileLevels.empty() ? mapped.record.sampleSpacing : mapped.fileSpacing) / 100.0;
    t.pulseM = mapped.record.pulseWidth * 0.1;
    for (const sor::MappedEvent& e : mapped.events) {
        Event event;
        event.positionM = e.position / 100.0;
        event.reflective = e.reflective;
        event.saturated = e.saturated;
        event.end = e.endOfFibre;
        if (e.loss) event.lossDb = *e.loss / 1000.0;
        t.events.push_back(event);
    }
    std::sort(t.events.begin(), t.events.end(),
              [](const Event& a, const Event& b) { return a.positionM < b.positionM; });
    return t;
}

std::vector<NoiseStats> stretchNoise(const Trace& t, double floorDb, int window) {
    std::vector<NoiseStats> out;
    const double pulse = pulseSamples(t);
    const auto w = static_cast<std::size_t>(window > 0 ? window : std::clamp(std::round(4.0 * pulse), 32.0, 512.0));
    const std::optional<Event> end = t.end();
    const double lastIndex = end ? t.indexOf(end->positionM) - reachBefore(t) : static_cast<double>(t.db.size());
    // The first stretch opens after the front panel's response: the trace
    // before the table's first event is the launch's dead zone.
    for (std::size_t k = 0; k < t.events.size(); ++k) {
        const Event& e = t.events[k];
        if (e.end) break;
        const double from = t.indexOf(e.positionM) + reachAfter(t, e);
        const double to = k + 1 < t.events.size()
                              ? std::min(lastIndex, t.indexOf(t.events[k + 1].positionM) - reachBefore(t))
                              : lastIndex;
        const Range r = rangeOf(t, from, to);
        for (std::size_t a = r.from; a + w <= r.to; a += w) {
            const Line line = fitLine(t.db, a, a + w);
            std::vector<double> residuals;
            for (std::size_t i = a; i < a + w; ++i) residuals.push_back(t.db[i] - line.at(static_cast<double>(i)));
            const double centre = static_cast<double>(a) + static_cast<double>(w) / 2.0;
            out.push_back(statsOf(residuals, line.at(centre) - floorDb, pulse));
            out.back().positionM = t.positionOf(centre);
        }
    }
    return out;
}

std::optional<AfterEnd> afterEnd(const Trace& t) {
    const std::optional<Event> end = t.end();
    if (!end) return std::nullopt;
    const Range r =
        rangeOf(t, t.indexOf(end->positionM) + 6.0 * pulseSamples(t) + 20.0, static_cast<double>(t.db.size()));
    if (r.size() < 100) return std::nullopt;
    std::vector<double> v(t.db.begin() + static_cast<std::ptrdiff_t>(r.from),
                          t.db.begin() + static_cast<std::ptrdiff_t>(r.to));
    AfterEnd a;
    a.samples = static_cast<int>(v.size());
    const double median = quantile(v, 0.5);
    const double lowest = *std::min_element(t.db.begin(), t.db.end());
    a.medianDb = median - lowest;
    a.q01 = quantile(v, 0.01) - median;
    a.q05 = quantile(v, 0.05) - median;
    a.q25 = quantile(v, 0.25) - median;
    a.q75 = quantile(v, 0.75) - median;
    a.q95 = quantile(v, 0.95) - median;
    a.q99 = quantile(v, 0.99) - median;
    a.q999 = quantile(v, 0.999) - median;
    const double low = *std::min_element(v.begin(), v.end());
    std::vector<double> centred;
    for (double x : v) {
        if (x >= median + 3.0) a.spikeFraction += 1.0;
        if (x == low) a.clippedFraction += 1.0;
        centred.push_back(x - median);
    }
    a.spikeFraction /= static_cast<double>(v.size());
    a.clippedFraction /= static_cast<double>(v.size());
    a.lag1 = correlation(centred, 1);
    return a;
}

Quantisation quantisation(const Trace& t) {
    Quantisation q;
    for (std::size_t i = 1; i < t.units.size(); ++i) {
        const int step = std::abs(t.units[i] - t.units[i - 1]);
        if (step == 0) continue;
        q.smallestStep = q.smallestStep ? std::min(q.smallestStep, step) : step;
        q.commonStep = std::gcd(q.commonStep, step);
    }
    return q;
}

std::vector<ReflectionShape> reflectionShapes(const Trace& t) {
    std::vector<ReflectionShape> out;
    const double pulse = pulseSamples(t);
    if (pulse < 3.0) return out;  // a shape needs samples across the pulse
    const double side = std::max(3.0 * pulse, 30.0);
    for (const Event& e : t.events) {
        if (!e.reflective || e.saturated || !alone(t, e, 8.0)) continue;
        const double at = t.indexOf(e.positionM);
        // The peak: the highest sample from a pulse before the event's
        // point (some tables place it on the rise or the top) to two after.
        const Range search = rangeOf(t, at - pulse, at + 2.0 * pulse);
        if (search.size() < 3) continue;
        std::size_t peak = search.from;
        for (std::size_t i = search.from; i < search.to; ++i)
            if (t.db[i] > t.db[peak]) peak = i;
        const Range before = rangeOf(t, static_cast<double>(peak) - 2.0 * pulse - 10.0 - side,
                                     static_cast<double>(peak) - 2.0 * pulse - 10.0);
        const Range after = rangeOf(t, static_cast<double>(peak) + 4.0 * pulse + 10.0,
                                    static_cast<double>(peak) + 4.0 * pulse + 10.0 + side);
        if (before.size() < 20 || (!e.end && after.size() < 20)) continue;
        const Line lineBefore = fitLine(t.db, before.from, before.to);
        const double peakDb = t.db[peak] - lineBefore.at(static_cast<double>(peak));
        if (peakDb < 2.0 || peakDb > 14.0) continue;
        // A flat top is a saturated receiver, not its response.
        if (peak > 0 && peak + 1 < t.db.size() && t.db[peak - 1] == t.db[peak] && t.db[peak + 1] == t.db[peak])
            continue;
        const Line lineAfter = e.end ? lineBefore : fitLine(t.db, after.from, after.to);
        const auto excess = [&](std::size_t i) {
            const Line& base = i <= peak ? lineBefore : lineAfter;
            const double top = powerOf(t.db[peak]) - powerOf(lineBefore.at(static_cast<double>(peak)));
            return (powerOf(t.db[i]) - powerOf(base.at(static_cast<double>(i)))) / top;
        };
        // Crossing of a fraction going out from the peak, interpolated.
        const auto crossing = [&](double fraction, int direction) {
            std::size_t i = peak;
            while (true) {
                const std::size_t next = direction < 0 ? i - 1 : i + 1;
                if ((direction < 0 && i == before.to) || (direction > 0 && next >= t.db.size())) return std::nan("");
                const double a = excess(i), b = excess(next);
                if (b < fraction) return static_cast<double>(i) + direction * (a - fraction) / std::max(a - b, 1e-12);
                i = next;
            }
        };
        ReflectionShape s;
        s.positionM = e.positionM;
        s.peakDb = peakDb;
        s.rise = (crossing(0.9, -1) - crossing(0.1, -1)) / pulse;
        s.rise10Samples = crossing(0.1, -1) - at;
        s.rise50Samples = crossing(0.5, -1) - at;
        s.top = (crossing(0.9, 1) - crossing(0.9, -1)) / pulse;
        s.fwhm = (crossing(0.5, 1) - crossing(0.5, -1)) / pulse;
        if (e.end) {
            s.fall = s.tail = std::nan("");
        } else {
            s.fall = (crossing(0.1, 1) - crossing(0.9, 1)) / pulse;
            s.tail = (crossing(0.01, 1) - crossing(0.1, 1)) / pulse;
        }
        if (std::isfinite(s.rise) && std::isfinite(s.fwhm)) out.push_back(s);
    }
    return out;
}

std::vector<StepShape> stepShapes(const Trace& t) {
    std::vector<StepShape> out;
    const double pulse = pulseSamples(t);
    if (pulse < 4.0) return out;
    const double side = std::max(2.0 * pulse, 40.0);
    for (const Event& e : t.events) {
        if (e.reflective || e.end || !e.lossDb || std::abs(*e.lossDb) < 0.2 || !alone(t, e, 6.0)) continue;
        const double at = t.indexOf(e.positionM);
        const Range before = rangeOf(t, at - pulse - side, at - pulse);
        const Range after = rangeOf(t, at + 2.0 * pulse, at + 2.0 * pulse + side);
        if (before.size() < 20 || after.size() < 20) continue;
        const Line lb = fitLine(t.db, before.from, before.to);
        const Line la = fitLine(t.db, after.from, after.to);
        std::vector<double> residuals;
        for (std::size_t i = before.from; i < before.to; ++i) residuals.push_back(t.db[i] - lb.at(double(i)));
        for (std::size_t i = after.from; i < after.to; ++i) residuals.push_back(t.db[i] - la.at(double(i)));
        const double loss = lb.at(at) - la.at(at);
        if (std::abs(loss) < 8.0 * rmsOf(residuals)) continue;
        // The fall's fraction, smoothed over a tenth of the pulse so that
        // noise does not decide the crossings.
        const auto half = static_cast<std::size_t>(std::max(0.0, std::floor(pulse / 20.0)));
        const auto fraction = [&](std::size_t i) {
            double sum = 0.0;
            for (std::size_t j = i - half; j <= i + half; ++j)
                sum += (lb.at(double(j)) - t.db[j]) / (lb.at(double(j)) - la.at(double(j)));
            return sum / static_cast<double>(2 * half + 1);
        };
        // The first crossing of each fraction from the line before on.
        const auto crossing = [&](double f) {
            for (std::size_t i = before.to; i + 1 + half < after.from; ++i) {
                const double a = fraction(i), b = fraction(i + 1);
                if (b >= f) return static_cast<double>(i) + (f - a) / std::max(b - a, 1e-12);
            }
            return std::nan("");
        };
        StepShape s;
        s.positionM = e.positionM;
        s.lossDb = loss;
        s.at10 = (crossing(0.1) - at) / pulse;
        s.at50 = (crossing(0.5) - at) / pulse;
        s.at90 = (crossing(0.9) - at) / pulse;
        s.width = s.at90 - s.at10;
        if (std::isfinite(s.width)) out.push_back(s);
    }
    return out;
}

std::vector<SaturationTail> saturationTails(const Trace& t) {
    std::vector<SaturationTail> out;
    const double pulse = pulseSamples(t);
    const std::optional<AfterEnd> floor = afterEnd(t);
    const double lowest = *std::min_element(t.db.begin(), t.db.end());
    for (const Event& e : t.events) {
        if (!e.reflective) continue;
        const double at = t.indexOf(e.positionM);
        const Range search = rangeOf(t, at - pulse, at + 3.0 * pulse + 5.0);
        if (search.size() < 3) continue;
        std::size_t peak = search.from;
        for (std::size_t i = search.from; i < search.to; ++i)
            if (t.db[i] > t.db[peak]) peak = i;
        std::size_t topEnd = peak;
        while (topEnd + 1 < t.db.size() && t.db[topEnd + 1] >= t.db[peak] - 0.05) ++topEnd;
        std::size_t topStart = peak;
        while (topStart > 0 && t.db[topStart - 1] >= t.db[peak] - 0.05) --topStart;
        // Saturated: the table says so, or the top is flat for three samples.
        if (!e.saturated && topEnd - topStart < 2) continue;
        if (!alone(t, e, 10.0) && !e.end) continue;
        // The backscatter after the recovery: the line from 10 pulses on,
        // or for the fibre end the floor's 95th percentile after it.
        std::function<double(double)> base;
        if (e.end) {
            if (!floor) continue;
            const double level = lowest + floor->medianDb + floor->q95;
            base = [level](double) { return level; };
        } else {
            const Range after = rangeOf(t, static_cast<double>(topEnd) + 10.0 * pulse,
                                        static_cast<double>(topEnd) + 10.0 * pulse + std::max(4.0 * pulse, 60.0));
            if (after.size() < 30) continue;
            const Line line = fitLine(t.db, after.from, after.to);
            base = [line](double i) { return line.at(i); };
        }
        const auto reach = [&](double db) {
            // The first sample after the top from which the trace stays
            // within `db` of the base for a pulse (and 3 samples).
            const auto hold = static_cast<std::size_t>(std::max(3.0, std::round(pulse)));
            std::size_t run = 0;
            for (std::size_t i = topEnd; i < t.db.size(); ++i) {
                run = t.db[i] - base(static_cast<double>(i)) <= db ? run + 1 : 0;
                if (run >= hold) return (static_cast<double>(i + 1 - hold) - static_cast<double>(topEnd)) / pulse;
            }
            return std::nan("");
        };
        SaturationTail s;
        s.positionM = e.positionM;
        s.topPulses = static_cast<double>(topEnd - topStart + 1) / pulse;
        s.to1Db = reach(1.0);
        s.to03Db = reach(0.3);
        s.to01Db = reach(0.1);
        for (double pulses : kTailPulses) {
            const double centre = static_cast<double>(topEnd) + pulses * pulse;
            const double half = std::max(1.5, pulse / 8.0);
            const Range r = rangeOf(t, centre - half, centre + half + 1.0);
            std::vector<double> over;
            for (std::size_t i = r.from; i < r.to; ++i) over.push_back(t.db[i] - base(static_cast<double>(i)));
            s.excessDb.push_back(over.empty() ? std::nan("") : quantile(over, 0.5));
        }
        out.push_back(s);
    }
    return out;
}

}  // namespace calibration

namespace calibration {
namespace {

double medianOrNan(std::vector<double> v) {
    std::erase_if(v, [](double x) { return !std::isfinite(x); });
    return v.empty() ? std::nan("") : quantile(v, 0.5);
}

}  // namespace

Summary summarise(const Trace& t) {
    Summary s;
    const std::optional<Event> end = t.end();
    s.after = afterEnd(t);
    const double lowest = *std::min_element(t.db.begin(), t.db.end());
    const std::vector<NoiseStats> noise = stretchNoise(t, s.after ? lowest + s.after->medianDb : lowest);
    std::vector<double> lag1, half, q01, q99;
    for (const NoiseStats& n : noise) {
        lag1.push_back(n.lag1);
        half.push_back(n.halfCorrelationSamples);
        q01.push_back(n.q01);
        q99.push_back(n.q99);
    }
    s.lag1 = medianOrNan(lag1);
    s.halfCorrelation = medianOrNan(half);
    s.noiseQ01 = medianOrNan(q01);
    s.noiseQ99 = medianOrNan(q99);
    std::vector<double> rise, top, fwhm, fall, tail, width, rise10, rise50;
    for (const ReflectionShape& r : reflectionShapes(t)) {
        rise.push_back(r.rise);
        rise10.push_back(r.rise10Samples);
        rise50.push_back(r.rise50Samples);
        top.push_back(r.top);
        fwhm.push_back(r.fwhm);
        fall.push_back(r.fall);
        tail.push_back(r.tail);
    }
    s.rise = medianOrNan(rise);
    s.rise10 = medianOrNan(rise10);
    s.rise50 = medianOrNan(rise50);
    s.top = medianOrNan(top);
    s.fwhm = medianOrNan(fwhm);
    s.fall = medianOrNan(fall);
    s.tail = medianOrNan(tail);
    std::vector<double> at10, at50;
    for (const StepShape& st : stepShapes(t)) {
        width.push_back(st.width);
        at10.push_back(st.at10);
        at50.push_back(st.at50);
    }
    s.stepWidth = medianOrNan(width);
    s.stepAt10 = medianOrNan(at10);
    s.stepAt50 = medianOrNan(at50);
    const std::vector<SaturationTail> tails = saturationTails(t);
    for (const SaturationTail& tail1 : tails)
        if (end && std::abs(tail1.positionM - end->positionM) < 1e-6) s.saturationExcessDb = tail1.excessDb;
    return s;
}

}  // namespace calibration
