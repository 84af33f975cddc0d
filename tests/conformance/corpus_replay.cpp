// Replaying the conformance vectors: reading the corpus, calling the build
// under test, comparing every result bit for bit with the native build's.
#include "corpus_replay.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corpus_format.h"

namespace conformance {
namespace {

// Walks the corpus once, front to back, with the state that later records need kept in Replay. A
// trace record replaces the current trace, and the measurement calls after it run on that trace.
// Each call handler reads its arguments up to the "|" tag, calls through Exports, then consumes
// the expected results in the order they were written while Comparison gathers the mismatches as
// text. A format error is remembered in Tokens: the record being read still runs to its end on
// whatever the reads return, and the loop in run then stops. The outcome is true only when the
// format held, the call count agreed and nothing differed.
constexpr int kReportedCalls = 20;

// The corpus as one stream of whitespace-separated tokens, with line numbers.
class Tokens {
public:
    // The views that word() returns point into text_, so they hold as long as this object stays in
    // place; text_ is not changed after construction.
    explicit Tokens(std::string text) : text_(std::move(text)) {}

    bool atEnd() {
        skipSpace();
        return position_ == text_.size();
    }

    // At the end of the text this returns an empty view, which matches no tag and parses as no
    // number, so a truncated corpus ends in fail() and not in a read past the end.
    std::string_view word() {
        skipSpace();
        const std::size_t start = position_;
        while (position_ < text_.size() && !isSpace(text_[position_])) ++position_;
        return std::string_view(text_).substr(start, position_ - start);
    }

    std::int64_t integer() { return number<std::int64_t>(10); }
    std::uint64_t hex() { return number<std::uint64_t>(16); }

    // The word is consumed even when it does not match, so reading goes on one token further after
    // a failure.
    void expect(std::string_view tag) {
        if (word() != tag) fail("expected " + std::string(tag));
    }

    int line() const { return line_; }
    bool failed() const { return failed_; }

    // Readers do not stop at the first error, so one bad token can cause a string of further ones.
    // Printing just the first message keeps the line that matters.
    void fail(const std::string& message) {
        if (!failed_) std::fprintf(stderr, "corpus line %d: %s\n", line_, message.c_str());
        failed_ = true;
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    // Newlines are counted as they are skipped, so after this call line_ is the line of the next
    // token.
    void skipSpace() {
        while (position_ < text_.size() && isSpace(text_[position_])) line_ += text_[position_++] == '\n' ? 1 : 0;
    }

    template <class T>
    T number(int base) {
        const std::string_view token = word();
        T value{};
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value, base);
        // from_chars stops at the first character it cannot use, so the end must be checked too:
        // "12x" parses as 12 but leaves the x and is refused. An empty token or a value too large
        // for T leaves value at 0.
        if (error != std::errc() || end != token.data() + token.size()) fail("bad number '" + std::string(token) + "'");
        return value;
    }

    std::string text_;
    std::size_t position_ = 0;
    int line_ = 1;
    bool failed_ = false;
};

// The record's sample pointers aim into the two vectors beside it, so resizing either one means
// setting them again.
struct ReplayTrace {
    TraceRecord record{};
    std::vector<std::uint16_t> levels;
    std::vector<std::uint32_t> linear;
};

void readTrace(Tokens& in, ReplayTrace& trace) {
    TraceRecord& r = trace.record;
    // The same object serves trace after trace. Starting from a fresh record keeps a field that
    // the corpus does not carry from holding something of the previous trace.
    r = TraceRecord{};
    r.distStart = static_cast<std::int32_t>(in.integer());
    r.distEnd = static_cast<std::int32_t>(in.integer());
    r.sampleSpacing = static_cast<std::int32_t>(in.integer());
    r.pulseWidth = static_cast<std::int32_t>(in.integer());
    r.startLevel = static_cast<std::int32_t>(in.integer());
    r.bscLevel = static_cast<std::int32_t>(in.integer());
    r.dataFlag = static_cast<std::uint16_t>(in.integer());
    r.calcMode = static_cast<std::uint16_t>(in.integer());
    r.segCount = static_cast<std::int16_t>(in.integer());
    r.linShift = static_cast<std::uint8_t>(in.integer());
    r.traceKind = static_cast<std::uint16_t>(in.integer());
    r.gainMode = static_cast<std::int16_t>(in.integer());
    const auto samples = static_cast<std::size_t>(in.integer());
    // The table is read at its full capacity whatever segCount says, because the corpus writes the
    // unused rows as well.
    for (SegmentEntry& row : r.segments) {
        in.expect(kRowTag);
        row.levelOffset = static_cast<std::int16_t>(in.integer());
        row.firstIndex = static_cast<std::int32_t>(in.integer());
        row.lastIndex = static_cast<std::int32_t>(in.integer());
        row.countA = static_cast<std::int16_t>(in.integer());
        row.countB = static_cast<std::int16_t>(in.integer());
        row.countC = static_cast<std::uint32_t>(in.integer());
        row.baseline = static_cast<std::int32_t>(in.integer());
        row.countD = static_cast<std::int16_t>(in.integer());
        row.scaleShift = static_cast<std::uint16_t>(in.integer());
    }
    in.expect(kLevelsTag);
    trace.levels.resize(samples);
    for (auto& level : trace.levels) level = static_cast<std::uint16_t>(in.hex());
    in.expect(kLinearTag);
    trace.linear.resize(samples);
    for (auto& word : trace.linear) word = static_cast<std::uint32_t>(in.hex());
    // Set after both resizes, since a resize may move a vector's storage.
    r.levels = trace.levels.data();
    r.linear = trace.linear.data();
}

// A result record with guard bytes after it, everything filled before the
// call, so that a write past the record (a layout that disagrees with the
// caller's) shows too.
template <class Record>
struct Guarded {
    // The record comes first and the guard follows it, so an overrun of up to 16 bytes lands in
    // the guard and not in other stack data.
    Record record;
    unsigned char guard[16];

    // Fills padding along with the fields, which requires a Record that may be written as raw
    // bytes.
    Guarded() { std::memset(static_cast<void*>(this), kResultFill, sizeof *this); }

    bool guardIntact() const {
        for (const unsigned char byte : guard)
            if (byte != kResultFill) return false;
        return true;
    }
};

// One call's results against the corpus; describes every mismatch.
class Comparison {
public:
    // 64 bits hold the signed and unsigned 32-bit results alike, so they compare by value: an
    // unsigned 4294967295 stays that number and does not equal -1.
    void integer(const char* field, std::int64_t expected, std::int64_t actual) {
        if (expected == actual) return;
        append("%s: expected %" PRId64 ", got %" PRId64 "; ", field, expected, actual);
    }

    // The comparison is on bit patterns, so 0.0 and -0.0 count as different although == calls them
    // equal. The report shows both the bits and the decimal value, since two doubles may differ in
    // the last bit alone.
    void real(const char* field, std::uint64_t expected, double actual) {
        const std::uint64_t bits = bitsOf(actual);
        if (sameDouble(expected, bits)) return;
        append("%s: expected %016" PRIx64 " (%.17g), got %016" PRIx64 " (%.17g); ", field, expected, doubleOf(expected),
               bits, actual);
    }

    void guard(bool intact) {
        if (!intact) append("%s", "wrote past the end of its result record; ");
    }

    bool matched() const { return report_.empty(); }
    const std::string& report() const { return report_; }

private:
    template <class... Args>
    void append(const char* format, Args... args) {
        char buffer[256];
        // snprintf cuts an entry that is too long for the buffer and still terminates it; the
        // limit applies to one entry, not to the whole report.
        std::snprintf(buffer, sizeof buffer, format, args...);
        report_ += buffer;
    }

    std::string report_;
};

class Replay {
public:
    // Both arguments are kept as references and must outlive this object.
    Replay(Tokens& in, const Exports& exports) : in_(in), exports_(exports) {}

    // Reads and replays the whole corpus; true when it was complete and every call matched.
    bool run() {
        // No call count is negative, so a corpus that lacks its end record cannot match this
        // value.
        std::int64_t declared = -1;
        while (!in_.atEnd() && !in_.failed()) {
            // Taken before the name is read, and after atEnd() has skipped the space, so it is the
            // line on which the record starts.
            const int line = in_.line();
            const std::string_view tag = in_.word();
            if (tag == kTraceTag) {
                readTrace(in_, trace_);
                haveTrace_ = true;
            } else if (tag == kEndTag) {
                // The loop does not stop here. A call placed after "end 5" makes the count 6, and
                // the check below then reports the corpus as incomplete.
                declared = in_.integer();
            } else if (haveTrace_ || tag == kELog || tag == kECnvlin) {
                call(tag, line);
            } else {
                in_.fail("call before any trace");
            }
        }
        if (!in_.failed() && declared != calls_) in_.fail("the corpus is incomplete");
        std::printf("conformance replay: %d calls, %d differences\n", calls_, differences_);
        // Asking for at least one call keeps a corpus of just "end 0" from passing, although its
        // count agrees.
        return !in_.failed() && calls_ > 0 && differences_ == 0;
    }

private:
    void call(std::string_view name, int line) {
        Comparison comparison;
        std::string inputs;
        if (name == kLossLsa2pa)
            lossLsa2pa(comparison, inputs);
        else if (name == kTotalReturnLoss)
            totalReturnLoss(comparison, inputs);
        else if (name == kSpliceReturn)
            spliceReturn(comparison, inputs);
        else if (name == kLossTORL)
            lossTORL(comparison, inputs);
        else if (name == kSaturation)
            saturation(comparison, inputs);
        else if (name == kELog || name == kECnvlin)
            level(name == kELog ? exports_.eLog : exports_.eCnvlin, comparison, inputs);
        else
            return in_.fail("unknown call '" + std::string(name) + "'");
        ++calls_;
        // After a format error the expected values may be the zeros of failed reads, so a mismatch
        // then says nothing about the library and is not counted.
        if (comparison.matched() || in_.failed()) return;
        // The count keeps rising past the limit, so the summary gives the full number of differing
        // calls while just the first twenty are printed.
        if (++differences_ <= kReportedCalls)
            std::printf("line %d: %.*s(%s): %s\n", line, static_cast<int>(name.size()), name.data(), inputs.c_str(),
                        comparison.report().c_str());
    }

    // Reads `count` arguments, in order, into `values` and into the text of the call.
    template <class T>
    void arguments(T* values, int count, std::string& inputs) {
        // The text of the call keeps the number as the corpus has it, before the cast to T.
        for (int i = 0; i < count; ++i) {
            const std::int64_t value = in_.integer();
            values[i] = static_cast<T>(value);
            inputs += (i == 0 ? "" : ", ") + std::to_string(value);
        }
        // The results start behind this tag, so it has to be consumed before a handler reads the
        // first expected value.
        in_.expect(kResultsTag);
    }

    void lossLsa2pa(Comparison& comparison, std::string& inputs) {
        // The mode is unsigned and the markers are signed, so they are read together as 64-bit
        // values and narrowed one by one.
        std::int64_t a[3];
        arguments(a, 3, inputs);
        const std::int32_t markers[2] = {static_cast<std::int32_t>(a[1]), static_cast<std::int32_t>(a[2])};
        const std::int32_t loss = exports_.lossLsa2pa(static_cast<std::uint32_t>(a[0]), markers, &trace_.record);
        comparison.integer("loss", in_.integer(), loss);
    }

    void totalReturnLoss(Comparison& comparison, std::string& inputs) {
        std::int32_t markers[2];
        arguments(markers, 2, inputs);
        // If the call leaves its out-parameter alone, the record still reads 0xA5A5A5A5, that is
        // -1515870811, and the corpus must hold the same number to match.
        Guarded<std::int32_t> returnLoss;
        const std::uint16_t state = exports_.totalReturnLoss(markers, &trace_.record, &returnLoss.record);
        comparison.integer("state", in_.integer(), state);
        comparison.integer("returnLoss", in_.integer(), returnLoss.record);
        comparison.guard(returnLoss.guardIntact());
    }

    void spliceReturn(Comparison& comparison, std::string& inputs) {
        std::int64_t a[7];
        arguments(a, 7, inputs);
        std::int32_t markers[6];
        for (int i = 0; i < 6; ++i) markers[i] = static_cast<std::int32_t>(a[i + 1]);
        Guarded<SpliceResult> result;
        const SpliceResult& r = result.record;
        const std::int32_t returned =
            exports_.spliceReturn(static_cast<std::uint32_t>(a[0]), markers, &trace_.record, &result.record);
        // These reads follow the column order in corpus_format.h, and each is its own statement
        // because they advance the same stream. The fields are compared whatever the call
        // returned, so the ones it left untouched are checked against the fill pattern.
        comparison.integer("returned", in_.integer(), returned);
        comparison.integer("spliceLoss", in_.integer(), r.spliceLoss);
        comparison.integer("reflectance", in_.integer(), r.reflectance);
        comparison.integer("saturated", in_.integer(), r.saturated);
        comparison.integer("peakHeight", in_.integer(), r.peakHeight);
        comparison.integer("lossBefore", in_.integer(), r.lossBefore);
        comparison.integer("lossAfter", in_.integer(), r.lossAfter);
        comparison.real("slopeBefore", in_.hex(), r.slopeBefore);
        comparison.real("refLevelBefore", in_.hex(), r.refLevelBefore);
        comparison.real("slopeAfter", in_.hex(), r.slopeAfter);
        comparison.real("refLevelAfter", in_.hex(), r.refLevelAfter);
        comparison.guard(result.guardIntact());
    }

    void lossTORL(Comparison& comparison, std::string& inputs) {
        std::int64_t a[3];
        arguments(a, 3, inputs);
        const std::int32_t markers[2] = {static_cast<std::int32_t>(a[1]), static_cast<std::int32_t>(a[2])};
        Guarded<LossResult> result;
        const LossResult& r = result.record;
        const std::int32_t returned =
            exports_.lossTORL(static_cast<std::uint32_t>(a[0]), markers, &trace_.record, &result.record);
        // As in spliceReturn, the order of these statements is the order of the corpus columns:
        // the integers first, then the two doubles in hexadecimal.
        comparison.integer("returned", in_.integer(), returned);
        comparison.integer("distance", in_.integer(), r.distance);
        comparison.integer("loss", in_.integer(), r.loss);
        comparison.integer("lossPerKm", in_.integer(), r.lossPerKm);
        comparison.integer("satState", in_.integer(), r.satState);
        comparison.integer("returnLoss", in_.integer(), r.returnLoss);
        comparison.real("slope", in_.hex(), r.slope);
        comparison.real("refLevel", in_.hex(), r.refLevel);
        comparison.guard(result.guardIntact());
    }

    void saturation(Comparison& comparison, std::string& inputs) {
        std::uint32_t mode;
        arguments(&mode, 1, inputs);
        // The two operands may be evaluated in either order, which does no harm as the library
        // call does not touch the token stream.
        comparison.integer("level", in_.integer(), exports_.saturation(mode, &trace_.record));
    }

    // Serves both conversions, which share a signature; call() picks the pointer, and the trace
    // plays no part.
    void level(uint32_t(FILEQELM_CALL* function)(uint32_t), Comparison& comparison, std::string& inputs) {
        std::uint32_t argument;
        arguments(&argument, 1, inputs);
        comparison.integer("result", in_.integer(), function(argument));
    }

    Tokens& in_;
    const Exports& exports_;
    ReplayTrace trace_;
    bool haveTrace_ = false;
    int calls_ = 0;
    int differences_ = 0;
};

}  // namespace

bool replayCorpus(std::string text, const Exports& exports) {
    Tokens tokens(std::move(text));
    return Replay(tokens, exports).run();
}

// Binary mode hands over the bytes unchanged, and the tokenizer takes a carriage return as space.
// The contents are appended, so the caller passes an empty string.
bool readCorpusFile(const char* path, std::string& text) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    char buffer[1 << 16];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
    return std::fclose(file) == 0;
}

int replayMain(int argc, char** argv, const Exports& exports) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus>\n", argv[0]);
        return 2;
    }
    std::string text;
    if (!readCorpusFile(argv[1], text)) {
        std::fprintf(stderr, "cannot read %s; the native build's conformance_vectors writes it\n", argv[1]);
        return 1;
    }
    return replayCorpus(std::move(text), exports) ? 0 : 1;
}

}  // namespace conformance
