// The rows of the constant, acquisition, transfer, readout, front-end,
// gain-and-offset and signal-processing sets: one line per set identifier.
#include "gen4/ZYNGen4.h"

namespace {

// S ties a row to one structure: the four member pointers must all take S, or the call does not
// compile. The row itself only sees void pointers and casts them back to S, so its caller must
// pass a buffer that holds an S. The lambdas keep a reference to the device, not a copy, so a row
// must not be called once that device is gone.
template <class S>
ParameterInterface::Row MakeRow(ZYNGen4& d, int (ZYNGen4::*initialize)(S&), int (ZYNGen4::*validate)(S const&),
                                int (ZYNGen4::*set)(S const&), int (ZYNGen4::*get)(S&)) {
  ParameterInterface::Row row;
  // The identifier is ignored here and in get, since the member pointer already fixes which set is
  // meant.
  row.initialize = [&d, initialize](ZYNParameterId, void* p) { return (d.*initialize)(*static_cast<S*>(p)); };
  row.validate = [&d, validate](void const* p) { return (d.*validate)(*static_cast<S const*>(p)); };
  row.set = [&d, set](void const* p) { return (d.*set)(*static_cast<S const*>(p)); };
  row.get = [&d, get](ZYNParameterId, void* p) { return (d.*get)(*static_cast<S*>(p)); };
  return row;
}

} // namespace

void ZYNGen4::InstallParameterSetRows(ParameterInterface& parameters) {
// Name is pasted onto each of the four verbs: DbsParameters gives InitializeDbsParameters,
// ValidateDbsParameters, SetDbsParameters and GetDbsParameters. A missing method or a wrong
// Structure stops the build, but a wrong id still compiles, so check that pairing by eye.
#define ZYN_GEN4_ROW(id, Structure, Name)                                                               \
  parameters.SetRow(id, MakeRow<Structure>(*this, &ZYNGen4::Initialize##Name, &ZYNGen4::Validate##Name, \
                                           &ZYNGen4::Set##Name, &ZYNGen4::Get##Name))
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_DATA_ACQUISITION, ZYNDataAcquisitionParameters, DataAcquisitionParameters);
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_DATA_TRANSFER, ZYNDataTransferParameters, DataTransferParameters);
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_DATA_READOUT, ZYNDataReadoutParameters, DataReadoutParameters);
  parameters.SetRow(ZYN_PARAMETER_ID_CONSTANT,
                    MakeRow<ZYNConstantParameters>(*this, &ZYNGen4::InitializeConstantParameters,
                                                   &ZYNGen4::ValidateConstantParameters,
                                                   &ZYNGen4::SetConstantParameters, &ZYNGen4::GetConstantParameters));
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_DIGITAL_GAINANDOFFSET, ZYNDigitalGainAndOffsetParameters,
               DigitalGainAndOffsetParameters);
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_ANALOG_FRONTEND, ZYNAnalogFrontendParameters, AnalogFrontendParameters);
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_DBS, ZYNDbsParameters, DbsParameters);
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_SAMPLE_SKIP, ZYNSampleSkipParameters, SampleSkipParameters);
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_TEST_PATTERN, ZYNTestPatternParameters, TestPatternParameters);
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_SIGNAL_PROCESSING, ZYNSignalProcessingParameters, SignalProcessingParameters);
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_FIR_FILTER, ZYNFirFilterParameters, FirFilterParameters);
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_QLEV, ZYNQlevParameters, QlevParameters);
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_MVR, ZYNMvrParameters, MvrParameters);
  // The suffix Internal is part of the pasted name, so this row has its own structure and its own
  // four methods, apart from the other digital gain and offset row.
  ZYN_GEN4_ROW(ZYN_PARAMETER_ID_INTERNAL_DIGITAL_GAINANDOFFSET, ZYNDigitalGainAndOffsetParametersInternal,
               DigitalGainAndOffsetParametersInternal);
#undef ZYN_GEN4_ROW
}
