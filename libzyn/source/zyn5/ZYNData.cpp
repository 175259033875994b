/*
 * Parses recorded ZYN5 packet streams and disk stream headers without a device, working from a
 * saved device structure. InitPacketStream() takes that structure from memory or a file and passes
 * it to Accept(), which checks it and fills the values and the parser configuration. Both parse
 * methods refuse to run until this has succeeded. The packet parser keeps its progress in m_state
 * from one call to the next, and a new initialisation clears it. The exported C functions wrap an
 * object that the caller creates and must destroy, and they turn exceptions into a return of 0.
 */
#include "zyn5/ZYNData.h"

#include "ZYNApi.h"
#include "ZYNConstants.h"
#include "transfer/Gen3_Packets.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {
constexpr const char* kApiRevisionText = "2023.1";
// The parser's per-channel tables have this many entries, so Accept() refuses a structure that
// claims more.
constexpr uint32_t kMaxChannels = 8;
constexpr const char* kNotInitialized = "PacketStream must be initialized before parsing, use InitPacketStream().\n";

uint32_t U32(const uint8_t* s, size_t at) { return gen3_detail::LoadU32(s + at); }

// The whole file, or false when it cannot be read whole.
enum class FileError { None, Open, Size, Allocate, Read };
// Finds the size by seeking to the end and back, then demands exactly that many bytes. Running out
// of memory is caught here rather than passed on, so that the file still gets closed.
FileError ReadFile(const char* path, std::vector<uint8_t>& out) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr)
    return FileError::Open;
  FileError e = FileError::None;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) != 0 || (size = std::ftell(f)) < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    e = FileError::Size;
  } else {
    try {
      out.resize(size_t(size));
    } catch (const std::bad_alloc&) {
      e = FileError::Allocate;
    }
    if (e == FileError::None && std::fread(out.data(), 1, out.size(), f) != out.size())
      e = FileError::Read;
  }
  std::fclose(f);
  return e;
}
} // namespace

// Initialising with neither a structure nor a file just clears the state, so a new object exists
// but cannot parse yet.
ZYNData::ZYNData() : m_logger(0, 0, 0, nullptr, nullptr) { InitPacketStream(nullptr, nullptr); }

ZYNData::~ZYNData() {
  if (m_logger.IsLogOpen()) {
    m_logger.LogMessageNoLevel("-------------------------------\n");
    m_logger.LogMessageNoLevel("End of Log Session for ZYNData\n");
    m_logger.LogMessageNoLevel("-------------------------------\n");
    m_logger.CloseLog();
  }
}

int ZYNData::EnableErrorTrace(int level, const char* path, int append) {
  // The old log is closed first in all cases, so a level of 0 or less simply ends logging, and a
  // failed open leaves no log at all.
  m_logger.CloseLog();
  if (level <= 0)
    return 1;
  const unsigned int bits = unsigned(level);
  // Bit 0x800 is not part of the trace level; it is removed and handed over as a separate flag. A
  // level of 0x803 opens the log with level bits 0x3 and the flag set.
  if (path == nullptr || m_logger.OpenLog(path, bits & ~0x800u, unsigned(append), (bits & 0x800u) != 0) != 1)
    return 0;
  m_logger.LogMessageNoLevel("---------------------------------\n");
  m_logger.LogMessageNoLevel("Log and error trace from ZYNData\n");
  m_logger.LogMessageNoLevel("---------------------------------\n");
  return 1;
}

int ZYNData::GetDeviceStructPID(const void* structure, const char* path, uint32_t* pid) {
  if (pid == nullptr)
    return 0;
  // The path wins when both sources are given. The ID is the first 32-bit word of the structure;
  // it is returned without being compared with the product this class supports, and pid is not
  // written on failure.
  if (path != nullptr) {
    std::vector<uint8_t> bytes;
    if (ReadFile(path, bytes) != FileError::None || bytes.size() < sizeof(uint32_t))
      return 0;
    *pid = U32(bytes.data(), 0);
    return 1;
  }
  if (structure == nullptr)
    return 0;
  *pid = U32(static_cast<const uint8_t*>(structure), 0);
  return 1;
}

// Hands the condition back after logging a failure, so that checks can be chained and stop at the
// first that fails.
bool ZYNData::Check(bool ok, const char* what) {
  if (!ok)
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "The device structure is not valid: %s.\n", what);
  return ok;
}

int ZYNData::InitPacketStream(const void* structure, const char* path) {
  std::vector<uint8_t> file;
  const uint8_t* s = static_cast<const uint8_t*>(structure);
  // A structure in memory comes without a length, so the size tests in Accept() cannot catch a
  // short one; the caller must supply all the bytes its revision calls for.
  size_t size = std::numeric_limits<size_t>::max();
  if (path != nullptr) {
    // The file is read before any member is cleared, so when reading fails the earlier
    // initialisation stays in force.
    switch (ReadFile(path, file)) {
    case FileError::None:
      break;
    case FileError::Open:
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Couldn't open %s.\n", path);
      return 0;
    case FileError::Allocate:
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Couldn't allocate memory for device struct.\n");
      return 0;
    default:
      m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "Couldn't read from file.\n");
      return 0;
    }
    // The pointer refers to the local vector, which must live until Accept() has copied the values
    // out.
    s = file.data();
    size = file.size();
  }
  // Parser progress goes together with the configuration, because a packet left half parsed under
  // the old structure must not continue under the new one.
  m_state = {};
  m_values = {};
  m_configuration = {};
  m_initialized = false;
  if (s == nullptr)
    return 1;
  return Accept(s, size);
}

// Reads the fields at fixed byte offsets into m_values, checks them, and only then builds
// m_configuration. The size test must stay ahead of the first read.
int ZYNData::Accept(const uint8_t* s, size_t size) {
  if (size < kRevision0Bytes) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "The device structure is too short: %zu bytes, %zu needed.\n", size,
                        kRevision0Bytes);
    return 0;
  }
  Values& v = m_values;
  v.product_id = U32(s, 0);
  // A structure of another product is refused without a message in the log.
  if (v.product_id != kProductId)
    return 0;
  v.serial_number = U32(s, 4);
  v.revision = U32(s, 8);
  v.fpga_revision = U32(s, 12);
  v.api_revision = U32(s, 16);
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "Reading given device structure:\n");
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Product ID: 0x%08hx\n", static_cast<unsigned short>(v.product_id));
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Device serial: %d\n", int(v.serial_number));
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Device structure revision: %d\n", int(v.revision));
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "  FPGA revision: %d\n", int(v.fpga_revision));
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "  API revision: %d\n", int(v.api_revision));
  if (v.revision != kStructureRevision)
    m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, " Parsing old struct revision %d (API current is %d).\n", int(v.revision),
                        int(kStructureRevision));
  // A newer revision keeps only the identifying fields read so far. The call returns 1, yet
  // m_initialized stays false, so the parse methods still refuse to run.
  if (v.revision > 1) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR,
                        "The device structure revision (%d) of the current API (%s) doesn't match the given device "
                        "structure revision (%d).\nIt is not compatible with the supported revision set [0, 1].\nAPI "
                        "revision used to create the given device structure was %08x.",
                        int(kStructureRevision), kApiRevisionText, int(v.revision), v.api_revision);
    return 1;
  }
  // Revision 1 adds the 64-bit timestamp flag at offset 192 and therefore needs more bytes than
  // the first size test asked for.
  if (v.revision == 1 && size < kRevision1Bytes) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, "The device structure is too short: %zu bytes, %zu needed.\n", size,
                        kRevision1Bytes);
    return 0;
  }
  v.nof_channels = U32(s, 20);
  v.barrel_mask = U32(s, 24);
  v.chunk_size = U32(s, 28);
  v.nof_processing_channels = U32(s, 32);
  v.bytes_per_sample = U32(s, 36);
  for (int i = 0; i < 2; ++i)
    v.gp_vector[i] = U32(s, 40 + 4 * i);
  // Each table is eight 32-bit words, 32 bytes in all, which is why the starting offsets are 32
  // apart: skip[7] sits at 108, just before pretrigger[0] at 112.
  for (int i = 0; i < 8; ++i) {
    v.parallel[i] = U32(s, 48 + 4 * i);
    v.skip[i] = U32(s, 80 + 4 * i);
    v.pretrigger[i] = U32(s, 112 + 4 * i);
    v.holdoff[i] = U32(s, 144 + 4 * i);
  }
  v.timestamp_reference = gen3_detail::LoadU64(s + 176);
  // Copied as bytes, because the structure need not be aligned for this type.
  std::memcpy(&v.sample_rate, s + 184, sizeof v.sample_rate);
  // Revision 0 has no such flag, so timestamp calculation counts as enabled.
  v.timestamp_calculation = v.revision == 0 ? true : gen3_detail::LoadU64(s + 192) != 0;
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Number of channels: %d\n", int(v.nof_channels));
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Barrel shifter channel mask: %d\n", int(v.barrel_mask));
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Chunk size: %d\n", int(v.chunk_size));
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "  GP vector: [0x%08x, 0x%08x]\n", v.gp_vector[0], v.gp_vector[1]);
#define ZYN_EIGHT(a) int(a[0]), int(a[1]), int(a[2]), int(a[3]), int(a[4]), int(a[5]), int(a[6]), int(a[7])
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Nof parallel samples: [%d, %d, %d, %d, %d, %d, %d, %d]\n",
                      ZYN_EIGHT(v.parallel));
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Skip factor: [%d, %d, %d, %d, %d, %d, %d, %d]\n", ZYN_EIGHT(v.skip));
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Timestamp ref.: %lu\n",
                      static_cast<unsigned long>(v.timestamp_reference));
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Sample rate: %f\n", v.sample_rate);
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Pre-trig samples: [%d, %d, %d, %d, %d, %d, %d, %d]\n",
                      ZYN_EIGHT(v.pretrigger));
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Trigger hold-off samples: [%d, %d, %d, %d, %d, %d, %d, %d]\n",
                      ZYN_EIGHT(v.holdoff));
#undef ZYN_EIGHT
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Bytes per sample: %d\n", int(v.bytes_per_sample));
  m_logger.LogMessage(ZYN_TRACE_LEVEL_INFO, "  Number of proc. channels: %d\n", int(v.nof_processing_channels));

  // The parser's tables hold eight channels, and the sample rate divides.
  const bool rate_ok = std::isfinite(v.sample_rate) && v.sample_rate > 0;
  // Converts the rate to a sample period in steps of 2.5e-11, rounded to the nearest whole step: a
  // rate of 1e9 gives 40. An unusable rate gives 0 here, so that nothing is divided by it.
  const double tps = rate_ok ? std::floor(1.0 / v.sample_rate / 2.5e-11 + 0.5) : 0;
  // The period must fit in 32 bits before it is cast below; a rate of 1 would give 4e10 and is
  // refused.
  if (!Check(v.nof_channels <= kMaxChannels && v.nof_processing_channels <= kMaxChannels, "more than 8 channels") ||
      !Check(rate_ok && tps < 4294967296.0, "sample rate")) {
    // The values were filled in before they were checked, so a refusal has to wipe them again.
    m_values = {};
    return 0;
  }
  ZYN5_PacketGen::OfflineConfiguration& k = m_configuration;
  k.nof_processing_channels = v.nof_processing_channels;
  k.chunk_size = v.chunk_size;
  k.serial_number = v.serial_number;
  k.barrel_mask = v.barrel_mask;
  k.gp_vector[0] = v.gp_vector[0];
  k.gp_vector[1] = v.gp_vector[1];
  for (int i = 0; i < 8; ++i) {
    // Skipping samples stretches the period: 40 steps with a skip factor of 4 become 160.
    k.period[i] = uint32_t(tps) * v.skip[i];
    k.pretrigger[i] = v.pretrigger[i];
    k.holdoff[i] = v.holdoff[i];
  }
  k.timestamp_reference = v.timestamp_reference;
  k.timestamp_calculation_enabled = v.timestamp_calculation;
  // Set last, so that the parse methods never see a configuration that is only partly filled.
  m_initialized = true;
  return 1;
}

int ZYNData::ParsePacketStream(const void* data, uint32_t length, void* const* data_buffers,
                               ZYNRecordHeader* const* header_buffers, uint32_t* samples_added, uint32_t* headers_added,
                               uint32_t* header_status, uint8_t channel_mask) {
  if (!m_initialized) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, kNotInitialized);
    return 0;
  }
  // m_state is passed in and kept, so successive calls must supply the stream in order.
  const int rc = ZYN5_PacketGen::ParsePacketDataStreamingInternal(data, length, data_buffers, header_buffers,
                                                                  samples_added, headers_added, header_status,
                                                                  channel_mask, m_state, m_configuration, &m_logger);
  // Scales the parser's counts by the sample size: 4096 with 2 bytes per sample becomes 2048. A
  // size of 0 leaves them unscaled, and the array needs an entry for each processing channel.
  if (m_values.bytes_per_sample != 0 && samples_added != nullptr)
    for (uint32_t c = 0; c < m_values.nof_processing_channels; ++c)
      samples_added[c] /= m_values.bytes_per_sample;
  return rc;
}

int ZYNData::ParseDiskStreamHeaders(const void* raw, uint32_t count, ZYNDiskStreamRecordHeader* out,
                                    uint32_t* converted, uint32_t channel) {
  if (!m_initialized) {
    m_logger.LogMessage(ZYN_TRACE_LEVEL_ERROR, kNotInitialized);
    return 0;
  }
  const Values& v = m_values;
  // Unlike packet parsing this uses no m_state, so nothing is carried from one call to the next.
  // It takes the skip factors and the sample rate themselves, not the periods worked out from
  // them.
  return ZYN5_PacketGen::ParseDiskStreamHeadersInternal(raw, count, out, converted, channel, v.serial_number,
                                                        v.parallel, v.barrel_mask, v.timestamp_reference, v.skip,
                                                        v.pretrigger, v.holdoff, v.sample_rate, &m_logger);
}

// ---- Exports: no exception leaves them.

#define ZYNDATA_GUARD(body) \
  try {                     \
    body                    \
  } catch (...) {           \
    return 0;               \
  }

ZYN_EXPORT int ZYNData_Create(ZYNData** data) {
  if (data == nullptr)
    return 0;
  // The guarded body is a single macro argument, so a comma outside parentheses would split it. If
  // construction throws, the caller's pointer is not assigned.
  ZYNDATA_GUARD({
    *data = new ZYNData();
    return 1;
  })
}

ZYN_EXPORT int ZYNData_Destroy(ZYNData* data) {
  if (data == nullptr)
    return 0;
  // The object goes away together with its log, which the destructor closes, so the handle must
  // not be used again.
  ZYNDATA_GUARD({
    delete data;
    return 1;
  })
}

ZYN_EXPORT int ZYNData_EnableErrorTrace(ZYNData* data, int level, const char* path, int append) {
  if (data == nullptr)
    return 0;
  ZYNDATA_GUARD({ return data->EnableErrorTrace(level, path, append); })
}

ZYN_EXPORT int ZYNData_InitPacketStream(ZYNData* data, const void* structure, const char* path) {
  if (data == nullptr)
    return 0;
  ZYNDATA_GUARD({ return data->InitPacketStream(structure, path); })
}

ZYN_EXPORT int ZYNData_GetDeviceStructPID(const void* structure, const char* path, uint32_t* pid){
    // Needs no object, so a caller can look at the product ID before creating one.
    ZYNDATA_GUARD({ return ZYNData::GetDeviceStructPID(structure, path, pid); })}

ZYN_EXPORT int ZYNData_ParsePacketStream(ZYNData* data, const void* stream, uint32_t length, void** data_buffers,
                                         ZYNRecordHeader** header_buffers, uint32_t* samples_added,
                                         uint32_t* headers_added, uint32_t* header_status, uint8_t channel_mask) {
  if (data == nullptr)
    return 0;
  ZYNDATA_GUARD({
    return data->ParsePacketStream(stream, length, data_buffers, header_buffers, samples_added, headers_added,
                                   header_status, channel_mask);
  })
}

ZYN_EXPORT int ZYNData_ParseDiskStreamHeaders(ZYNData* data, const void* raw, uint32_t count,
                                              ZYNDiskStreamRecordHeader* out, uint32_t* converted, uint32_t channel) {
  if (data == nullptr)
    return 0;
  ZYNDATA_GUARD({ return data->ParseDiskStreamHeaders(raw, count, out, converted, channel); })
}
