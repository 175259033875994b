// Write and parse of a whole ZYNParameters as parameter text, as the device
// operations do them, beside references measured on the same text in the
// same run: memcpy of it, and cJSON alone (print of the same tree, parse of
// the same text) without our descriptor tables. The argument is the device's number of channels, so
// the cost per number shows as the text grows. The summary at the end gives
// the write's time over cJSON's print and the parse's over cJSON's parse.
#include "InTurnRatio.h"
#include "ZYNConstants.h"
#include "json/ZYNParametersJsonStructAdapter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using zyn::json::ZYNParametersJsonStructAdapter;

ZYNConstantParameters Device(int channels) {
  ZYNConstantParameters c{};
  c.id = ZYN_PARAMETER_ID_CONSTANT;
  c.nof_channels = channels;
  c.nof_pattern_generators = 2;
  c.max_nof_pattern_generator_instructions = 16;
  c.nof_pulse_generators = 4;
  c.nof_matrix_inputs = 8;
  for (auto& ch : c.channel) {
    ch.base_sampling_rate = 2.5e9;
    ch.nof_adc_cores = 2;
    ch.nof_input_ranges = 1;
    ch.input_range[0] = 1000.0;
    ch.fir_filter.nof_coefficients = 10;
    ch.qlev.nof_equalizer_coefficients = 49;
    ch.qlev.nof_reflection_filter_coefficients = 9;
  }
  for (auto& port : c.port)
    port.nof_pins = 4;
  c.magic = zyn::kParameterMagic;
  return c;
}

// A whole configuration with non-trivial numbers in it.
std::unique_ptr<ZYNParameters> Configuration(int channels) {
  auto p = std::make_unique<ZYNParameters>();
  std::memset(p.get(), 0, sizeof(*p));
  p->id = ZYN_PARAMETER_ID_TOP;
  p->constant = Device(channels);
  for (int i = 0; i < 12; ++i)
    p->port[i].id = static_cast<ZYNParameterId>(i < 11 ? 20 + i : 37);
  p->event_source.port[0].id = ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG;
  p->event_source.port[1].id = ZYN_PARAMETER_ID_EVENT_SOURCE_SYNC;
  for (int ch = 0; ch < 8; ++ch) {
    p->acquisition.channel[ch].record_length = 1024 + ch;
    p->acquisition.channel[ch].nof_records = -1;
    for (int k = 0; k < 49; ++k)
      p->signal_processing.qlev.channel[ch].equalizer[k] = 1.0 / (k + 3);
    for (int k = 0; k < 10; ++k)
      p->signal_processing.fir_filter.channel[ch].coefficient[k] = 0.1 * k;
    for (int k = 0; k < 16; ++k)
      p->transfer.channel[ch].record_buffer_bus_address[k] = 0x100000000ull * (k + 1);
  }
  return p;
}

std::string WriteText(const ZYNParameters& p) {
  ZYNParametersJsonStructAdapter a;
  a.Init(p.constant);
  cJSON* tree = a.Generate(ZYN_PARAMETER_ID_TOP, &p);
  char* text = zyn::json::PrintJson(tree, false);
  std::string result = text;
  cJSON_free(text);
  cJSON_Delete(tree);
  return result;
}

// Our write of the whole configuration (its tree built from the
// descriptor tables, then printed) in turn with cJSON's print of the same
// tree parsed back from the text.
void BM_WriteVsCjsonPrint(benchmark::State& state) {
  auto p = Configuration(static_cast<int>(state.range(0)));
  const std::string text = WriteText(*p);
  cJSON* parsed = cJSON_ParseWithLength(text.data(), text.size());
  std::vector<char> buffer(1u << 20);
  benchsummary::TimeInTurn(
      state, 1,
      [&] {
        ZYNParametersJsonStructAdapter a;
        a.Init(p->constant);
        cJSON* tree = a.Generate(ZYN_PARAMETER_ID_TOP, p.get());
        benchmark::DoNotOptimize(a.ToJsonString(tree, buffer.data(), buffer.size(), false));
        cJSON_Delete(tree);
        benchmark::ClobberMemory();
      },
      [&] {
        char* printed = cJSON_PrintUnformatted(parsed);
        benchmark::DoNotOptimize(printed);
        cJSON_free(printed);
      });
  cJSON_Delete(parsed);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["text_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_WriteVsCjsonPrint)->Arg(1)->Arg(8)->ArgName("channels")->UseManualTime()->Repetitions(5);

// Our parse of the text into a ZYNParameters in turn with cJSON's parse of
// the same text into its tree.
void BM_ParseVsCjsonParse(benchmark::State& state) {
  auto p = Configuration(static_cast<int>(state.range(0)));
  const std::string text = WriteText(*p);
  auto into = Configuration(static_cast<int>(state.range(0)));
  bool failed = false;
  benchsummary::TimeInTurn(
      state, 1,
      [&] {
        ZYNParametersJsonStructAdapter a;
        a.Init(p->constant);
        zyn::json::JsonDocument document;
        a.ToJsonDocument(text.data(), text.size(), document);
        failed = failed || a.Parse(document.Root(), static_cast<void*>(into.get())) != 0;
      },
      [&] {
        cJSON* tree = cJSON_ParseWithLength(text.data(), text.size());
        benchmark::DoNotOptimize(tree);
        cJSON_Delete(tree);
      });
  if (failed)
    state.SkipWithError("parse failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["text_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseVsCjsonParse)->Arg(1)->Arg(8)->ArgName("channels")->UseManualTime()->Repetitions(5);

// The copy of the same text, for scale.
void BM_Reference_MemcpyText(benchmark::State& state) {
  const std::string text = WriteText(*Configuration(static_cast<int>(state.range(0))));
  std::vector<char> copy(text.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Reference_MemcpyText)->Arg(1)->Arg(8)->ArgName("channels");

} // namespace

int main(int argc, char** argv) {
  benchsummary::InTurnSummary summary("ours", "cJSON", false);
  return benchsummary::RunInTurn(argc, argv, summary);
}
