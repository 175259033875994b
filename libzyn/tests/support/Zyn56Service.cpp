/*
 * Gives a Gen7 board the service answers that ZYN5 and ZYN6 tests ask for. The ZYN5 handlers share
 * one service object and read its fields at call time, so a test can change the behaviour after
 * attaching. The ZYN6 handler answers from its own copy of the map.
 */
#include "Zyn56Service.h"

namespace zyntest {

namespace {
constexpr uint32_t kFanAddress = 0x1B;
}

std::shared_ptr<Zyn5Service> AttachZyn5Service(Gen7Board& board) {
  auto service = std::make_shared<Zyn5Service>();
  service->fan.Chip(0, kFanAddress);
  Zyn5Service* s = service.get();
  board.OnI2c(0, kFanAddress, [s](bool write, uint32_t count, uint32_t& data) {
    return (write ? s->fan.Write(0, kFanAddress, count, data) : s->fan.Read(0, kFanAddress, count, data, 0)) != 0;
  });
  auto polls = std::make_shared<unsigned>(0);
  SimBoard& b = board.board();
  // The board keeps the model alive as long as it answers for it.
  b.OnCommand(65, [service, polls](uint32_t, uint32_t, uint32_t, uint32_t&) {
    *polls = 0;
    return true;
  });
  // With monitoring_done_after = 2 the polls answer 0, 0, 1, until command 65 restarts the count.
  // While monitoring_never_done is set, polls are not counted.
  b.OnCommand(64, [s, polls](uint32_t, uint32_t, uint32_t, uint32_t& ret) {
    ret = !s->monitoring_never_done && (*polls)++ >= s->monitoring_done_after ? 1 : 0;
    return true;
  });
  b.OnCommand(770, [](uint32_t, uint32_t, uint32_t, uint32_t&) { return true; });
  b.OnCommand(772, [s](uint32_t monitor, uint32_t index, uint32_t, uint32_t& ret) {
    if (!s->sample)
      return false;
    ret = s->sample(monitor, index);
    return true;
  });
  return service;
}

void AnswerZyn6Temperatures(Gen7Board& board, std::map<uint32_t, uint32_t> degrees) {
  board.board().OnCommand(76, [degrees](uint32_t sensor, uint32_t, uint32_t, uint32_t& ret) {
    auto it = degrees.find(sensor);
    if (it == degrees.end())
      return false;
    ret = it->second;
    return true;
  });
}

} // namespace zyntest
