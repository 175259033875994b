// The JSON form of the status sets (written only).
#include "json/ZYNStatusJsonStructAdapter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using zyn::json::ZYNStatusJsonStructAdapter;

struct TreeDeleter {
  void operator()(cJSON* p) const { cJSON_Delete(p); }
};
using Tree = std::unique_ptr<cJSON, TreeDeleter>;

std::string Print(const cJSON* tree) {
  char* text = zyn::json::PrintJson(tree, false);
  std::string result = text != nullptr ? text : "<null>";
  cJSON_free(text);
  return result;
}

std::string Generate(ZYNStatusId id, const void* status) {
  ZYNStatusJsonStructAdapter a;
  Tree tree(a.Generate(id, status));
  return Print(tree.get());
}

TEST(StatusText, EverySetInTheOrderOfItsMembers) {
  ZYNOverflowStatus overflow{1, 0};
  ZYNDramStatus dram{uint64_t{1} << 40, 18446744073709551615ull};
  ZYNAcquisitionStatus acquisition{{1, 2, 3, 4, 5, 6, 7, -8}};
  ZYNClockSystemStatus clock{1, 0, -1, -1, 10000000.0};
  ZYNTimestampSynchronizationStatus timestamp{4294967295u, 0};
  ZYNDaisyChainStatus daisy{0, 1};
  EXPECT_EQ(Generate(ZYN_STATUS_ID_OVERFLOW, &overflow), R"({"overflow":1})");
  EXPECT_EQ(Generate(ZYN_STATUS_ID_DRAM, &dram), R"({"fill":"1099511627776","fill_max":"18446744073709551615"})");
  EXPECT_EQ(Generate(ZYN_STATUS_ID_ACQUISITION, &acquisition),
            R"({"acquired_records":["1","2","3","4","5","6","7","-8"]})");
  EXPECT_EQ(Generate(ZYN_STATUS_ID_CLOCK_SYSTEM, &clock),
            R"({"pll1_lock_detect":1,"pll2_lock_detect":0,"pll1_lock_lost_alarm":-1,"pll2_lock_lost_alarm":-1,)"
            R"("reference_source_frequency_estimate":10000000})");
  EXPECT_EQ(Generate(ZYN_STATUS_ID_TIMESTAMP_SYNCHRONIZATION, &timestamp), R"({"counter":4294967295})");
  EXPECT_EQ(Generate(ZYN_STATUS_ID_DAISY_CHAIN, &daisy), R"({"setup_time_warning":0,"rearm_error":1})");
}

TEST(StatusText, TemperatureSensorsUpToTheirCountAndNeverPastSixteen) {
  ZYNTemperatureStatus temperature;
  std::memset(&temperature, 0, sizeof(temperature));
  EXPECT_EQ(Generate(ZYN_STATUS_ID_TEMPERATURE, &temperature), R"({"nof_sensors":0,"sensor":[]})");
  temperature.nof_sensors = 2;
  std::strcpy(temperature.sensor[0].label, "FPGA");
  temperature.sensor[0].value = 45.3f; // written as the single-precision value widened
  std::strcpy(temperature.sensor[1].label, "ADC");
  temperature.sensor[1].value = 40.0f;
  EXPECT_EQ(Generate(ZYN_STATUS_ID_TEMPERATURE, &temperature),
            R"({"nof_sensors":2,"sensor":[{"label":"FPGA","value":45.299999237060547},{"label":"ADC","value":40}]})");
  temperature.nof_sensors = 20;
  ZYNStatusJsonStructAdapter a;
  Tree many(a.Generate(ZYN_STATUS_ID_TEMPERATURE, &temperature));
  EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(many.get(), "sensor")), 16);
  temperature.nof_sensors = -3;
  Tree none(a.Generate(ZYN_STATUS_ID_TEMPERATURE, &temperature));
  EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(none.get(), "sensor")), 0);
}

TEST(StatusText, UnsupportedIdentifiersAndNullPointers) {
  ZYNStatusJsonStructAdapter a;
  ZYNOverflowStatus overflow{};
  EXPECT_EQ(a.Generate(static_cast<ZYNStatusId>(0), &overflow), nullptr);
  EXPECT_EQ(a.Generate(static_cast<ZYNStatusId>(8), &overflow), nullptr);
  EXPECT_EQ(a.Generate(ZYN_STATUS_ID_OVERFLOW, nullptr), nullptr);
  std::string errors;
  a.ErrorMessage(errors, 2);
  EXPECT_EQ(errors, "  Unsupported status id '0'.\n\n"
                    "  Unsupported status id '8'.\n\n"
                    "  Invalid pointer to status: NULL.\n");
}

} // namespace
