// Inflate speed: our decoder against zlib's inflate (raw, windowBits -15) and
// libdeflate on the same raw Deflate streams, made by zlib at level 6 from
// the Silesia corpus files. Every decoder's output is checked before timing.
// "movrel-uncopied" is our decoder with a sink that drops the output, to tell
// the decoding from the copy out of the window.
//
// The corpus is read from $MOVREL_CORPUS/silesia (default /tmp/corpus, made
// by ../shared/corpus/prepare.sh /tmp/corpus).

#include "DecodeIO.h"
#include "Inflate.h"

#include <benchmark/benchmark.h>
#include <zlib.h>
#ifdef HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

// One corpus file: plain is both the expected output and the size of every output buffer, and
// packed is its raw Deflate stream.
struct TSample {
    std::string name;
    TBytes plain;
    TBytes packed;
};

// The whole file as bytes; a missing file gives an empty vector, which main skips.
TBytes ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return TBytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TBytes Deflate6(const TBytes& in)
{
    z_stream z{};
    // windowBits -15 makes raw Deflate, with no zlib header or checksum, the form every decoder
    // here reads; memLevel 8.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound leaves room for the worst case, so a single Z_FINISH call ends the stream; the
    // vector is then cut to total_out.
    TBytes out(deflateBound(&z, in.size()));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

class TMemSource : public movrel::TDecodeSource {
public:
    // Keeps only a pointer into b, so b must outlive the source. Fill copies up to max bytes and
    // gives 0 once all are read.
    explicit TMemSource(const TBytes& b) : p_(b.data()), left_(b.size()) {}
    size_t Fill(uint8_t* buf, size_t max) override
    {
        size_t n = left_ < max ? left_ : max;
        std::memcpy(buf, p_, n);
        p_ += n;
        left_ -= n;
        return n;
    }

private:
    const uint8_t* p_;
    size_t left_;
};

// Writes into a buffer of the known size, as the other decoders do, and
// offers the rest of it as room to decode into.
class TBufSink : public movrel::TDecodeSink {
public:
    explicit TBufSink(TBytes& out) : out_(out) {}
    void Put(const uint8_t* data, size_t n) override
    {
        // Output beyond the known plain size throws instead of writing past the buffer.
        if (pos_ + n > out_.size())
            throw std::runtime_error("output too long");
        // When the decoder wrote straight into Room, data already is the destination and the copy
        // is skipped.
        if (data != out_.data() + pos_)
            std::memcpy(out_.data() + pos_, data, n);
        pos_ += n;
    }
    uint8_t* Room(size_t& size) override
    {
        size = out_.size() - pos_;
        return out_.data() + pos_;
    }
    size_t Size() const { return pos_; }

private:
    TBytes& out_;
    size_t pos_ = 0;
};

// Counts the bytes and drops them: what the decoder costs without the copy
// out of its window that every sink makes.
class TCountSink : public movrel::TDecodeSink {
public:
    void Put(const uint8_t* data, size_t n) override
    {
        // Keeps the pointer observed, so the compiler cannot drop the work that produced it.
        benchmark::DoNotOptimize(data);
        pos_ += n;
    }
    size_t Size() const { return pos_; }

private:
    size_t pos_ = 0;
};

// A fresh source and sink each run, decoding into out; any result other than dsOk throws.
size_t OursOnce(const TSample& s, TBytes& out)
{
    TMemSource src(s.packed);
    TBufSink sink(out);
    if (movrel::Inflate(src, sink) != movrel::dsOk)
        throw std::runtime_error("Inflate failed on " + s.name);
    return sink.Size();
}

size_t ZlibOnce(z_stream& z, const TSample& s, TBytes& out)
{
    // The same z_stream is reused, and inflateReset starts it over for each run.
    inflateReset(&z);
    z.next_in = const_cast<Bytef*>(s.packed.data());
    z.avail_in = static_cast<uInt>(s.packed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // The output buffer holds the whole result, so one Z_FINISH call must end the stream; anything
    // else throws.
    if (inflate(&z, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("zlib inflate failed on " + s.name);
    return z.total_out;
}

void Check(const TSample& s, const TBytes& out, size_t n, const char* who)
{
    // Both the byte count and the content must equal the plain file.
    if (n != s.plain.size() || std::memcmp(out.data(), s.plain.data(), n) != 0)
        throw std::runtime_error(std::string(who) + " output differs on " + s.name);
}

void BM_Movrel(benchmark::State& state, const TSample* s)
{
    TBytes out(s->plain.size());
    // Checked once before the timed loop, so the check itself is not timed.
    Check(*s, out, OursOnce(*s, out), "Inflate");
    for (auto _ : state)
        benchmark::DoNotOptimize(OursOnce(*s, out));
    // Throughput is counted in uncompressed bytes, the same measure for every decoder.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s->plain.size()));
}

void BM_MovrelUncopied(benchmark::State& state, const TSample* s)
{
    TBytes out(s->plain.size());
    Check(*s, out, OursOnce(*s, out), "Inflate");
    for (auto _ : state) {
        TMemSource src(s->packed);
        TCountSink sink;
        movrel::Inflate(src, sink);
        benchmark::DoNotOptimize(sink.Size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s->plain.size()));
}

void BM_Zlib(benchmark::State& state, const TSample* s)
{
    TBytes out(s->plain.size());
    z_stream z{};
    inflateInit2(&z, -15);
    Check(*s, out, ZlibOnce(z, *s, out), "zlib");
    for (auto _ : state)
        benchmark::DoNotOptimize(ZlibOnce(z, *s, out));
    inflateEnd(&z);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s->plain.size()));
}

#ifdef HAVE_LIBDEFLATE
void BM_Libdeflate(benchmark::State& state, const TSample* s)
{
    TBytes out(s->plain.size());
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    size_t n = 0;
    // libdeflate stores the actual output size in n, which the lambda reads by reference.
    auto once = [&] {
        if (libdeflate_deflate_decompress(d, s->packed.data(), s->packed.size(), out.data(), out.size(), &n) !=
            LIBDEFLATE_SUCCESS)
            throw std::runtime_error("libdeflate failed on " + s->name);
        return n;
    };
    Check(*s, out, once(), "libdeflate");
    for (auto _ : state)
        benchmark::DoNotOptimize(once());
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s->plain.size()));
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    const char* env = std::getenv("MOVREL_CORPUS");
    const std::string dir = std::string(env ? env : "/tmp/corpus") + "/silesia/";
    // Registration keeps pointers to these samples until the benchmarks run, and the vector does
    // not grow after registration, so the pointers stay valid.
    static std::vector<TSample> samples;
    for (const char* name : {"dickens", "mr", "nci", "ooffice", "osdb", "reymont", "x-ray", "xml"}) {
        TBytes plain = ReadFile(dir + name);
        // Missing or empty files are skipped, so a partial corpus still runs.
        if (plain.empty())
            continue;
        TBytes packed = Deflate6(plain);
        samples.push_back({name, std::move(plain), std::move(packed)});
    }
    if (samples.empty()) {
        std::fprintf(stderr, "no corpus in %s (run ../shared/corpus/prepare.sh /tmp/corpus)\n", dir.c_str());
        return 1;
    }
    for (const auto& s : samples) {
        benchmark::RegisterBenchmark(("Inflate/movrel/" + s.name).c_str(), BM_Movrel, &s)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Inflate/movrel-uncopied/" + s.name).c_str(), BM_MovrelUncopied, &s)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Inflate/zlib/" + s.name).c_str(), BM_Zlib, &s)->Unit(benchmark::kMillisecond);
#ifdef HAVE_LIBDEFLATE
        benchmark::RegisterBenchmark(("Inflate/libdeflate/" + s.name).c_str(), BM_Libdeflate, &s)
            ->Unit(benchmark::kMillisecond);
#endif
    }
    // Initialize reads the benchmark library's command-line flags, such as a filter, after all
    // benchmarks are registered.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
