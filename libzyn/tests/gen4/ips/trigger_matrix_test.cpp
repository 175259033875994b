// The OR matrix event source: public inputs to the event core's control and
// select registers and back.
#include "TriggerControlFixture.h"

using namespace zyntest;

namespace {

constexpr uint32_t kAllFeatures = 0xFFFFF;

// Opens the IP with a chosen number of external matrix inputs. That number matters beyond the
// range check, because the software event's select code equals it. Parameter calls return 80 on
// success.
class Gen4MatrixTest : public Gen4TriggerControlTest {
protected:
  // Opens firmware with the features and n external matrix inputs.
  void OpenMatrix(uint32_t features, unsigned n) {
    Gen4TriggerControlRow row;
    row.features = features;
    Place(row);
    // The input count goes in the second byte, above 8 parallel samples, and is in place before
    // the driver opens.
    board().Poke(Event(0x04), (n << 8) | 8);
    Open(row);
    // A failed ASSERT leaves this helper but not the test that called it, so the test body would
    // carry on.
    ASSERT_EQ(m_tc->InitializeParameters(m_p), 80);
  }
  // No GPIOB port for 0 pins.
  void SetGpioBPins(size_t pins) {
    // The tests call this after Fresh and before OpenMatrix, so the port layout is settled before
    // the IP is opened.
    m_layout.ports.clear();
    if (pins == 0)
      return;
    Gen4_PortLayout::Port port{};
    port.port = ZYN_PORT_GPIOB;
    port.pins.resize(pins);
    m_layout.ports = {port};
  }
  static uint32_t Event(unsigned offset) { return At(kBase, 1, offset); }
  // One bit per internal input: the low byte holds rising edges and the next byte falling edges.
  // 0x8080 is input 7 on both.
  uint32_t Control() { return board().Peek(Event(0x1C)); }
  // Four bits per internal input hold its source code, so code 3 on input 7 is 0x30000000.
  uint32_t Select() { return board().Peek(Event(0x20)); }

  ZYNEventSourceMatrixParameters m_p;
};

} // namespace

TEST_F(Gen4MatrixTest, InputsMapToInternalInputsAndReadBack) {
  using In = ZYNEventSourceMatrixParametersInput;
  const In unused = {ZYN_EVENT_SOURCE_INVALID, ZYN_EDGE_RISING};
  struct Case {
    const char* what;
    unsigned n;
    std::vector<In> inputs;
    uint32_t control, select;
    std::vector<In> read_back;
  };
  // TRIG has separate codes for rising, 4, and falling, 5, so both edges occupy two internal
  // inputs and push later ones up. In the second row the software event lands on input 2 with code
  // 6, the external input count. That gives select 0x654 and control 0x205: inputs 0 and 2 rising,
  // input 1 falling.
  const Case cases[] = {
      {"gap keeps its internal input",
       6,
       {{ZYN_EVENT_SOURCE_GPIOA0, ZYN_EDGE_RISING}, unused, {ZYN_EVENT_SOURCE_SYNC, ZYN_EDGE_FALLING}},
       0x401,
       0x200,
       {{ZYN_EVENT_SOURCE_GPIOA0, ZYN_EDGE_RISING}, unused, {ZYN_EVENT_SOURCE_SYNC, ZYN_EDGE_FALLING}}},
      {"TRIG on both edges takes two internal inputs",
       6,
       {{ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_BOTH}, {ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING}},
       0x205,
       0x654,
       {{ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_RISING},
        {ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_FALLING},
        {ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING}}},
      {"last input on both edges",
       8,
       {unused, unused, unused, unused, unused, unused, unused, {ZYN_EVENT_SOURCE_PXIE_STARB, ZYN_EDGE_BOTH}},
       0x8080,
       0x30000000,
       {unused, unused, unused, unused, unused, unused, unused, {ZYN_EVENT_SOURCE_PXIE_STARB, ZYN_EDGE_BOTH}}},
      {"two external inputs: the software event takes code 2, not SYNC's",
       2,
       {{ZYN_EVENT_SOURCE_GPIOA0, ZYN_EDGE_RISING}, {ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_FALLING}},
       0x201,
       0x20,
       {{ZYN_EVENT_SOURCE_GPIOA0, ZYN_EDGE_RISING}, {ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_FALLING}}},
      {"GPIOB0 beside a four-pin port, TRIG falling",
       6,
       {{ZYN_EVENT_SOURCE_GPIOB0, ZYN_EDGE_BOTH}, {ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_FALLING}},
       0x0301,
       0x51,
       {{ZYN_EVENT_SOURCE_GPIOB0, ZYN_EDGE_BOTH}, {ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_FALLING}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    SetGpioBPins(4);
    OpenMatrix(kAllFeatures, c.n);
    // All edge bits start set, so a set that failed to clear the unused inputs would leave them
    // active and miss the expected control word.
    board().Poke(Event(0x1C), 0xFFFF);
    for (size_t i = 0; i < c.inputs.size(); ++i)
      m_p.input[i] = c.inputs[i];
    ASSERT_EQ(m_tc->SetParameters(m_p), 80);
    EXPECT_EQ(Control(), c.control);
    EXPECT_EQ(Select(), c.select);

    ZYNEventSourceMatrixParameters back;
    ASSERT_EQ(m_tc->GetParameters(back), 80);
    for (size_t i = 0; i < 8; ++i) {
      // TRIG on both edges comes back as two entries, so the read-back is compared with its own
      // list and not with the inputs. Positions past the list must read as unused.
      const In want = i < c.read_back.size() ? c.read_back[i] : unused;
      EXPECT_EQ(back.input[i].source, want.source) << i;
      EXPECT_EQ(back.input[i].edge, want.edge) << i;
    }
    // What was read back programs the same state.
    ASSERT_EQ(m_tc->SetParameters(back), 80);
    EXPECT_EQ(Control(), c.control);
    EXPECT_EQ(Select(), c.select);
  }
}

TEST_F(Gen4MatrixTest, ValidationErrorsWriteNothing) {
  struct Case {
    const char* what;
    uint32_t features;
    size_t gpiob_pins;
    unsigned n;
    int position;
    ZYNEventSourceMatrixParametersInput input;
    int rc;
    const char* logged;
  };
  const uint32_t no_sync = kAllFeatures & ~(1u << TC::SYNC_INPUT);
  // Position -1 leaves all inputs unused, which shows that a missing matrix is refused even with
  // nothing active. GPIOB0 needs a GPIOB port and is refused beside eight pins. With two external
  // inputs code 2 already means the software event, so SYNC, also 2, is refused; with five, the
  // same happens to TRIG falling.
  const Case cases[] = {
      {"no matrix in firmware",
       kAllFeatures & ~(1u << TC::MATRIX),
       4,
       6,
       -1,
       {},
       -8,
       "GetNofMatrixInputs(nof_inputs) failed with code -8"},
      {"source the matrix does not take",
       kAllFeatures,
       4,
       6,
       3,
       {ZYN_EVENT_SOURCE_PERIODIC, ZYN_EDGE_RISING},
       -1,
       "Unsupported event source 'ZYN_EVENT_SOURCE_PERIODIC' for matrix input 3."},
      {"source whose feature is absent",
       no_sync,
       4,
       6,
       0,
       {ZYN_EVENT_SOURCE_SYNC, ZYN_EDGE_RISING},
       -1,
       "Unsupported event source 'ZYN_EVENT_SOURCE_SYNC' for matrix input 0."},
      {"GPIOB0 beside an eight-pin port",
       kAllFeatures,
       8,
       6,
       1,
       {ZYN_EVENT_SOURCE_GPIOB0, ZYN_EDGE_RISING},
       -1,
       "Unsupported event source 'ZYN_EVENT_SOURCE_GPIOB0' for matrix input 1."},
      {"GPIOB0 without a GPIOB port",
       kAllFeatures,
       0,
       6,
       1,
       {ZYN_EVENT_SOURCE_GPIOB0, ZYN_EDGE_RISING},
       -1,
       "Unsupported event source 'ZYN_EVENT_SOURCE_GPIOB0' for matrix input 1."},
      {"a code at the software event's with two external inputs",
       kAllFeatures,
       4,
       2,
       0,
       {ZYN_EVENT_SOURCE_SYNC, ZYN_EDGE_RISING},
       -1,
       "Unsupported event source 'ZYN_EVENT_SOURCE_SYNC' for matrix input 0."},
      {"TRIG falling takes code 5, the software event's with five external inputs",
       kAllFeatures,
       4,
       5,
       1,
       {ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_FALLING},
       -1,
       "Unsupported event source 'ZYN_EVENT_SOURCE_TRIG' for matrix input 1."},
      {"bad edge",
       kAllFeatures,
       4,
       6,
       2,
       {ZYN_EVENT_SOURCE_SYNC, ZYNEdge(7)},
       -1,
       "Invalid edge for matrix event source at index '2'."},
      {"input beyond the firmware's",
       kAllFeatures,
       4,
       2,
       2,
       {ZYN_EVENT_SOURCE_SYNC, ZYN_EDGE_RISING},
       -1,
       "Unsupported matrix input 2 is active. Supported range is [0, 1]. Set unused inputs to "
       "'ZYN_EVENT_SOURCE_INVALID'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    SetGpioBPins(c.gpiob_pins);
    OpenMatrix(c.features, c.n);
    if (c.position >= 0)
      m_p.input[c.position] = c.input;
    board().ClearWriteLog();
    EXPECT_EQ(m_tc->ValidateParameters(m_p), c.rc);
    // SetParameters gives the same code as validation for each row, and the empty write log shows
    // that it refuses before touching a register.
    EXPECT_EQ(m_tc->SetParameters(m_p), c.rc);
    EXPECT_TRUE(Logs(c.logged));
    EXPECT_TRUE(board().WriteLog().empty());
  }

  Fresh();
  OpenMatrix(kAllFeatures, 6);
  m_p.input[5] = {ZYN_EVENT_SOURCE_INVALID, ZYNEdge(7)};
  EXPECT_EQ(m_tc->ValidateParameters(m_p), 80) << "an unused input's edge is not checked";
  m_p.id = ZYN_PARAMETER_ID_EVENT_SOURCE_TRIG;
  EXPECT_EQ(m_tc->ValidateParameters(m_p), -9);
  EXPECT_TRUE(Logs("Unexpected id '11' in parameter set used as parameters for the or event source (internal "
                   "error)."));
  m_p.id = ZYN_PARAMETER_ID_EVENT_SOURCE_MATRIX;
  m_p.magic = 0x77;
  EXPECT_EQ(m_tc->ValidateParameters(m_p), -1);
  EXPECT_TRUE(Logs("Invalid magic bytes in or event source parameters '0x0000000000000077'."));
}

TEST_F(Gen4MatrixTest, EventCoreCheckCountsActiveInputsBeforeTheBadOne) {
  OpenMatrix(kAllFeatures, 6);
  m_p.input[1] = {ZYN_EVENT_SOURCE_SYNC, ZYN_EDGE_RISING};
  m_p.input[4] = {ZYN_EVENT_SOURCE_PERIODIC, ZYNEdge(3)};
  EXPECT_EQ(m_tc->EventCore().ValidateParameters(m_p), -1);
  // The bad edge is on input 4, but the message says 1: the index counts active inputs, and just
  // one, input 1, comes before it.
  EXPECT_TRUE(Logs("Invalid edge for matrix event source at index '1'."));
  m_p.input[4].edge = ZYN_EDGE_FALLING;
  // The periodic source is still there and passes, because source support is checked by the owning
  // IP.
  EXPECT_EQ(m_tc->EventCore().ValidateParameters(m_p), 80) << "sources are not its concern";
}

TEST_F(Gen4MatrixTest, InternalInputsBeyondTheRegistersAreRefused) {
  // Eight external inputs: TRIG on both edges pushes the eighth public input
  // to internal input 8, which no register holds.
  OpenMatrix(kAllFeatures, 8);
  m_p.input[0] = {ZYN_EVENT_SOURCE_TRIG, ZYN_EDGE_BOTH};
  // TRIG takes internal inputs 0 and 1, and the six unused inputs between keep 2 to 7. The
  // software event would therefore be number 8, and its code is also 8, the external input count.
  m_p.input[7] = {ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING};
  board().ClearWriteLog();
  EXPECT_EQ(m_tc->SetParameters(m_p), -1);
  EXPECT_TRUE(Logs("Unsupported matrix internal input index 8, source 8 (internal error)."));
  EXPECT_TRUE(board().WriteLog().empty());
}

TEST_F(Gen4MatrixTest, SoftwareCodeBeyondTheSelectFieldIsRefused) {
  OpenMatrix(kAllFeatures, 16);
  m_p.input[0] = {ZYN_EVENT_SOURCE_SOFTWARE, ZYN_EDGE_RISING};
  board().ClearWriteLog();
  EXPECT_EQ(m_tc->SetParameters(m_p), -1);
  // With 16 external inputs the software event's code is 16, one more than the four-bit select
  // field can hold.
  EXPECT_TRUE(Logs("Unsupported matrix internal input index 0, source 16 (internal error)."));
  EXPECT_TRUE(board().WriteLog().empty());
}

TEST_F(Gen4MatrixTest, InternalInputCountIsCappedAtEight) {
  OpenMatrix(kAllFeatures, 255);
  int n = 0;
  EXPECT_EQ(m_tc->GetNofMatrixInputs(n), 0);
  EXPECT_EQ(n, 255);
  EXPECT_EQ(m_tc->EventCore().GetNofMatrixEvents(n), 0);
  // The IP reports the firmware's raw count of 255, while the event core limits its answer to the
  // eight inputs its registers describe. Reading the inputs back depends on that limit to stay
  // inside the 32-bit select word.
  EXPECT_EQ(n, 8);
  board().Poke(Event(0x1C), 0xFFFF);
  board().Poke(Event(0x20), 0x22222222); // SYNC everywhere
  std::vector<Gen4_EventCore::MatrixInput> inputs;
  ASSERT_EQ(m_tc->EventCore().GetMatrixInput(inputs), 0);
  ASSERT_EQ(inputs.size(), 8u);
  EXPECT_EQ(inputs[7].source, 2);
  EXPECT_EQ(inputs[7].edge, ZYN_EDGE_BOTH);
  ZYNEventSourceMatrixParameters back;
  ASSERT_EQ(m_tc->GetParameters(back), 80);
  EXPECT_EQ(back.input[7].source, ZYN_EVENT_SOURCE_SYNC);
}

TEST_F(Gen4MatrixTest, ReadBackAndWriteFailures) {
  OpenMatrix(kAllFeatures, 6);
  // The edge bit makes input 0 active, so its code has to be translated. Code 9 lies beyond the
  // software event's 6 and matches no source.
  board().Poke(Event(0x1C), 0x1);
  board().Poke(Event(0x20), 0x9);
  ZYNEventSourceMatrixParameters back;
  EXPECT_EQ(m_tc->GetParameters(back), -1);
  EXPECT_TRUE(Logs("MatrixIndexToEvent(configuration.source_index, event_source) failed with code -1"));

  Fresh();
  OpenMatrix(kAllFeatures, 6);
  board().FailReads(Event(0x1C));
  EXPECT_NE(m_tc->GetParameters(back), 80);
  EXPECT_TRUE(Logs("ReadRegister(MATRIX_EVENT_CONTROL, control_reg.value) failed with code"));
  // The failure is logged at both levels, first by the register read in the event core and then by
  // the caller that passes it on.
  EXPECT_TRUE(Logs("m_event_core.GetMatrixInput(input_configuration) failed with code"));

  board().FailWrites(Event(0x20));
  m_p.input[0] = {ZYN_EVENT_SOURCE_SYNC, ZYN_EDGE_FALLING};
  EXPECT_NE(m_tc->SetParameters(m_p), 80);
  EXPECT_TRUE(Logs("WriteRegister(MATRIX_EVENT_SELECT, select_reg.value) failed with code"));
  // Control holds input 0's falling bit although select failed, so a failed set can leave the two
  // registers out of step. Reads of control are still failing at this point, so its value was
  // built without reading the old one.
  EXPECT_EQ(Control(), 0x100u) << "control is written before select";
}
