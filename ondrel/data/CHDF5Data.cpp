/*
 * Stores 16-bit codes in HDF5 files and loads them back. SaveData writes the header table and a
 * dataset named after the file; ReadData looks both up by the same names and checks the types and
 * sizes the file states before it sizes a result and fills it. SaveStream writes one file per call
 * with the codes alone. Library exceptions end in a log entry and the return value 1; 0 means
 * success. The writers hold the result's read lock while they work, ReadData the write lock while
 * it fills.
 */
#include "CHDF5Data.h"

#include "CShortResult.h"
#include "IResultContainer.h"
#include "shell/Flags.h"

#include <H5Cpp.h>

#include <QFile>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>

using namespace WaveformFiles;

namespace {

// The header entry as the file holds it: a 17-byte text at 0, a double at 24.
H5::CompType EntryType(const H5::DataType& number) {
  // Serves both sides of a transfer: IEEE_F64LE describes the file and NATIVE_DOUBLE the memory,
  // and the library converts between them. The offsets must match HeaderEntry, because the table
  // is read and written as raw memory.
  H5::CompType type(sizeof(HeaderEntry));
  type.insertMember("strData", 0, H5::StrType(H5::PredType::C_S1, 17));
  type.insertMember("dData", offsetof(HeaderEntry, m_Value), number);
  return type;
}

H5std_string Native(const QString& text) { return QFile::encodeName(text).toStdString(); }

// The first count elements of a one-dimensional dataset.
void ReadFirst(H5::DataSet& set, const H5::DataType& type, void* into, hsize_t count) {
  H5::DataSpace file = set.getSpace();
  const hsize_t start = 0;
  file.selectHyperslab(H5S_SELECT_SET, &count, &start);
  // Both selections must have the same number of elements; the caller sees to it that count
  // exceeds neither the dataset nor the room at into.
  H5::DataSpace memory(1, &count);
  set.read(into, type, memory, file);
}

hsize_t Elements(H5::DataSet& set) {
  H5::DataSpace space = set.getSpace();
  // Other ranks count as empty, so ReadData refuses a two-dimensional sample dataset when the
  // header asks for samples.
  return space.getSimpleExtentNdims() == 1 ? hsize_t(space.getSimpleExtentNpoints()) : 0;
}

// The file's own types bound what the library converts, so a file must say
// numbers of the usual sizes: a compound header of a text and a float, and
// integer samples.
bool PlainHeader(H5::DataSet& set) {
  if (set.getTypeClass() != H5T_COMPOUND)
    return false;
  H5::CompType type = set.getCompType();
  if (type.getSize() > 256)
    return false;
  for (int i = 0; i < type.getNmembers(); ++i) {
    const H5T_class_t kind = type.getMemberClass(unsigned(i));
    H5::DataType member = type.getMemberDataType(unsigned(i));
    if ((kind != H5T_FLOAT && kind != H5T_STRING && kind != H5T_INTEGER) || member.getSize() > 64)
      return false;
    if (kind == H5T_FLOAT && !(member == H5::PredType::IEEE_F64LE || member == H5::PredType::IEEE_F64BE ||
                               member == H5::PredType::IEEE_F32LE || member == H5::PredType::IEEE_F32BE))
      return false;
  }
  return true;
}

bool PlainCodes(H5::DataSet& set) { return set.getTypeClass() == H5T_INTEGER && set.getIntType().getSize() <= 8; }

void WriteCodes(H5::H5File& file, const H5std_string& name, const int16_t* codes, hsize_t count) {
  H5::DataSpace space(1, &count);
  H5::DataSet set = file.createDataSet(name, H5::PredType::STD_I16LE, space);
  if (count > 0)
    set.write(codes, H5::PredType::NATIVE_INT16);
}

} // namespace

CHDF5Data::CHDF5Data() : SBag(QStringLiteral("HDF5Data")) {
  SetFlag(BagFlag::kView, true);
  // The library's failures are answered here; it prints none of its own.
  static std::once_flag quiet;
  std::call_once(quiet, []() { H5::Exception::dontPrint(); });
}
CHDF5Data::~CHDF5Data() = default;

int CHDF5Data::OnPropertyNotify(ISProperty&, int) { return 0; }

QString CHDF5Data::DatasetName(const QString& path) {
  // The folder is cut off first, so a dot in it is not taken for the extension:
  // "/data/run.1/C1.a.h5" gives "C1.a".
  const QString file = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  const int dot = file.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? file : file.left(dot);
}

int CHDF5Data::SaveData(QString path, IResultContainer* container, bool, CView* frame, const QString& finalPath) {
  if (!container || !container->Result(0))
    return 1;
  auto failed = [&]() {
    LogEvent(LOG_ERROR, QStringLiteral("DataMgr"), QStringLiteral("SaveData HDF5"),
             QStringLiteral("Unable to write in ") + path);
    return 1;
  };
  CShortResult* r = ShortResultOf(container);
  if (!r)
    return failed();
  CReadLocker hold(&r->Lock());
  // A result without samples counts as success, and no file is made or truncated for it.
  if (r->Samples().empty())
    return 0;
  const int64_t codes = CodesHeld(*r);
  if (codes < 0)
    return failed();
  try {
    H5::H5File file(Native(path), H5F_ACC_TRUNC);
    FillHeader(m_Header, *r, frame);
    const hsize_t entries = kHeaderEntries;
    H5::DataSpace space(1, &entries);
    H5::DataSet header = file.createDataSet("Result", EntryType(H5::PredType::IEEE_F64LE), space);
    header.write(m_Header, EntryType(H5::PredType::NATIVE_DOUBLE));
    // ReadData derives the dataset name from the path it opens, so the name must come from the
    // path the file ends up with, not from a temporary one.
    WriteCodes(file, Native(DatasetName(finalPath.isEmpty() ? path : finalPath)), r->Samples().data(), hsize_t(codes));
    return 0;
  } catch (const H5::Exception&) {
    return failed();
  } catch (const std::exception&) {
    return failed();
  }
}

int CHDF5Data::SaveStream(QString base, CShortResult* r, bool filePerRecord, int64_t* perFile, int64_t*, int64_t) {
  if (!r)
    return 1;
  CReadLocker hold(&r->Lock());
  if (!filePerRecord || !perFile) {
    LogEvent(LOG_ERROR, QStringLiteral("DataMgr"), QStringLiteral("SaveStream HDF5"),
             QStringLiteral("Unable to open "));
    return 1;
  }
  const QString name = StreamName(base, *perFile, ".h5");
  auto failed = [&](const char* what) {
    LogEvent(LOG_ERROR, QStringLiteral("DataMgr"), QStringLiteral("SaveStream HDF5"), QLatin1String(what) + name);
    return 1;
  };
  // Checked before the file is opened, so refused codes neither leave a file nor use up a number.
  const int64_t codes = CodesHeld(*r);
  if (codes < 0)
    return failed("Unable to write in ");
  std::unique_ptr<H5::H5File> file;
  try {
    file = std::make_unique<H5::H5File>(Native(name), H5F_ACC_TRUNC);
  } catch (const H5::Exception&) {
    return failed("Unable to open ");
  }
  // Counted as soon as the file is open: a failed write still uses its number, while a failed open
  // keeps it for the next call.
  ++*perFile;
  try {
    if (codes > 0)
      WriteCodes(*file, "Record 1", r->Samples().data(), hsize_t(codes));
    // Closed inside the try, so that an error on closing is reported and not lost in the
    // destructor.
    file->close();
    return 0;
  } catch (const H5::Exception&) {
    return failed("Unable to write in ");
  } catch (const std::exception&) {
    return failed("Unable to write in ");
  }
}

int CHDF5Data::ReadData(QString path, CMemory* memory) {
  if (!memory)
    return 1;
  auto failed = [&]() {
    LogEvent(LOG_ERROR, QStringLiteral("DataMgr"), QStringLiteral("Read Data failed"), path);
    return 1;
  };
  try {
    H5::H5File file(Native(path), H5F_ACC_RDONLY);
    // The file's table may hold fewer than kHeaderEntries entries; the rest then stay zero instead
    // of keeping those of an earlier file.
    std::memset(m_Header, 0, sizeof(m_Header));
    H5::DataSet header = file.openDataSet("Result");
    if (!PlainHeader(header))
      return failed();
    ReadFirst(header, EntryType(H5::PredType::NATIVE_DOUBLE), m_Header,
              std::min<hsize_t>(Elements(header), kHeaderEntries));
    // A stored name may fill its field without a terminator, so the last byte is forced to zero
    // before the names are used as text.
    for (HeaderEntry& entry : m_Header)
      entry.m_Name[sizeof(entry.m_Name) - 1] = '\0';
    ResultHeader h;
    if (!HeaderFromTable(m_Header, h))
      return 1;
    CShortResult* result = NewShortResult(memory);
    if (!result)
      return 1;
    H5::DataSet samples = file.openDataSet(Native(DatasetName(path)));
    // A header may ask for more than the dataset holds, or holds stored:
    // refused before the result is sized for it.
    const hsize_t wanted = hsize_t(h.m_NumSamples) * hsize_t(std::max(1, h.m_NumRecords));
    // A code takes two bytes: 1000 samples in 4 records want 4000 elements and 8000 stored bytes.
    // A dataset of 4000 one-byte integers, or one compressed below 8000 bytes, is refused.
    if (!PlainCodes(samples) || wanted > Elements(samples) || wanted * 2 > samples.getStorageSize())
      return failed();
    CWriteLocker fill(&result->Lock());
    result->SetHeader(h);
    std::vector<int16_t>& codes = result->Samples();
    const hsize_t n = std::min<hsize_t>(codes.size(), wanted);
    if (n > 0)
      ReadFirst(samples, H5::PredType::NATIVE_INT16, codes.data(), n);
    result->SetChanged(true);
    return 0;
  } catch (const H5::Exception&) {
    return failed();
  } catch (const std::exception&) {
    return failed();
  }
}
