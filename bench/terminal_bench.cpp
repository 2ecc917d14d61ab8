// Terminal renderer cost: bytes sent and time for one full-page redraw, for
// a one-line scroll of a page of coloured text (the article pager's step),
// and for presenting an unchanged page (what an idle screen costs per frame).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/pc/terminal/terminal_renderer.h"

namespace {

constexpr host::Rgb kCga[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// Lines of text in changing colours, as the colour-code writer leaves them:
// words of 2-9 letters, each word's colour drawn from the 16 on a blue or
// black background, box characters at the line ends.
struct Line {
  std::vector<uint8_t> ch, attr;
};

std::vector<Line> make_article(int count) {
  std::vector<Line> lines;
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int n = 0; n < count; ++n) {
    Line l{std::vector<uint8_t>(80, ' '), std::vector<uint8_t>(80, 0x07)};
    uint8_t bg = (n % 7 == 0) ? 0x10 : 0x00;
    int col = 1;
    while (col < 78) {
      int len = 2 + int(next() % 8);
      uint8_t attr = uint8_t(bg | (1 + next() % 15));
      for (int k = 0; k < len && col < 78; ++k, ++col) {
        l.ch[size_t(col)] = uint8_t('a' + next() % 26);
        l.attr[size_t(col)] = attr;
      }
      if (col < 78) l.attr[size_t(col++)] = attr;
    }
    l.ch[0] = l.ch[79] = 0xBA;
    l.attr[0] = l.attr[79] = 0x1F;
    lines.push_back(std::move(l));
  }
  return lines;
}

void show_page(host::TextFrame& f, const std::vector<Line>& lines, size_t top) {
  for (int i = 0; i < 16; ++i) f.colours[size_t(i)] = kCga[i];
  for (int row = 0; row < 25; ++row) {
    const Line& l = lines[(top + size_t(row)) % lines.size()];
    for (int col = 0; col < 80; ++col) {
      f.cells[size_t(row * 80 + col) * 2] = l.ch[size_t(col)];
      f.cells[size_t(row * 80 + col) * 2 + 1] = l.attr[size_t(col)];
    }
  }
}

void report_bytes(benchmark::State& state, size_t bytes) {
  state.counters["bytes_per_frame"] =
      benchmark::Counter(double(bytes) / double(state.iterations()));
  state.SetBytesProcessed(int64_t(bytes));
}

void BM_FullRedraw(benchmark::State& state) {
  host::TerminalRenderer r(host::ColourDepth(state.range(0)));
  host::TextFrame f;
  show_page(f, make_article(25), 0);
  size_t bytes = 0;
  for (auto _ : state) {
    r.invalidate();
    std::string out = r.render(f);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report_bytes(state, bytes);
}
BENCHMARK(BM_FullRedraw)
    ->Arg(int(host::ColourDepth::kTrueColour))
    ->Arg(int(host::ColourDepth::k256));

void BM_ScrollOneLine(benchmark::State& state) {
  host::TerminalRenderer r(host::ColourDepth(state.range(0)));
  std::vector<Line> article = make_article(200);
  host::TextFrame f;
  show_page(f, article, 0);
  r.render(f);
  size_t top = 0, bytes = 0;
  for (auto _ : state) {
    show_page(f, article, ++top);
    std::string out = r.render(f);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report_bytes(state, bytes);
}
BENCHMARK(BM_ScrollOneLine)
    ->Arg(int(host::ColourDepth::kTrueColour))
    ->Arg(int(host::ColourDepth::k256));

void BM_UnchangedPage(benchmark::State& state) {
  host::TerminalRenderer r;
  host::TextFrame f;
  show_page(f, make_article(25), 0);
  r.render(f);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = r.render(f);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report_bytes(state, bytes);
}
BENCHMARK(BM_UnchangedPage);

}  // namespace

BENCHMARK_MAIN();
