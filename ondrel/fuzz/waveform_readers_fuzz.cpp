// libFuzzer target: bytes as a waveform file, read by the ASCII, binary and
// TRC readers, and as the content of an HDF5 file (its header rows and its
// codes, in datasets of the library's own making) read by the HDF5 reader,
// each into a memory of its own. Whatever the bytes say, a result holds no
// more codes than the bytes could carry. The HDF5 library's own parsing of
// broken files is not what this target is for. A libFuzzer program under
// -DZYN_FUZZ=ON (clang); the test suite runs its seeds.
#include <data/CAsciiData.h>
#include <data/CBinaryData.h>
#include <data/CHDF5Data.h>
#include <data/CMemory.h>
#include <data/CShortResult.h>
#include <data/CTrcData.h>

#include <H5Cpp.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// Files of this process, rewritten for every input, removed at its end.
struct ScratchFile {
  QString m_Path;
  explicit ScratchFile(const char* extension) {
    QByteArray name = QDir::tempPath().toLocal8Bit() + "/ondrel_waveform_fuzz_XXXXXX" + extension;
    const int fd = mkstemps(name.data(), int(std::strlen(extension)));
    if (fd >= 0) {
      close(fd);
      m_Path = QFile::decodeName(name);
    }
  }
  ~ScratchFile() {
    if (!m_Path.isEmpty())
      QFile::remove(m_Path);
  }
};

template <class Format>
size_t CodesRead(Format& format, const QString& path) {
  CMemory memory(QStringLiteral("M1"));
  format.ReadData(path, &memory);
  auto* result = dynamic_cast<CShortResult*>(memory.Result(0));
  return result ? result->Samples().size() : 0;
}

// The first byte chooses the shape: bit 0 names the samples' dataset
// otherwise, bit 1 stores them as 32-bit integers, bits 2 to 5 give the
// header rows (0 for 11). The next rows x 32 bytes are the rows, the rest
// the codes. Returns the bytes the codes came from.
size_t MakeHdf5(const QString& path, const uint8_t* data, size_t size) {
  const uint8_t shape = size > 0 ? data[0] : 0;
  const size_t rows = (shape >> 2 & 15) ? size_t(shape >> 2 & 15) : 11;
  std::vector<WaveformFiles::HeaderEntry> table(rows);
  const size_t head = std::min(size > 0 ? size - 1 : 0, rows * 32);
  std::memset(table.data(), 0, rows * 32);
  if (head)
    std::memcpy(table.data(), data + 1, head);
  const uint8_t* rest = data + std::min(size, 1 + head);
  const size_t left = size - std::min(size, 1 + head);
  const bool wide = shape & 2;
  std::vector<int32_t> codes(left / (wide ? 4 : 2));
  for (size_t i = 0; i < codes.size(); ++i) {
    int16_t narrow;
    std::memcpy(wide ? static_cast<void*>(&codes[i]) : static_cast<void*>(&narrow), rest + i * (wide ? 4 : 2),
                wide ? 4 : 2);
    if (!wide)
      codes[i] = narrow;
  }
  H5::H5File file(path.toStdString(), H5F_ACC_TRUNC);
  H5::CompType entry(sizeof(WaveformFiles::HeaderEntry));
  entry.insertMember("strData", 0, H5::StrType(H5::PredType::C_S1, 17));
  entry.insertMember("dData", 24, H5::PredType::NATIVE_DOUBLE);
  const hsize_t n = rows;
  H5::DataSpace space(1, &n);
  file.createDataSet("Result", entry, space).write(table.data(), entry);
  const hsize_t count = codes.size();
  H5::DataSpace samples(1, &count);
  const std::string name = (shape & 1) ? std::string("other") : CHDF5Data::DatasetName(path).toStdString();
  H5::DataSet set = file.createDataSet(name, wide ? H5::PredType::STD_I32LE : H5::PredType::STD_I16LE, samples);
  if (count)
    set.write(codes.data(), H5::PredType::NATIVE_INT32);
  return left;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFile raw(".wfm");
  static const ScratchFile h5(".h5");
  if (raw.m_Path.isEmpty() || h5.m_Path.isEmpty())
    return 0;
  QFile file(raw.m_Path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return 0;
  file.write(reinterpret_cast<const char*>(data), qint64(size));
  file.close();
  static CAsciiData ascii;
  static CBinaryData binary;
  static CTrcData trc;
  static CHDF5Data hdf5;
  // A line carries a code in no fewer than two bytes ("0,0" after the
  // header line); a headerless binary file of nothing shows one code.
  if (CodesRead(ascii, raw.m_Path) > size / 2 || CodesRead(binary, raw.m_Path) > std::max<size_t>(1, size / 2) ||
      CodesRead(trc, raw.m_Path) > size / 2)
    __builtin_trap();
  size_t carried = 0;
  try {
    carried = MakeHdf5(h5.m_Path, data, size);
  } catch (const H5::Exception&) {
    return 0;
  }
  if (CodesRead(hdf5, h5.m_Path) > carried / 2)
    __builtin_trap();
  return 0;
}
