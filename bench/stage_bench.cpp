// Times each stage of opening a STEP file on its own, so that a regression shows where it
// came from: scan (find records), index (entity and type indexes), decode (tokenize every
// record), open (the whole parse pipeline).
//
//   stage_bench FILE [RUNS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ostrel/geometry/element.hpp"
#include "ostrel/parser/scanner.hpp"
#include "ostrel/parser/step_parser.hpp"
#include "ostrel/parser/tokenizer.hpp"
#include "ostrel/parser/units.hpp"

namespace {

// Loads one file into memory, wraps each stage in a closure that returns a count, and prints its
// median time and throughput. Every closure reads the same text by reference, so disk time is not
// measured. The counts add up in one total that decides the exit code, and the meshing stage also
// leaves its cache figures for the last printed line.
double median_seconds(int runs, const std::function<std::size_t()>& stage, std::size_t& sink) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        sink += stage();
        auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double>(t1 - t0).count());
    }
    std::sort(times.begin(), times.end());
    // The upper middle for an even count: 4 runs give index 2, the third fastest. At least one run
    // is needed, or this reads an empty vector.
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [RUNS]\n", argv[0]);
        return 2;
    }
    // Text that is not a number becomes 0 in atoi and is then raised to 1, so there is always a
    // time to take the median of.
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string content = buffer.str();
    const double mb = static_cast<double>(content.size()) / 1e6;
    std::size_t sink = 0;

    auto scan = [&] {
        ostrel_parser::EntityScanner scanner(content);
        std::size_t n = 0;
        while (scanner.next_entity()) ++n;
        return n;
    };
    auto index = [&] { return ostrel_parser::build_indexes(content).entities.size(); };
    // Built once outside the timed closures, so that decode does not pay for indexing again.
    const auto indexed = ostrel_parser::build_indexes(content);
    const auto ids = indexed.entities.ids();
    auto decode = [&] {
        std::size_t n = 0;
        for (auto id : ids) {
            auto range = indexed.entities.find(id.value);
            // The index holds begin and end offsets, while substr wants a length: a record at 100
            // to 140 is cut as 40 characters.
            auto rec = ostrel_parser::parse_entity(std::string_view(content).substr(range->first, range->second - range->first));
            n += rec ? rec.value().attributes.size() : 0;
        }
        return n;
    };
    auto open = [&] {
        ostrel_parser::SharedText text{content, nullptr};
        return ostrel_parser::StepParser().run(text)->resolver().entity_count();
    };

    // Meshing every product through one element geometry, as a model's geometry context does;
    // reports how often mapped geometry came from the cache.
    auto model = ostrel_parser::StepParser().run(ostrel_parser::SharedText{content, nullptr});
    // Overwritten by each meshing run, so the figures printed are those of the last run, not a
    // sum.
    ostrel_geometry::GeometryRouter::CacheStats stats;
    auto mesh = [&] {
        // Made anew in each run, so no run profits from mapped geometry cached by an earlier one.
        ostrel_geometry::ElementGeometry geometry(*model, ostrel_parser::extract_plane_angle_scale(model->resolver()));
        const ostrel_geometry::GeometrySettings settings;
        const auto& resolver = model->resolver();
        std::size_t triangles = 0;
        for (auto id : ids) {
            auto e = resolver.peek(id);
            // Index 6 is the seventh attribute, Representation on an IfcProduct; the count is
            // tested before it is read.
            if (!e || e->attribute_count() < 7 || !e->ref_at(6)) continue;
            ostrel_geometry::DiagnosticSink sink;
            if (auto m = geometry.process(*e, settings, sink)) triangles += m->mesh.triangle_count();
        }
        stats = geometry.router().cache_stats();
        return triangles;
    };

    std::printf("%s: %.1f MB, %zu records, median of %d runs\n", argv[1], mb, ids.size(), runs);
    std::printf("%-8s %10s %10s\n", "stage", "seconds", "MB/s");
    for (auto& [name, fn] : std::vector<std::pair<const char*, std::function<std::size_t()>>>{
             {"scan", scan}, {"index", index}, {"decode", decode}, {"open", open}, {"mesh", mesh}}) {
        double s = median_seconds(runs, fn, sink);
        std::printf("%-8s %10.4f %10.0f\n", name, s, mb / s);
    }
    // Zero when nothing mapped was asked for, which the rate below must not divide by; 30 hits and
    // 10 misses print 75.0%.
    uint64_t lookups = stats.hits + stats.misses;
    std::printf("mapped representations: %llu from the cache, %llu built (hit rate %.1f%%)\n",
                static_cast<unsigned long long>(stats.hits), static_cast<unsigned long long>(stats.misses),
                lookups ? 100.0 * static_cast<double>(stats.hits) / static_cast<double>(lookups) : 0.0);
    return sink == 0 ? 1 : 0;
}
