// The Gen5 models as the fuzz targets drive them: without a board, with the
// geometry of a data format set directly, the model picked by a byte.
#pragma once

#include "FuzzInput.h"
#include "gen5/ZYN318.h"
#include "gen5/ZYN509.h"
#include "gen5/ZYN517.h"

namespace zynfuzz {

template <class Model>
class Gen5Model : public Model {
public:
  Gen5Model() : Model(nullptr) {}
  // The geometry a data format gives with `cycles` cycles a page.
  void Format(unsigned format, unsigned cycles) {
    const unsigned adc = this->GetZYNType() == 509 || this->GetZYNType() == 326 ? 14 : 12;
    const unsigned bits[] = {2 * adc, 32, 32, 32}, w[] = {adc, adc, 16, 32};
    this->m_bits_per_word = bits[format];
    this->m_sample_width = w[format];
    this->m_samples_per_word = format == 3 ? 1 : 2;
    this->m_words_per_cycle = this->GetNofChannels() == 1 ? 2 : 1;
    this->m_cycles_per_page = cycles;
    this->m_words_per_page = cycles * this->m_words_per_cycle;
    this->m_dram_words_per_page = cycles * bits[format] / 64;
  }
};

template <class Model>
struct ModelTag {
  using type = Model;
};

// Calls run(ModelTag<model>{}) for the model the next byte picks.
template <class F>
void WithGen5Model(FuzzInput& in, F run) {
  switch (in.Byte() % 3) {
  case 0:
    run(ModelTag<ZYN318>{});
    break;
  case 1:
    run(ModelTag<ZYN517>{});
    break;
  default:
    run(ModelTag<ZYN509>{});
  }
}

} // namespace zynfuzz
