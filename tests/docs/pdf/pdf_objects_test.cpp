#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

#include <memory>

#include "docs/pdf/kv_pdfobjects.h"
#include "docs/pdf/kv_pdfstreams.h"
#include "docs/pdf/kv_pdfwriter.h"
#include "platform/sysutils.h"

namespace {

// A device that takes at most `room` bytes in all, then refuses.
class TFullDevice : public QIODevice {
public:
  explicit TFullDevice(qint64 room) : FRoom(room) { open(QIODevice::WriteOnly); }
  QByteArray Written;

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    const qint64 part = std::min(size, FRoom);
    if (part <= 0) return -1;
    Written.append(data, part);
    FRoom -= part;
    return part;
  }

private:
  qint64 FRoom;
};

// Counts the writes that reach the destination.
class TCountingBuffer : public QBuffer {
public:
  int Writes = 0;

protected:
  qint64 writeData(const char* data, qint64 size) override {
    ++Writes;
    return QBuffer::writeData(data, size);
  }
};

// A buffer that refuses every write while Refusing is set (a disk full for a while).
class TRefusingBuffer : public QBuffer {
public:
  bool Refusing = false;

protected:
  qint64 writeData(const char* data, qint64 size) override { return Refusing ? -1 : QBuffer::writeData(data, size); }
};

QByteArray WriteObject(TPDFObject& object) {
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  TPDFWriter writer(&out, "");
  out.buffer().clear();
  out.seek(0);
  writer.BeginObject(object.Number(), object.Generation());
  writer.WriteValue(object.Dictionary());
  if (object.Data()) writer.WriteStream(object.Data());
  writer.EndObject();
  return out.data();
}

void ExpectWriteError(const std::function<void()>& action) {
  try {
    action();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Ошибка записи данных PDF документа."));
  }
}

}  // namespace

TEST(PdfObjectsTest, NumbersFollowCreationOrderAndSurviveMoves) {
  TPDFObjects objects;
  TPDFObject* a = objects.Add();
  TPDFObject* b = objects.Add();
  TPDFObject* c = new TPDFObject(&objects);
  EXPECT_EQ(a->Number(), 1);
  EXPECT_EQ(b->Number(), 2);
  EXPECT_EQ(c->Number(), 3);
  EXPECT_EQ(c->Generation(), 0);
  EXPECT_EQ(c->GetReference().ToString(), "3 0 R");

  TPDFObjects other;
  TPDFObject* loose = new TPDFObject();
  loose->SetNumber(7);
  loose->SetCollection(&other);
  EXPECT_EQ(loose->Number(), 7);
  EXPECT_EQ(other.Add()->Number(), 8);

  // moved between documents: keeps its number; the next new one goes above the highest
  b->SetCollection(&other);
  EXPECT_EQ(b->Number(), 2);
  EXPECT_EQ(objects.Count(), 2);
  EXPECT_EQ(other.Add()->Number(), 9);
  EXPECT_EQ(objects.Add()->Number(), 4);
  // freeing an object takes it out of its collection
  delete a;
  EXPECT_EQ(objects.Count(), 2);
  EXPECT_EQ(objects.IndexOf(c), 0);
  objects.Clear();
  EXPECT_EQ(objects.Count(), 0);
  EXPECT_EQ(objects.Add()->Number(), 1);
}

TEST(PdfObjectsTest, DictionaryCopyTypeAndCheck) {
  PDFDictionary source;
  source.SetText("/Type", "/XObject");
  TPDFObjects objects;
  TPDFObject* object = objects.AddWithDictionary(source);
  source.SetText("/Type", "/Other");
  object->SetSubtype("/Image");
  EXPECT_EQ(object->Dictionary().ToString(), "<</Type /XObject /Subtype /Image>>");
  object->CheckObjects();
  TPDFObject loose;
  try {
    loose.CheckObjects();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Объект (TPDFObject) не принадлежит списку объектов."));
  }
  EXPECT_THROW(objects.Items(5), PDFExceptionInvalidIndex);
}

TEST(PdfObjectsTest, ObjectFramesAndData) {
  TPDFObjects objects;
  TPDFObject* empty = objects.Add();
  EXPECT_EQ(WriteObject(*empty), "1 0 obj\r\nendobj\r\n");

  TPDFObject* withEmptyData = objects.Add();
  QBuffer none;
  none.open(QIODevice::ReadOnly);
  withEmptyData->SetData(&none);
  EXPECT_TRUE(withEmptyData->UpdateLength());
  EXPECT_EQ(WriteObject(*withEmptyData), "2 0 obj\r\n<</Length 0>>\r\nstream\r\nendstream\r\nendobj\r\n");

  TPDFObject* text = objects.Add();
  text->WriteData("");
  EXPECT_EQ(text->Data(), nullptr);
  text->WriteData("0 0 m\r\n");
  text->WriteData("1 1 l");
  text->UpdateLength();
  // no line end is added between the data and "endstream"
  EXPECT_EQ(WriteObject(*text), "3 0 obj\r\n<</Length 12>>\r\nstream\r\n0 0 m\r\n1 1 lendstream\r\nendobj\r\n");
  text->FreeData(true);
  EXPECT_EQ(text->Dictionary().ToString(), "<<>>");
  text->Dictionary().SetInt("/Length", 5);
  text->UpdateLength();  // no data: no /Length
  EXPECT_EQ(text->Dictionary().Find("/Length"), nullptr);

  TPDFObject* file = objects.Add();
  QIODevice* data = file->CreateData(pdfDataTempFile);
  EXPECT_EQ(file->Disposition(), pdfDataTempFile);
  EXPECT_EQ(file->CreateData(pdfDataMemory), data);  // made once
  EXPECT_THROW(objects.Add()->CreateData(2), Exception);
}

TEST(PdfItemListTest, AnItemBelongsToOneListAtATime) {
  TPDFList first;
  TPDFList second;
  auto* a = new TPDFItem(&first);
  auto* b = new TPDFItem(&first);
  EXPECT_EQ(first.Count(), 2);
  second.Add(a);
  EXPECT_EQ(first.Count(), 1);
  EXPECT_EQ(second.Items(0), a);
  EXPECT_EQ(a->List(), &second);
  first.Remove(a);  // not its item: nothing
  EXPECT_EQ(second.Count(), 1);
  second.Remove(a);
  EXPECT_EQ(a->List(), nullptr);
  a->SetList(&first);
  EXPECT_EQ(first.Items(1), a);
  delete b;  // leaves its list
  EXPECT_EQ(first.Count(), 1);
  first.Clear();
  EXPECT_EQ(first.Count(), 0);
}

TEST(PdfWriterTest, HeaderFramesAndTrailerDictionary) {
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  TPDFWriter writer(&out, "");
  EXPECT_EQ(out.data(), QByteArray("%PDF-1.5\r\n\x25\xE2\xE3\xCF\xD3\r\n"));
  EXPECT_EQ(writer.GetPosition(), 17);
  out.buffer().clear();
  out.seek(0);
  writer.BeginDictionary();
  writer.WriteKeyValue("/Size", "5");
  writer.WriteKeyValue("/Info", "");
  writer.WriteKeyValue("", "ignored");
  writer.BeginDictionary();
  writer.EndDictionary();
  writer.EndDictionary();
  EXPECT_EQ(out.data(), "<<\r\n  /Size 5\r\n  /Info null\r\n  <<\r\n  >>\r\n>>\r\n");
  EXPECT_EQ(writer.Level(), 0);

  QBuffer other;
  other.open(QIODevice::WriteOnly);
  TPDFWriter versioned(&other, "1.4");
  EXPECT_TRUE(other.data().startsWith("%PDF-1.4\r\n"));
  try {
    TPDFWriter nowhere(nullptr, "");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Объекту требуется поток данных"));
  }
}

TEST(PdfWriterTest, ContentLineWriters) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  WriteNumberOperator(&out, "w", 0.5f);
  const float m[6] = {1, 0, 0, 1, 10, 20};
  WriteNumbersOperator(&out, m, 6, "cm");
  WriteColor(&out, 255, "RG");
  WriteColor(&out, 8421504, "rg");
  WriteColor(&out, static_cast<int32_t>(0xFF00FF00), "RG");  // top byte ignored
  WriteOperator(&out, "q", true);
  WriteOperator(&out, "Q", false);
  EXPECT_EQ(out.data(),
            "0.5 w\r\n1 0 0 1 10 20 cm\r\n1 0 0 RG\r\n0.502 0.502 0.502 rg\r\n0 1 0 RG\r\nq\r\nQ");
  const TPDFObject* list[] = {nullptr};
  EXPECT_EQ(MakeReferenceArray(list).ToString(), "[]");
}

// Colours repeat line after line, stroke and fill interleaved: each line still has its own
// colour and operator.
TEST(PdfWriterTest, RepeatedAndInterleavedColours) {
  const struct {
    int32_t color;
    const char* op;
    const char* line;
  } cases[] = {
      {255, "RG", "1 0 0 RG\r\n"},         {255, "rg", "1 0 0 rg\r\n"},
      {255, "RG", "1 0 0 RG\r\n"},         {0x00FF00, "rg", "0 1 0 rg\r\n"},
      {255, "rg", "1 0 0 rg\r\n"},         {static_cast<int32_t>(0x7F0000FF), "rg", "1 0 0 rg\r\n"},
      {0, "RG", "0 0 0 RG\r\n"},           {0, "rg", "0 0 0 rg\r\n"},
      {0x0000FF, "RG", "1 0 0 RG\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatColor(c.color, c.op), c.line) << c.line;
}

TEST(PdfWriterTest, ShortWritesRaise) {
  TFullDevice full(10);
  ExpectWriteError([&] { TPDFWriter writer(&full, ""); });
  EXPECT_EQ(full.Written, "%PDF-1.5\r\n");
  TFullDevice none(0);
  ExpectWriteError([&] { WriteColor(&none, 0, "rg"); });
}

TEST(PdfBufferedStreamTest, BuffersBelowTheBufferSizeAndWritesLargeBlocksThrough) {
  TCountingBuffer target;
  target.open(QIODevice::ReadWrite);
  TPDFBufferedStream stream(&target, false);
  EXPECT_EQ(stream.BufferSize(), 1048576);
  const QByteArray almost(1048575, 'a');
  stream.write(almost);
  EXPECT_EQ(target.Writes, 0);
  EXPECT_EQ(stream.BufferedCount(), 1048575);
  stream.write("b", 1);  // fills the buffer: one write of all of it
  EXPECT_EQ(target.Writes, 1);
  EXPECT_EQ(stream.BufferedCount(), 0);
  const QByteArray whole(1048576, 'c');
  stream.write("d", 1);
  stream.write(whole);  // flushes "d", then goes straight through
  EXPECT_EQ(target.Writes, 3);
  EXPECT_EQ(stream.BufferedCount(), 0);
  EXPECT_EQ(target.size(), 2 * 1048576 + 1);
  EXPECT_EQ(stream.pos(), 2 * 1048576 + 1);
}

TEST(PdfBufferedStreamTest, ReadSeekAndSizeSeeWhatWasWritten) {
  QBuffer target;
  target.open(QIODevice::ReadWrite);
  TPDFBufferedStream stream(&target, false, 16);
  stream.write("hello, ");
  EXPECT_EQ(target.size(), 0);
  EXPECT_EQ(stream.size(), 7);
  stream.write("world");
  ASSERT_TRUE(stream.seek(0));
  EXPECT_EQ(stream.readAll(), "hello, world");
  ASSERT_TRUE(stream.SetSize(5));
  EXPECT_EQ(target.data(), "hello");
  try {
    TPDFBufferedStream orphan(nullptr, false);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Unknown destination stream."));
  }
  TFullDevice full(3);
  TPDFBufferedStream failing(&full, false);
  failing.write("12345");
  ExpectWriteError([&] { failing.Flush(); });
}

// A recorded page's lines: appends of every size, across the blocks' ends, come out in
// order, in one write a block.
TEST(PdfByteChunksTest, KeepEveryAppendInOrderAcrossBlocks) {
  const qint64 sizes[] = {0, 1, 4095, 1, 4096, 8191, 3, 1048576, 1048577, 17, 5 * 1048576 + 3, 2};
  TPDFByteChunks chunks;
  QByteArray expected;
  char next = 'a';
  for (const qint64 size : sizes) {
    const QByteArray part(size, next);
    next = next == 'z' ? 'a' : char(next + 1);
    if (size % 2)
      chunks.Append(part);
    else
      chunks.Append(part.constData(), size);
    expected += part;
    ASSERT_EQ(chunks.Size(), expected.size());
  }
  TCountingBuffer target;
  target.open(QIODevice::ReadWrite);
  chunks.WriteTo(&target);
  EXPECT_TRUE(target.data() == expected);
  // 4 KiB doubling to 1 MiB: 4+8+...+1024 KiB, then 1 MiB blocks
  const qint64 total = expected.size();
  int blocks = 0;
  for (qint64 capacity = 4096, kept = 0; kept < total; kept += capacity, capacity = std::min<qint64>(capacity * 2, 1048576))
    ++blocks;
  EXPECT_EQ(target.Writes, blocks);
  // the line block's flush lands in the chunks too
  TPDFByteChunks lines;
  {
    TPDFLineBlock block(&lines);
    const float values[] = {1.5f, -2.25f};
    block.NumbersLine(values, 2, "m");
    block.Flush();
    block.Write("S\r\n");
  }
  QBuffer written;
  written.open(QIODevice::WriteOnly);
  lines.WriteTo(&written);
  EXPECT_EQ(written.data(), QByteArray("1.5 -2.25 m\r\nS\r\n"));
  TFullDevice full(10);
  ExpectWriteError([&] { chunks.WriteTo(&full); });
}

TEST(PdfTempFileTest, HasNoNameInTheFileSystem) {
  auto owned = std::make_unique<TkvPDFTempFileStream>();
  const QString link = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(owned->handle())).symLinkTarget();
  TPDFBufferedStream stream(owned.release(), true);
  stream.write("line\r\n");
  stream.Flush();
  EXPECT_EQ(stream.Destination()->size(), 6);
  // unlinked when made: neither a crash nor a failed save can leave it behind
  EXPECT_TRUE(link.endsWith(QStringLiteral(" (deleted)"))) << link.toStdString();
}

// Others read the destination between flushes (a page's content object reads the
// canvas's file at save): every way bytes leave the stream lands where the stream stands,
// not where the reader left the destination.
TEST(PdfBufferedStreamTest, AReaderOfTheDestinationDisplacesNothing) {
  QBuffer target;
  target.open(QIODevice::ReadWrite);
  TPDFBufferedStream stream(&target, false, 16);
  stream.write("abc");
  stream.Flush();
  target.seek(1);
  stream.write("def");
  stream.write(QByteArray(13, 'h'));  // fills the buffer: flushed inside the write
  EXPECT_EQ(target.data(), "abcdef" + QByteArray(13, 'h'));
  target.seek(0);
  stream.write(QByteArray(20, 'g'));  // larger than the buffer: straight through
  EXPECT_EQ(target.data(), "abcdef" + QByteArray(13, 'h') + QByteArray(20, 'g'));
  ASSERT_TRUE(stream.seek(3));
  target.seek(30);
  EXPECT_EQ(stream.read(3), "def");
}

// Bytes a flush lost leave a hole in the destination: every later write and flush says
// so rather than carry on as if the data were whole.
TEST(PdfBufferedStreamTest, AFailedFlushFailsEveryLaterOne) {
  TRefusingBuffer target;
  target.open(QIODevice::ReadWrite);
  TPDFBufferedStream stream(&target, false);
  stream.write("lost");
  target.Refusing = true;
  ExpectWriteError([&] { stream.Flush(); });
  target.Refusing = false;
  ExpectWriteError([&] { stream.write("after"); });
  ExpectWriteError([&] { stream.Flush(); });
  EXPECT_EQ(target.data(), "");
}
