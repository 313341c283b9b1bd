/*
 * Loads a ".pmv" file into the owner's tables and keeps it open for the decoder. Open reads the
 * header, then tables 1 to 11, then the flame front; it makes the decoder only when header and
 * tables were accepted, since the decoder is given the cell count of the loaded cell table.
 * FHeader is the shared state: ReadTables and ReadFireFront take their offsets, lengths and counts
 * from it. A refusal or a caught exception ends in Close.
 */
#include "models/field/video/kv_polvideostream.h"

#include <QFile>

#include "models/field/video/kv_polvideocodec.h"
#include "models/field/video/kv_polvideoexception.h"
#include "models/field/video/kv_polvideofile.h"
#include "models/field/video/kv_polvidstream.h"

TkvPolVideoStream::TkvPolVideoStream(TkvPolVideoFile* owner) : FOwner(owner) {}

TkvPolVideoStream::~TkvPolVideoStream() { Close(); }

bool TkvPolVideoStream::IsOpen() const { return FFile && FFile->isOpen(); }

// The decoder was given the adapter's pointer and the adapter the file's, so they go in the
// reverse of the order in which Open made them. The owner's tables are not touched.
void TkvPolVideoStream::Close() {
  FDecoder.reset();
  FAdapter.reset();
  FFile.reset();
}

void TkvPolVideoStream::ReadAt(int64_t offset, char* buffer, int64_t count) {
  if (FAdapter->Seek(offset, TkvPolVidStream::soBeginning) != offset || FAdapter->Read(buffer, count) != count)
    throw PolVideoException(QStringLiteral("Не удалось прочитать данные"));
}

// FHeader is zeroed first and takes the header read only after the checks pass. After a refusal
// its descriptors therefore have count 0, and ReadFireFront, which Open still calls, finds nothing
// to load.
bool TkvPolVideoStream::ReadHeader() {
  FHeader = TkvPolVidFileHeader{};
  TkvPolVidFileHeader header{};
  if (FAdapter->Seek(0, TkvPolVidStream::soBeginning) != 0 || FAdapter->Read(&header, sizeof(header)) != sizeof(header))
    return false;
  if (header.magic != kvpolvid::kMagic || header.version != kvpolvid::kVersion ||
      header.header_size != kvpolvid::kHeaderSize)
    return false;
  FHeader = header;
  return true;
}

namespace {

// count × item size in 64 bits and the data inside the file, before anything is sized
bool DescriptorFits(const TkvPolVidTableDesc& desc, int itemSize, int64_t fileSize) {
  if (desc.count < 0 || desc.length != int64_t(desc.count) * itemSize) return false;
  if (desc.length == 0) return true;
  // Subtracting from the file size avoids overflow in offset + length: in a file of 1000 bytes,
  // offset 900 leaves 100, so a length of 200 is refused.
  return desc.offset >= 0 && desc.offset <= fileSize && desc.length <= fileSize - desc.offset;
}

}  // namespace

bool TkvPolVideoStream::ReadTables() {
  const int64_t fileSize = FAdapter->GetSize();
  // Table 12 is left to ReadFireFront: its records vary in length, so count × item size cannot
  // check it.
  for (int id = kvpolvid::tidCells; id <= kvpolvid::tidFireCells; ++id) {
    TkvPolVideoTable* table = FOwner->TableById(id);
    table->Clear();
    const TkvPolVidTableDesc& desc = FHeader.tables[id - 1];
    if (!DescriptorFits(desc, table->ItemSize(), fileSize)) return false;
    if (desc.length == 0) continue;
    table->SetCount(desc.count);
    ReadAt(desc.offset, table->GetData(), desc.length);
  }
  // frames past the end (a cut file) make the file unusable, so that it is rebuilt
  const TkvPolFrameBlockTable& blocks = FOwner->GetFrameBlockTable();
  for (int i = 0; i < blocks.GetCount(); ++i) {
    const TkvPolFrameBlock& b = blocks.Items()[i];
    if (b.length < 0 || b.offset < 0 || b.offset > fileSize || b.length > fileSize - b.offset) {
      FOwner->GetFrameBlockTable().Clear();
      return false;
    }
  }
  return true;
}

void TkvPolVideoStream::ReadFireFront() {
  TkvPolVidFireFrontTable& table = FOwner->GetFireFrontTable();
  table.Clear();
  const TkvPolVidTableDesc& desc = FHeader.tables[kvpolvid::tidFireFront - 1];
  if (desc.count == 0) return;
  const int64_t fileSize = FAdapter->GetSize();
  // a table that cannot be what it says only drops the flame front
  if (desc.count < 0 || desc.length < TkvPolVidFireFrontTable::kRecordHeadSize || desc.offset < 0 ||
      desc.offset > fileSize || desc.length > fileSize - desc.offset)
    return;
  std::vector<char> data;
  try {
    data.resize(size_t(desc.length));
  } catch (const std::bad_alloc&) {
    throw PolVideoException(QStringLiteral("Недостаточно памяти"));
  }
  ReadAt(desc.offset, data.data(), desc.length);
  // count is only an upper limit for Assign, which leaves the table empty on a malformed record.
  // The result is ignored because a video opens without a flame front too.
  table.Assign(std::move(data), desc.count);
}

bool TkvPolVideoStream::Open() {
  if (IsOpen()) throw PolVideoException(QStringLiteral("Объект уже активен"));
  if (!FOwner) throw PolVideoException(QStringLiteral("Поток видео не связан с владельцем"));
  const QString name = FOwner->GetFileName();
  if (name.isEmpty()) throw PolVideoException(QStringLiteral("Не указано имя файла"));
  FFile = std::make_unique<QFile>(name);
  if (!FFile->open(QIODevice::ReadOnly)) {
    const QString reason = FFile->errorString();
    FFile.reset();
    throw PolVideoException(QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(name, reason));
  }
  FAdapter = std::make_unique<TkvPolVidStreamAdapter>(FFile.get());

  bool tables = false;
  bool raised = false;
  QString caught;
  try {
    tables = ReadHeader() && ReadTables();
  } catch (const std::exception& e) {
    raised = true;
    caught = QString::fromUtf8(e.what());
  }
  if (tables) {
    FDecoder = std::make_unique<TkvPolVideoCodec>(FAdapter.get());
    FDecoder->SetCellCount(FOwner->GetCellTable().GetCount());
  }
  try {
    ReadFireFront();
  } catch (const std::exception& e) {
    // The first exception's text wins, so a later flame-front error does not hide why the tables
    // failed.
    if (!raised) caught = QString::fromUtf8(e.what());
    raised = true;
  }
  if (!tables || raised) {
    Close();
    if (raised) throw PolVideoException(caught);
    return false;
  }
  return true;
}
