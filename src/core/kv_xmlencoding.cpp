/*
 * Turns raw bytes into UTF-16 text and text into CP1251 bytes, and supplies byte-order marks.
 * KvXMLDecode picks the conversion by encoding and passes ANSI on to KvAnsiDecode. Both CP1251
 * directions compute ASCII and the main Cyrillic block by arithmetic and rely on kHigh for the
 * remaining 64 codes; encoding reads it through a reverse table built once, on first use.
 */
#include "core/kv_xmlencoding.h"

#include <QStringDecoder>

#include <array>

namespace kv_xmlencoding_impl {

// CP1251 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F, below 0x80 ASCII. 0x98 is unassigned
// and maps to U+0098 as ICU and Windows do.
constexpr char16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  //
};

// Reverse map of kHigh for the units below U+2200 that are not Cyrillic letters.
struct AnsiReverse {
  // The highest unit in kHigh is U+2122, so 0x2200 entries cover the table. Zero can mark a
  // missing unit because the stored codes run from 0x80 to 0xBF; for example, Byte[0x20AC] is
  // 0x88.
  std::array<unsigned char, 0x2200> Byte{};  // 0 = not in the code page
  AnsiReverse() {
    for (int i = 0; i < 64; ++i) Byte[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
  }
};

const AnsiReverse& Reverse() {
  static const AnsiReverse table;
  return table;
}

}  // namespace kv_xmlencoding_impl

QByteArray KvXMLPreamble(TkvXMLEncoding encoding) {
  switch (encoding) {
    case TkvXMLEncoding::UTF8: return QByteArray("\xEF\xBB\xBF", 3);
    case TkvXMLEncoding::UTF16LE: return QByteArray("\xFF\xFE", 2);
    case TkvXMLEncoding::UTF16BE: return QByteArray("\xFE\xFF", 2);
    default: return QByteArray();
  }
}

QString KvXMLDecode(TkvXMLEncoding encoding, const char* data, qsizetype size) {
  switch (encoding) {
    case TkvXMLEncoding::ANSI: return KvAnsiDecode(data, size);
    case TkvXMLEncoding::UTF8: {
      // Without this flag Qt's decoder drops a leading byte-order mark; with it the mark stays in
      // the text as U+FEFF, as in the UTF-16 branches.
      QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
      return decoder.decode(QByteArrayView(data, size));
    }
    case TkvXMLEncoding::UTF16BE: {
      QString text(size / 2, Qt::Uninitialized);
      char16_t* out = reinterpret_cast<char16_t*>(text.data());
      const auto* in = reinterpret_cast<const unsigned char*>(data);
      // Joining the bytes by shifts gives the same unit on a machine of either byte order and
      // needs no alignment of the input: 04 16 becomes U+0416.
      for (qsizetype i = 0; i < size / 2; ++i) out[i] = char16_t((in[2 * i] << 8) | in[2 * i + 1]);
      return text;
    }
    case TkvXMLEncoding::UTF16LE:
    case TkvXMLEncoding::None: {
      QString text(size / 2, Qt::Uninitialized);
      const auto* in = reinterpret_cast<const unsigned char*>(data);
      char16_t* out = reinterpret_cast<char16_t*>(text.data());
      for (qsizetype i = 0; i < size / 2; ++i) out[i] = char16_t(in[2 * i] | (in[2 * i + 1] << 8));
      return text;
    }
  }
  return QString();
}

// Works unit by unit, so a surrogate pair comes out as two question marks. U+0416 gives 0x0416 -
// 0x0410 + 0xC0 = 0xC6, while U+0451 lies outside that block and gets 0xB8 from the table.
char* KvAnsiEncode(QStringView text, char* out) {
  const auto& reverse = kv_xmlencoding_impl::Reverse().Byte;
  for (const QChar ch : text) {
    const char16_t u = ch.unicode();
    unsigned char b;
    if (u < 0x80) b = static_cast<unsigned char>(u);
    else if (u >= 0x0410 && u <= 0x044F) b = static_cast<unsigned char>(u - 0x0410 + 0xC0);
    else if (u < reverse.size() && reverse[u] != 0) b = reverse[u];
    else b = '?';
    *out++ = static_cast<char>(b);
  }
  return out;
}

QString KvAnsiDecode(const char* data, qsizetype size) {
  QString text(size, Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  const auto* in = reinterpret_cast<const unsigned char*>(data);
  for (qsizetype i = 0; i < size; ++i) {
    const unsigned char b = in[i];
    if (b < 0x80) out[i] = b;
    else if (b >= 0xC0) out[i] = char16_t(0x0410 + (b - 0xC0));
    else out[i] = kv_xmlencoding_impl::kHigh[b - 0x80];
  }
  return text;
}
