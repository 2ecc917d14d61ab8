// OPL2 synthesis speed on the fixed nine-channel workload in bench/data (60 s of music).
//
//   opl2_bench [benchmark flags]   Google Benchmark: samples per second
//   opl2_bench --render-once       renders the workload once (for callgrind,
//                                  see opl2_callgrind.sh)

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/opl2.h"

namespace {

struct Write {
  uint64_t sample;
  uint8_t reg, value;
};

struct Workload {
  uint64_t samples = 0;
  std::vector<Write> writes;
};

// The workload kept in bench/data; VELMAR_SHARED_DIR=DIR reads DIR/opl2/
// instead, to time another copy of it.
std::string workload_path() {
  if (const char* env = std::getenv("VELMAR_SHARED_DIR")) {
    return std::string(env) + "/opl2/workload-9ch-60s.txt";
  }
  return std::string(VELMAR_BENCH_DATA_DIR) + "/workload-9ch-60s.txt";
}

// Lines "SAMPLE REG VALUE" (decimal, hex, hex); "# samples N" gives the length.
bool load(const std::string& path, Workload& w) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("# samples ", 0) == 0) w.samples = std::stoull(line.substr(10));
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    uint64_t sample;
    unsigned reg, value;
    if (!(fields >> std::dec >> sample >> std::hex >> reg >> value)) return false;
    w.writes.push_back({sample, static_cast<uint8_t>(reg), static_cast<uint8_t>(value)});
  }
  return w.samples > 0;
}

const Workload& workload() {
  static Workload w = [] {
    Workload loaded;
    if (!load(workload_path(), loaded)) {
      std::fprintf(stderr, "opl2_bench: cannot read the workload %s\n", workload_path().c_str());
      std::exit(2);
    }
    return loaded;
  }();
  return w;
}

// Renders the whole workload in blocks, applying each write before its sample.
__attribute__((noinline)) int64_t run_workload(pc::Opl2& chip, const Workload& w) {
  std::vector<int16_t> buffer(1024);
  int64_t checksum = 0;
  uint64_t pos = 0;
  size_t next = 0;
  while (pos < w.samples) {
    while (next < w.writes.size() && w.writes[next].sample <= pos) {
      chip.write_register(w.writes[next].reg, w.writes[next].value);
      ++next;
    }
    uint64_t until = next < w.writes.size() ? w.writes[next].sample : w.samples;
    uint64_t n = std::min<uint64_t>({until - pos, buffer.size(), w.samples - pos});
    chip.render(std::span(buffer.data(), n));
    checksum += buffer[n - 1];
    pos += n;
  }
  return checksum;
}

void BM_Workload9Channels(benchmark::State& state) {
  const Workload& w = workload();
  for (auto _ : state) {
    pc::Opl2 chip;
    benchmark::DoNotOptimize(run_workload(chip, w));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w.samples));
  state.counters["samples/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * w.samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Workload9Channels)->Unit(benchmark::kMillisecond);

// The same length with every channel keyed off: the cost of an idle chip.
void BM_SilentChip(benchmark::State& state) {
  const Workload& w = workload();
  std::vector<int16_t> buffer(1024);
  for (auto _ : state) {
    pc::Opl2 chip;
    for (uint64_t pos = 0; pos < w.samples; pos += buffer.size()) {
      chip.render(std::span(buffer.data(), std::min<uint64_t>(buffer.size(), w.samples - pos)));
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["samples/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * w.samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SilentChip)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--render-once") == 0) {
    pc::Opl2 chip;
    int64_t checksum = run_workload(chip, workload());
    std::printf("samples %llu checksum %lld\n", static_cast<unsigned long long>(workload().samples),
                static_cast<long long>(checksum));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
